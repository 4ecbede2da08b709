/*
 * Shows the program's messages in modal boxes. Each public method builds a CentredBox on the stack
 * and blocks in exec() until the user closes it; only Confirm reports the answer.
 */
#include "ui/qt_message_boxes.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>

#include "base/errors.h"

namespace vellumar {

namespace {

// A message box that places itself in the middle of the screen rather than
// over whichever window happens to be active.
class CentredBox : public QMessageBox {
  public:
    CentredBox(Icon icon, const char* title, const std::string& text, StandardButtons buttons)
        : QMessageBox(icon, QString::fromUtf8(title),
                      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), buttons) {
        // Otherwise Qt would guess the format, and a message containing tags could be shown as
        // rich text.
        setTextFormat(Qt::PlainText);
    }

  protected:
    void showEvent(QShowEvent* event) override {
        // The base class goes first, so that the box is laid out before width() and height() are
        // used.
        QMessageBox::showEvent(event);
        const QScreen* s = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
        // On an available area of 1920 by 1040 at the origin, the centre is (959, 519), and a 400
        // by 200 box goes to (759, 419).
        if (s != nullptr) move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
};

}  // namespace

void QtMessageBoxes::Warning(const std::string& text) {
    CentredBox(QMessageBox::Warning, "Warning", text, QMessageBox::Ok).exec();
}

void QtMessageBoxes::Error(const std::string& text) {
    CentredBox(QMessageBox::Critical, "Error", text, QMessageBox::Ok).exec();
}

bool QtMessageBoxes::Confirm(const std::string& text) {
    CentredBox box(QMessageBox::Question, "Confirm", text, QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Ok);
    // Escape or closing the window counts as Cancel and gives false.
    return box.exec() == QMessageBox::Ok;
}

void QtMessageBoxes::ErrorWithHint(const std::string& text, const std::string& hint) {
    CentredBox box(QMessageBox::Critical, "Error", text, QMessageBox::Ok);
    box.setInformativeText(QString::fromUtf8(hint.data(), static_cast<qsizetype>(hint.size())));
    box.exec();
}

void QtMessageBoxes::ErrorBox(const std::string& message) {
    // The error box carries the application's title.
    CentredBox(QMessageBox::Critical, "Vellumar", ErrorBoxText(message), QMessageBox::Ok).exec();
}

}  // namespace vellumar
