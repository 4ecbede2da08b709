/*
 * Shows a fixed-size modal dialog with the text of TagHelpText, read-only, above a Close button.
 * The constructor does nearly all the work: it places the memo, measures the lines of TagHelpLines
 * to choose the memo's font size, then adds the button in the strip below. After that showEvent
 * only moves the focus.
 */
#include "ui/adv_help_form.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>

#include "ui/qt_fit_text.h"
#include "ui/tag_help_text.h"

namespace vellumar {

namespace {

constexpr int kClientWidth = 390;
constexpr int kClientHeight = 355;
constexpr int kMemoHeight = 323;

}  // namespace

TAdvHelpForm::TAdvHelpForm(QWidget* parent) : QDialog(parent) {
    setObjectName("AdvHelpForm");
    setWindowTitle("Advanced Help");
    setModal(true);
    QFont normal = font();
    normal.setPixelSize(11);
    setFont(normal);
    setFixedSize(kClientWidth, kClientHeight);

    infoMemo_ = new QPlainTextEdit(this);
    infoMemo_->setObjectName("InfoMemo");
    infoMemo_->setGeometry(0, 0, kClientWidth, kMemoHeight);
    infoMemo_->setReadOnly(true);
    infoMemo_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    infoMemo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    infoMemo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    infoMemo_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Reachable with the mouse, so that text can be selected and copied, but
    // not with Tab.
    infoMemo_->setFocusPolicy(Qt::ClickFocus);
    infoMemo_->setPlainText(QString::fromUtf8(TagHelpText()));
    // A size at which the lines need no wrapping, if a readable one exists;
    // otherwise they wrap at the width.
    QStringList lines;
    for (std::string_view line : TagHelpLines()) lines << QString::fromUtf8(line.data(), line.size());
    // The width left for a line once the frame, the scroll bar that is always shown, the
    // document's margin on both sides and 4 pixels more are taken off the 390.
    const int textWidth = kClientWidth - 2 * infoMemo_->frameWidth() -
                          infoMemo_->verticalScrollBar()->sizeHint().width() -
                          2 * static_cast<int>(infoMemo_->document()->documentMargin()) - 4;
    QFont memoFont = infoMemo_->font();
    memoFont.setPixelSize(FittingPixelSize(memoFont, lines, textWidth, 10));
    infoMemo_->setFont(memoFont);

    closeButton_ = new QPushButton("Close", this);
    closeButton_->setObjectName("CloseButton");
    closeButton_->setDefault(true);
    constexpr int kButtonWidth = 75;
    constexpr int kButtonHeight = 25;
    // Centred in the 32 pixels under the memo: x is (390 - 75) / 2 = 157 and y is 323 + (355 - 323
    // - 25) / 2 = 326.
    closeButton_->setGeometry((kClientWidth - kButtonWidth) / 2,
                              kMemoHeight + (kClientHeight - kMemoHeight - kButtonHeight) / 2, kButtonWidth,
                              kButtonHeight);
    connect(closeButton_, &QPushButton::clicked, this, &QDialog::accept);
}

void TAdvHelpForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Repeated at each showing, since the same dialog object can be shown again with the focus
    // left in the memo.
    closeButton_->setFocus();
}

}  // namespace vellumar
