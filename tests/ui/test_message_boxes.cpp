// The real message boxes, answered from inside their own modal loop.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <string>

#include "ui/qt_message_boxes.h"

namespace vellumar {
namespace {

// What one box showed, copied out while it was still up, so that the checks can run after it has
// closed. The defaults stay when no box was found.
struct Seen {
    std::string title;
    std::string text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool modal = false;
    bool plainText = false;
};

// Looks at the box that show() opens and presses answer in it.
Seen Answer(const std::function<void()>& show, QMessageBox::StandardButton answer) {
    Seen seen;
    // Queued before show() is called, because show() does not return until the box is answered.
    // The zero timer fires once the box's own modal loop handles events, so the lambda runs inside
    // show(), while seen and answer still exist.
    QTimer::singleShot(0, [&] {
        // The cast gives null both when no modal widget is up and when the one on top is not a
        // message box.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            ADD_FAILURE() << "no message box is up";
            return;
        }
        seen.title = box->windowTitle().toStdString();
        seen.text = box->text().toStdString();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        seen.modal = box->isModal();
        seen.plainText = box->textFormat() == Qt::PlainText;
        // Comes last, since the click ends the modal loop and lets show() return. The answer must
        // be one of the box's standard buttons: button() returns null for others.
        box->button(answer)->click();
    });
    show();
    return seen;
}

TEST(QtMessageBoxesTest, TitlesIconsButtonsAndTexts) {
    QtMessageBoxes boxes;
    struct Case {
        const char* what;
        std::function<void()> show;
        const char* title;
        const char* text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
    };
    // The two ErrorBox rows hold the full stop rule from both sides: "Read beyond end of file"
    // gains a stop, while a text that already ends in one does not get a second.
    const Case cases[] = {
        {"warning", [&] { boxes.Warning("Old configuration file, it is ignored."); }, "Warning",
         "Old configuration file, it is ignored.", QMessageBox::Warning, QMessageBox::Ok},
        {"error", [&] { boxes.Error("Header file not found."); }, "Error", "Header file not found.",
         QMessageBox::Critical, QMessageBox::Ok},
        {"error box adds the full stop", [&] { boxes.ErrorBox("Read beyond end of file"); }, "Vellumar",
         "Read beyond end of file.", QMessageBox::Critical, QMessageBox::Ok},
        {"error box keeps one", [&] { boxes.ErrorBox("'' is not a valid integer value."); }, "Vellumar",
         "'' is not a valid integer value.", QMessageBox::Critical, QMessageBox::Ok},
        {"texts are shown as they stand", [&] { boxes.Error("<b>a</b> & b"); }, "Error", "<b>a</b> & b",
         QMessageBox::Critical, QMessageBox::Ok},
    };
    for (const Case& c : cases) {
        const Seen seen = Answer(c.show, QMessageBox::Ok);
        EXPECT_EQ(seen.title, c.title) << c.what;
        EXPECT_EQ(seen.text, c.text) << c.what;
        EXPECT_EQ(seen.icon, c.icon) << c.what;
        EXPECT_EQ(seen.buttons, c.buttons) << c.what;
        EXPECT_TRUE(seen.modal) << c.what;
        EXPECT_TRUE(seen.plainText) << c.what;  // "<b>" is no markup here
    }
}

TEST(QtMessageBoxesTest, ConfirmIsTrueForOkOnly) {
    QtMessageBoxes boxes;
    bool result = false;
    Seen seen = Answer([&] { result = boxes.Confirm("Restore to Default Settings?"); }, QMessageBox::Ok);
    EXPECT_TRUE(result);
    EXPECT_EQ(seen.title, "Confirm");
    EXPECT_EQ(seen.text, "Restore to Default Settings?");
    EXPECT_EQ(seen.buttons, QMessageBox::Ok | QMessageBox::Cancel);
    // result is still true from the first answer, so reading false below proves that Cancel was
    // returned and not merely that nothing was assigned.
    seen = Answer([&] { result = boxes.Confirm("Restore to Default Settings?"); }, QMessageBox::Cancel);
    EXPECT_FALSE(result);
}

}  // namespace
}  // namespace vellumar
