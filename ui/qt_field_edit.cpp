/*
 * Enforces a byte limit and a character filter on what the user enters in a line edit, while text
 * set by the program goes in whole. Each way of entering text has its own event handler, and these
 * measure the new text against RoomBytes. Typing and input methods also ask Passes, whereas pastes
 * from the keyboard, the context menu and the middle button meet in InsertLimited. SetBytes keeps
 * the bytes together with their shown form, so that Bytes can hand back the originals for
 * unchanged text.
 */
#include "ui/qt_field_edit.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

#include "base/text.h"

namespace vellumar {

namespace {

// Limits count UTF-8 bytes, not QString's UTF-16 units: "é" is one unit but two bytes.
size_t Utf8Size(const QString& s) { return static_cast<size_t>(s.toUtf8().size()); }

}  // namespace

FieldEdit::FieldEdit(size_t limitBytes, KeyFilter filter, QWidget* parent)
    : QLineEdit(parent), limitBytes_(limitBytes), filter_(filter) {}

void FieldEdit::SetBytes(const std::string& bytes) {
    // Both copies are set before setText, because a slot on textChanged may call Bytes and must
    // not compare with the previous text.
    rawBytes_ = bytes;
    rawShown_ = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    setText(rawShown_);
    // A long template reads best from its start.
    setCursorPosition(0);
}

std::string FieldEdit::Bytes() const {
    // The comparison is by content, so an edit that the user takes back yields the original bytes
    // again.
    if (text() == rawShown_) return rawBytes_;
    return text().toUtf8().toStdString();
}

size_t FieldEdit::RoomBytes() const {
    if (limitBytes_ == 0) return SIZE_MAX;
    // The selection counts as free because an insertion replaces it: with a limit of 10 and 8
    // bytes shown, 3 of them selected, 5 are kept and 5 may be added.
    const size_t kept = Utf8Size(text()) - Utf8Size(selectedText());
    // Text from SetBytes may already exceed the limit; without this test the unsigned subtraction
    // would wrap to a huge room.
    return kept >= limitBytes_ ? 0 : limitBytes_ - kept;
}

bool FieldEdit::Passes(const QString& typed) const {
    if (filter_ == nullptr) return true;
    const QByteArray bytes = typed.toUtf8();
    for (char c : bytes) {
        // The filter sees single UTF-8 bytes, so a non-ASCII character passes only if each of its
        // bytes does.
        if (!filter_(c)) return false;
    }
    return true;
}

void FieldEdit::InsertLimited(const QString& pasted) {
    // insert() also changes a read-only field, so the check has to be made here.
    if (isReadOnly()) return;
    const QByteArray bytes = pasted.toUtf8();
    const size_t room = RoomBytes();
    if (static_cast<size_t>(bytes.size()) <= room) {
        insert(pasted);
        return;
    }
    const std::string kept = Utf8Prefix(std::string_view(bytes.constData(), bytes.size()), room);
    insert(QString::fromUtf8(kept.data(), static_cast<qsizetype>(kept.size())));
}

void FieldEdit::keyPressEvent(QKeyEvent* event) {
    // Caught before the base class sees it, whose own paste knows nothing of the byte limit.
    if (event->matches(QKeySequence::Paste)) {
        InsertLimited(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
        event->accept();
        return;
    }
    // Only printable text without Ctrl is typed into the field; Backspace,
    // Delete, the arrows and the shortcuts keep their usual meaning.
    const QString typed = event->text();
    // The keypad flag is masked out so that Ctrl with a keypad key still equals a plain Ctrl
    // shortcut below.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // Compared exactly: Ctrl+Alt, which AltGr produces on Windows, is no shortcut here, so its
    // characters are checked like others.
    const bool shortcut = mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier);
    if (!typed.isEmpty() && typed.at(0).isPrint() && !shortcut && !isReadOnly()) {
        if (!Passes(typed) || Utf8Size(typed) > RoomBytes()) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void FieldEdit::inputMethodEvent(QInputMethodEvent* event) {
    const QString commit = event->commitString();
    if (!commit.isEmpty() && (!Passes(commit) || Utf8Size(commit) > RoomBytes())) {
        // The refused commit is left out, but the preedit text is still passed on so that the
        // composition display stays current.
        QInputMethodEvent dropped(event->preeditString(), event->attributes());
        QLineEdit::inputMethodEvent(&dropped);
        return;
    }
    QLineEdit::inputMethodEvent(event);
}

void FieldEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    // The menu's own Paste would bypass the typing limit; route it through ours.
    for (QAction* action : menu->actions()) {
        if (action->objectName() == QLatin1String("edit-paste") ||
            action->text().startsWith(QLineEdit::tr("&Paste"))) {
            // Without this, choosing Paste would run the standard paste as well as ours.
            action->disconnect();
            connect(action, &QAction::triggered, this,
                    [this] { InsertLimited(QGuiApplication::clipboard()->text(QClipboard::Clipboard)); });
        }
    }
    // popup() returns at once, so the menu must outlive this function and delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void FieldEdit::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection() &&
        !isReadOnly()) {
        // Dropped first so that the paste adds to the text instead of replacing the selection;
        // RoomBytes then counts the whole text.
        deselect();
        InsertLimited(QGuiApplication::clipboard()->text(QClipboard::Selection));
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void FieldEdit::dropEvent(QDropEvent* event) {
    // Unlike a paste, a drop from elsewhere that is too long is refused whole rather than cut.
    if (event->mimeData() != nullptr && event->source() != this &&
        Utf8Size(event->mimeData()->text()) > RoomBytes()) {
        event->ignore();
        return;
    }
    QLineEdit::dropEvent(event);
}

QString PlainToolTip(const QString& text) {
    // Tool tips guess rich text from the content, and templates look like HTML;
    // escaping inside an explicit paragraph shows the text as it stands.
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

}  // namespace vellumar
