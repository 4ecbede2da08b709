// The Advanced, External Encoder Options and tag help dialogs, driven through
// their real widgets by object name.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolButton>
#include <deque>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/file_system.h"
#include "model/file_chooser.h"
#include "model/settings.h"
#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"
#include "ui/adv_help_form.h"
#include "ui/advanced_form.h"
#include "ui/option_form.h"
#include "ui/qt_field_edit.h"
#include "ui/qt_file_chooser.h"
#include "ui/tag_help_text.h"

namespace vellumar {
namespace {

using test::FakeMessageBoxes;

// Checks the dialogs with fakes standing in for the message boxes and the file chooser. A test
// queues chooser answers or sets boxes.confirmAnswer first, then clicks or types, and afterwards
// reads back what the fakes recorded and what the widgets hold. Settings travel as one
// TGallerySettings: ApplySettings fills the widgets and GatherSettings reads them back, so
// comparing whole structs also catches fields that should not have changed. Modal dialogs block
// the click or call that opens them, so the code that operates them must be scheduled with
// WhenModal beforehand. gtest builds a new fixture, and so a new form, for each test.
class FakeFileChooser : public FileChooser {
  public:
    // Keeps a copy of the options, so a test can inspect them long after the dialog call has
    // returned.
    struct Call {
        std::string kind;
        FileDialogOptions options;
    };
    std::optional<std::string> OpenFile(const FileDialogOptions& options) override {
        return Answer("open", options);
    }
    std::optional<std::string> SaveFile(const FileDialogOptions& options) override {
        return Answer("save", options);
    }
    // A folder request has just a start folder. It is wrapped in FileDialogOptions so that calls
    // holds one shape for the three kinds, and tests read it from options.startDirectory.
    std::optional<std::string> ChooseFolder(const std::string& startFolder) override {
        FileDialogOptions options;
        options.startDirectory = startFolder;
        return Answer("folder", options);
    }

    // Used from the front, one per dialog. A queued nullopt is also a cancel, but it holds its
    // place in the order, so a cancel can be put between two accepted paths.
    std::deque<std::optional<std::string>> answers;  // nothing queued: cancelled
    std::vector<Call> calls;

  private:
    // Records the call before looking at the queue, so cancelled dialogs are counted in calls too.
    // The empty check has to come before front(), which is undefined on an empty deque.
    std::optional<std::string> Answer(const char* kind, const FileDialogOptions& options) {
        calls.push_back({kind, options});
        if (answers.empty()) return std::nullopt;
        std::optional<std::string> a = answers.front();
        answers.pop_front();
        return a;
    }
};

// Looks through nested children as well, and needs both the name and the type to match: a label
// carrying a field's name does not satisfy Find<FieldEdit>. It throws because gtest's ASSERT
// macros cannot be used in a function that returns a value, and the exception puts the missing
// name in the failure.
template <class T>
T* Find(const QWidget& parent, const char* name) {
    T* w = parent.findChild<T*>(name);
    if (w == nullptr) throw std::logic_error(std::string("no widget ") + name);
    return w;
}

std::string Text(const QLineEdit* field) { return field->text().toStdString(); }

// What the user reads in a tool tip (rich text rendered to plain text).
std::string ShownHint(const QWidget* w) {
    // Parsing as HTML is what makes the hint checks strict: a "<TR>" that was not escaped in the
    // tool tip would be taken as markup and vanish from the result.
    return QTextDocumentFragment::fromHtml(w->toolTip()).toPlainText().toStdString();
}

// Sends real key events, so the text passes through the field's key filter and limit, unlike
// SetBytes. The End key comes first so that the result does not depend on where the cursor or a
// selection was left.
void TypeAtEnd(QLineEdit* field, const char* keys) {
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClicks(field, keys);
}

// Runs action once the next modal dialog is up (the dialog's exec() runs meanwhile).
void WhenModal(std::function<void(QWidget*)> action) {
    // A zero timer fires once an event loop runs, here the one inside the dialog's exec().
    // WhenModal therefore has to be called before the blocking call. The action is captured by
    // value because this function has returned by the time it runs; the test's own locals are
    // still alive then, so actions may capture those by reference.
    QTimer::singleShot(0, [action] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        action(modal);
    });
}

// Member order matters: the form is constructed from the two fakes, so they are declared before
// it, and being destroyed in reverse order they also outlive it.
struct AdvancedFixture : ::testing::Test {
    FakeMessageBoxes boxes;
    FakeFileChooser files;
    TAdvancedForm form{boxes, files};
    TAdvHelpForm help;

    AdvancedFixture() { form.SetHelpForm(&help); }
    FieldEdit* Field(const char* name) { return Find<FieldEdit>(form, name); }
    // Looks the button up as QAbstractButton, so one helper serves different button classes. The
    // event goes straight to the widget, which is why many tests click without showing the form.
    void Click(const char* button) { QTest::mouseClick(Find<QAbstractButton>(form, button), Qt::LeftButton); }
};

// The fifteen fields, their labels and their order.
const std::vector<std::pair<const char*, const char*>> kAdvancedLabels = {
    {"PictureEdit", "Picture Box:"},
    {"TextBoxEdit", "Text Box:"},
    {"PicEmptyEdit", "Empty Picture Box:"},
    {"TextEmptyEdit", "Empty Text Box:"},
    {"PicRezEdit", "Picture Resolution Block:"},
    {"PicSizeEdit", "Picture Size Block:"},
    {"BlockStart", "Picture Line Block Start:"},
    {"BlockSep", "Picture Box -> Text Box blocks separator:"},
    {"BlockEnd", "Picture Line Block End:"},
    {"HTMLImageLinkEdit", "HTML File Image Link:"},
    {"HTMLBaseName", "Page HTML Base file name:"},
    {"HTMLDigits", "Page HTML file minimum digits:"},
    {"ThumbDir", "Thumbnail sub-directory name:"},
    {"HTMLFileHeader", "HTML File Header:"},
    {"HTMLFileFooter", "HTML File Footer:"},
};

TEST_F(AdvancedFixture, WindowFieldsLabelsAndTabOrder) {
    EXPECT_EQ(form.windowTitle(), "Advanced HTML Options");
    EXPECT_EQ(form.size(), QSize(434, 493));
    EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(form.focusWidget(), Field("PictureEdit"));

    // Two members are given wrong values first, so the comparison proves two things: a new form
    // holds the defaults, and GatherSettings overwrites what was in the struct instead of leaving
    // it.
    TGallerySettings gathered;
    gathered.PictureEdit.clear();
    gathered.HTMLBaseName = "changed";
    form.GatherSettings(gathered);
    EXPECT_EQ(gathered, TGallerySettings{});

    std::vector<std::string> order;
    // The focus chain is a ring that also contains widgets other than fields, so those are stepped
    // over. The walk ends after fifteen fields or after one full lap; without the lap check a
    // missing field would make it run forever.
    for (QWidget* w = Field("PictureEdit"); order.size() < kAdvancedLabels.size();
         w = w->nextInFocusChain()) {
        if (qobject_cast<FieldEdit*>(w) != nullptr) order.push_back(w->objectName().toStdString());
        if (w->nextInFocusChain() == Field("PictureEdit")) break;
    }
    // Has to stop the test on a mismatch, since the loop below indexes order by the label table's
    // positions.
    ASSERT_EQ(order.size(), kAdvancedLabels.size());
    for (size_t i = 0; i < kAdvancedLabels.size(); ++i) {
        SCOPED_TRACE(kAdvancedLabels[i].first);
        EXPECT_EQ(order[i], kAdvancedLabels[i].first);
        // A label is named after its field plus "Label", so PictureEdit is paired with
        // PictureEditLabel. The buddy check ties the two together for keyboard access.
        const QLabel* label = Find<QLabel>(form, (std::string(kAdvancedLabels[i].first) + "Label").c_str());
        EXPECT_EQ(label->text().toStdString(), kAdvancedLabels[i].second);
        EXPECT_EQ(label->buddy(), Field(kAdvancedLabels[i].first));
    }
    for (const auto& [name, caption] :
         std::vector<std::pair<const char*, const char*>>{{"DefaultButton", "Default"},
                                                          {"HelpButton", "Help"},
                                                          {"SpeedButton1", "Load Config"},
                                                          {"SpeedButton2", "Save Config"},
                                                          {"OKButton", "OK"}}) {
        EXPECT_EQ(Find<QPushButton>(form, name)->text().toStdString(), caption);
    }
}

// One typing run: start is put in by the program and so is not filtered, typed arrives as single
// key presses, then Backspace is pressed the given number of times.
struct TypingCase {
    const char* field;
    std::string start;
    const char* typed;
    int backspaces;
    std::string expected;
};

// Refused keys are dropped one at a time while the rest of the run goes in: after "page", the keys
// space, '-', '=' and 'x' survive and the punctuation between them does not. The long starts sit
// one byte under their limits, 49 of 50 and 254 of 255, so 'a' fits and the next key does not. In
// the "5" case 'x' is refused and Backspace then removes the 5, which shows that the digit filter
// lets Backspace through.
TEST_F(AdvancedFixture, TypedCharactersAreFilteredAndLimited) {
    const std::vector<TypingCase> cases = {
        {"HTMLBaseName", "page", ".;/", 0, "page"},
        {"HTMLBaseName", "page", " -=\"*:<>?\\|x", 0, "page -=x"},
        {"ThumbDir", "", "th.um/b;s dir-1", 0, "thumbs dir-1"},
        {"HTMLDigits", "", "a1b", 0, "1"},
        {"HTMLDigits", "5", "x", 1, ""},
        {"HTMLDigits", "", "1234", 0, "12"},  // two digits at most
        {"HTMLBaseName", std::string(49, 'n'), "ab", 0, std::string(49, 'n') + "a"},
        {"BlockStart", "<TR>", ".;/x", 1, "<TR>.;/"},  // templates take every character
        {"PictureEdit", std::string(254, 'p'), "abc", 0, std::string(254, 'p') + "a"},
    };
    for (const TypingCase& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " typed " + c.typed);
        FieldEdit* field = Field(c.field);
        // Replaces what an earlier case left behind, as several cases share a field.
        field->SetBytes(c.start);
        TypeAtEnd(field, c.typed);
        for (int i = 0; i < c.backspaces; ++i) QTest::keyClick(field, Qt::Key_Backspace);
        EXPECT_EQ(Text(field), c.expected);
    }
}

// The filter belongs to typing alone; the length limit belongs to pasting as well. The '.' in
// "my.page" would be refused as a key press, yet it arrives through Ctrl+V.
TEST_F(AdvancedFixture, PastedTextIsNotFilteredButLimited) {
    FieldEdit* base = Field("HTMLBaseName");
    base->SetBytes("");
    QGuiApplication::clipboard()->setText("my.page");
    QTest::keyClick(base, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Text(base), "my.page");

    FieldEdit* digits = Field("HTMLDigits");
    digits->SetBytes("");
    // With a limit of two, "x9y" is cut to "x9": the letters are not filtered out first, or the
    // result would be "9".
    digits->InsertLimited("x9y");  // what the context menu's Paste does
    EXPECT_EQ(Text(digits), "x9");

    // Thirty two-byte letters are 60 bytes: 25 of them fill the 50 bytes.
    QString accents;
    // U+00E9 takes two bytes in UTF-8, so this text tells a limit counted in bytes from one
    // counted in characters. A character limit would let all 30 through, since 30 is below 50.
    for (int i = 0; i < 30; ++i) accents += QChar(0xE9);
    base->SetBytes("");
    QGuiApplication::clipboard()->setText(accents);
    QTest::keyClick(base, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(base->text(), accents.left(25));
    EXPECT_EQ(base->Bytes().size(), 50u);
}

TEST_F(AdvancedFixture, ContextMenuPasteIsNotFilteredButLimited) {
    form.show();
    struct Case {
        const char* field;
        QString clipboard;
        std::string expected;
    };
    // The clipboard text is cut from the right without filtering: "x12" becomes "x1" in the
    // two-byte field, and 60 letters become 50.
    const std::vector<Case> cases = {
        {"ThumbDir", "a.b/c", "a.b/c"},
        {"HTMLDigits", "x12", "x1"},
        {"HTMLBaseName", QString(60, 'n'), std::string(50, 'n')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        FieldEdit* field = Field(c.field);
        field->SetBytes("");
        QGuiApplication::clipboard()->setText(c.clipboard);
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), field->mapToGlobal(QPoint(5, 5)));
        // The event returns while the menu is still open, which is what lets the test find it as
        // the active popup and trigger an action itself. A menu that ran its own blocking loop
        // would hang here.
        QApplication::sendEvent(field, &menuEvent);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QAction* paste = nullptr;
        for (QAction* a : menu->actions()) {
            // Accepts either the action's object name or its caption. The caption is matched by
            // its start because Qt may append the shortcut text to it.
            if (a->objectName() == "edit-paste" || a->text().startsWith("&Paste")) paste = a;
        }
        ASSERT_NE(paste, nullptr);
        paste->trigger();
        // Closed before the next case, so that the next lookup of the active popup finds that
        // case's own menu.
        menu->close();
        EXPECT_EQ(Text(field), c.expected);
    }
    form.hide();
}

// Limits and filters hold for the user's input, not for values the program sets. A loaded
// configuration must come back unchanged even when nobody could have typed it: 300 bytes where
// typing stops at 255, or a base name containing '.', ';' and '/'.
TEST_F(AdvancedFixture, ProgramSetTextIsTakenWhole) {
    TGallerySettings s;
    s.PictureEdit = std::string(300, 'q');
    s.HTMLBaseName = "a.b;c/" + std::string(60, 'd');
    // These bytes cannot be decoded as UTF-8, so a plain conversion to QString and back would
    // alter them. The equality check below requires the field to return the exact bytes.
    s.HTMLFileFooter = "/pics/\xE9t\xE9.html";  // Latin-1 bytes, not UTF-8
    form.ApplySettings(s);
    EXPECT_EQ(Field("PictureEdit")->text().size(), 300);
    EXPECT_EQ(Text(Field("HTMLBaseName")), s.HTMLBaseName);

    TGallerySettings back;
    form.GatherSettings(back);
    EXPECT_EQ(back, s);

    // Beyond its limit a field takes no more typing, but Backspace still works.
    FieldEdit* picture = Field("PictureEdit");
    // At 300 characters the field is already over its limit: 'z' is refused, and Backspace goes to
    // 299 even though that is still too long. Otherwise the user could not shorten such a text.
    TypeAtEnd(picture, "z");
    EXPECT_EQ(picture->text().size(), 300);
    QTest::keyClick(picture, Qt::Key_Backspace);
    EXPECT_EQ(picture->text().size(), 299);
}

// Hints show the field's text in square brackets and have to follow typing as well as
// ApplySettings. An empty field shows "[]", not an empty tip.
TEST_F(AdvancedFixture, HintsFollowEveryChange) {
    form.show();
    FieldEdit* blockStart = Field("BlockStart");
    EXPECT_EQ(ShownHint(blockStart), "[<TR>]");
    TypeAtEnd(blockStart, "x");
    EXPECT_EQ(ShownHint(blockStart), "[<TR>x]");
    EXPECT_EQ(ShownHint(Field("PictureEdit")), std::string("[") + defaults::PictureEdit + "]");
    EXPECT_EQ(ShownHint(Field("HTMLFileHeader")), "[]");

    TGallerySettings s;
    // Picked to break careless rich text: the double space would collapse, "&amp;" would shrink to
    // "&" and "<b>" would disappear unless the hint escapes the text and keeps its spacing.
    s.HTMLFileFooter = "/web/foot  &amp; <b>.html";
    s.PicSizeEdit = "<BR><PicSize>kb";
    form.ApplySettings(s);
    EXPECT_EQ(ShownHint(Field("HTMLFileFooter")), "[/web/foot  &amp; <b>.html]");
    EXPECT_EQ(ShownHint(Field("PicSizeEdit")), "[<BR><PicSize>kb]");
    for (const char* unhinted : {"HTMLBaseName", "HTMLDigits", "ThumbDir"}) {
        EXPECT_TRUE(Field(unhinted)->toolTip().isEmpty()) << unhinted;
    }
    form.hide();
}

// Covers the metadata controls in three stages: their place in the form, the trip from settings to
// widgets and back, and the reset by Default.
TEST_F(AdvancedFixture, PictureMetadataSettingsBindAndRestore) {
    auto* sort = Find<QComboBox>(form, "SortOrder");
    auto* reverse = Find<QCheckBox>(form, "SortReverse");
    auto* gps = Find<QCheckBox>(form, "ShowGps");
    ASSERT_EQ(sort->count(), 3);
    EXPECT_EQ(sort->itemText(1).toStdString(), "Date taken");
    EXPECT_EQ(Find<QLabel>(form, "DateFormatLabel")->buddy(), Field("DateFormat"));
    // After the sixteen fields, before the buttons.
    const std::set<std::string> named = {"HTMLFileFooter", "DateFormat", "SortOrder",    "SortReverse",
                                         "ShowGps",        "Recursive",  "DefaultButton"};
    // Collects the seven expected names in the order Tab would reach them, ignoring other widgets
    // and those that take no focus. It stops after seven names or one lap of the ring.
    std::vector<std::string> order;
    for (QWidget* w = Field("HTMLFileFooter"); order.size() < named.size(); w = w->nextInFocusChain()) {
        if (named.count(w->objectName().toStdString()) && w->focusPolicy() != Qt::NoFocus)
            order.push_back(w->objectName().toStdString());
        if (w->nextInFocusChain() == Field("HTMLFileFooter")) break;
    }
    EXPECT_EQ(order, (std::vector<std::string>{"HTMLFileFooter", "DateFormat", "SortOrder", "SortReverse",
                                               "ShowGps", "Recursive", "DefaultButton"}));
    // Each control has to end at or above the top of the OK button, so adding a row without making
    // room for it fails here.
    for (QWidget* w : std::vector<QWidget*>{Field("DateFormat"), sort, reverse, gps})
        EXPECT_LE(w->geometry().bottom(), Find<QPushButton>(form, "OKButton")->geometry().top())
            << w->objectName().toStdString();

    TGallerySettings s;
    s.DateFormat = "%d.%m.%Y";
    s.SortOrder = SortByModified;
    s.SortReverse = true;
    s.ShowGps = true;
    form.ApplySettings(s);
    EXPECT_EQ(Text(Field("DateFormat")), "%d.%m.%Y");
    // The row in the list and the enum value are the same number, so the order of the items must
    // follow the order of the enum. Putting a new item in the middle of just one of them would
    // change what a stored choice means.
    EXPECT_EQ(sort->currentIndex(), SortByModified);
    EXPECT_TRUE(reverse->isChecked() && gps->isChecked());
    // Edits two widgets after ApplySettings, so GatherSettings has to read the live widgets and
    // cannot simply hand back what was applied. The two values left alone must still come through.
    sort->setCurrentIndex(SortByDateTaken);
    gps->setChecked(false);
    TGallerySettings gathered;
    form.GatherSettings(gathered);
    EXPECT_EQ(gathered.DateFormat, "%d.%m.%Y");
    EXPECT_EQ(gathered.SortOrder, SortByDateTaken);
    EXPECT_TRUE(gathered.SortReverse);
    EXPECT_FALSE(gathered.ShowGps);

    // Default asks for confirmation first; without this answer the click could leave the form
    // unchanged.
    boxes.confirmAnswer = true;
    Click("DefaultButton");
    TGallerySettings restored;
    form.GatherSettings(restored);
    EXPECT_EQ(restored.DateFormat, TGallerySettings{}.DateFormat);
    EXPECT_EQ(restored.SortOrder, SortByName);
    EXPECT_FALSE(restored.SortReverse || restored.ShowGps);
}

TEST_F(AdvancedFixture, RecursiveBindsAndDefaultLeavesIt) {
    auto* recursive = Find<QCheckBox>(form, "Recursive");
    EXPECT_LE(recursive->geometry().bottom(), Find<QPushButton>(form, "OKButton")->geometry().top());
    EXPECT_GE(recursive->geometry().top(), Find<QCheckBox>(form, "ShowGps")->geometry().bottom());
    TGallerySettings s;
    s.Recursive = true;
    form.ApplySettings(s);
    EXPECT_TRUE(recursive->isChecked());
    boxes.confirmAnswer = true;
    Click("DefaultButton");  // the HTML options' defaults: what is paged stays
    TGallerySettings gathered;
    form.GatherSettings(gathered);
    EXPECT_TRUE(gathered.Recursive);
    // The same struct still holds true from the gather above, so an unchecked box has to be
    // written as false and not merely skipped.
    recursive->setChecked(false);
    form.GatherSettings(gathered);
    EXPECT_FALSE(gathered.Recursive);
}

// The fifteen fields less HTMLFileHeader and HTMLFileFooter make the thirteen. Those two name the
// user's own files and survive a restore.
TEST_F(AdvancedFixture, DefaultRestoresThirteenFieldsWhenConfirmed) {
    TGallerySettings edited;
    // Uses SetBytes so that each field gets a distinct text whatever its filter, even the digits
    // field. A value restored into the wrong field would then show up in the comparison.
    for (const auto& [name, label] : kAdvancedLabels) Field(name)->SetBytes(std::string("edited ") + name);
    form.GatherSettings(edited);

    for (const bool confirmed : {false, true}) {
        SCOPED_TRACE(confirmed ? "confirmed" : "cancelled");
        form.ApplySettings(edited);
        // Cleared on each pass, so the check below proves exactly one question for this click.
        boxes.shown.clear();
        boxes.confirmAnswer = confirmed;
        Click("DefaultButton");
        EXPECT_EQ(boxes.shown, std::vector<std::string>{"Confirm: Restore to Default Settings?"});

        TGallerySettings now;
        form.GatherSettings(now);
        TGallerySettings expected = edited;
        if (confirmed) {
            // The expected struct starts from the defaults and takes back the two kept values.
            // Comparing it whole means a newly added setting is checked here as well.
            expected = TGallerySettings{};
            expected.HTMLFileHeader = edited.HTMLFileHeader;
            expected.HTMLFileFooter = edited.HTMLFileFooter;
        }
        EXPECT_EQ(now, expected);
        if (confirmed) {
            EXPECT_EQ(Text(Field("ThumbDir")), "");
            EXPECT_EQ(ShownHint(Field("TextBoxEdit")), std::string("[") + defaults::TextBoxEdit + "]");
        }
    }
}

TEST_F(AdvancedFixture, LoadAndSaveConfigCallTheShellWithTheChosenPath) {
    std::vector<std::string> loaded, saved;
    form.onLoadConfig = [&](const std::string& p) { loaded.push_back(p); };
    form.onSaveConfig = [&](const std::string& p) { saved.push_back(p); };

    // One accepted and one cancelled dialog for each button. The callbacks must run for the
    // accepted path alone, so each list ends up with one entry, and a cancel shows no message.
    files.answers = {"/tmp/a.cfg", std::nullopt, "/tmp/b.cfg", std::nullopt};
    Click("SpeedButton1");
    Click("SpeedButton1");
    Click("SpeedButton2");
    Click("SpeedButton2");
    EXPECT_EQ(loaded, std::vector<std::string>{"/tmp/a.cfg"});
    EXPECT_EQ(saved, std::vector<std::string>{"/tmp/b.cfg"});
    EXPECT_TRUE(boxes.shown.empty());

    ASSERT_EQ(files.calls.size(), 4u);
    // Calls 0 and 1 come from the load button and 2 and 3 from the save button, so index 2 below
    // is the first save dialog.
    const FileDialogOptions& open = files.calls[0].options;
    EXPECT_EQ(files.calls[0].kind, "open");
    EXPECT_EQ(open.filter, "Config File (*.cfg)|*.cfg");
    EXPECT_EQ(open.defaultExtension, "cfg");
    // No SetConfigDirectory call was made in this test, so the dialogs fall back to the program's
    // own directory.
    EXPECT_EQ(open.startDirectory, ExecutableDir());
    EXPECT_TRUE(open.mustExist);
    const FileDialogOptions& save = files.calls[2].options;
    EXPECT_EQ(files.calls[2].kind, "save");
    EXPECT_EQ(save.filter, "Config File (*.cfg)|*.cfg");
    EXPECT_EQ(save.defaultExtension, "cfg");
    EXPECT_EQ(save.startDirectory, ExecutableDir());
    EXPECT_TRUE(save.confirmReplace);
}

TEST_F(AdvancedFixture, ConfigDialogsStartInTheSettingsFolderThatSaveMakes) {
    test::TempDir dir;
    // Several levels are missing beneath the temporary directory, so making the folder means
    // making its parents too.
    const std::string place = dir / "home/.config/vellumar/";
    form.SetConfigDirectory(place);
    form.onLoadConfig = [](const std::string&) {};
    form.onSaveConfig = [](const std::string&) {};
    form.show();
    // Both dialogs are cancelled, yet the folder has to exist after the save click. It is
    // therefore made for the dialog to start in, not as part of writing a file. Loading must leave
    // the disk untouched.
    files.answers = {std::nullopt, std::nullopt};
    Click("SpeedButton1");
    EXPECT_FALSE(IsDirectory(place)) << "loading made the folder";
    Click("SpeedButton2");
    EXPECT_TRUE(IsDirectory(place));
    ASSERT_EQ(files.calls.size(), 2u);
    EXPECT_EQ(files.calls[0].options.startDirectory, place);
    EXPECT_EQ(files.calls[1].options.startDirectory, place);
}

// The callbacks throw, and the form has to turn each exception into an error box. An exception
// must not travel out through Qt's event handling, which does not support that.
TEST_F(AdvancedFixture, ConfigErrorsGoToTheErrorBoxAndTheDialogStaysOpen) {
    form.onLoadConfig = [](const std::string&) { throw ReadError(); };
    form.onSaveConfig = [](const std::string&) { throw ConversionError(""); };
    form.show();
    files.answers = {"/tmp/short.cfg", "/tmp/out.cfg"};
    Click("SpeedButton1");
    Click("SpeedButton2");
    EXPECT_EQ(boxes.shown, (std::vector<std::string>{"ErrorBox: Read beyond end of file.",
                                                     "ErrorBox: '' is not a valid integer value."}));
    EXPECT_TRUE(form.isVisible());
    form.hide();
}

TEST_F(AdvancedFixture, BrowseButtonsPutTheWholePathIntoTheirField) {
    const std::string longPath = "/" + std::string(250, 'h') + "/head.html";  // 261 bytes
    // Answers go to the clicks in order: header accepted, footer cancelled, footer accepted. After
    // the cancelled click the footer field must still be empty.
    files.answers = {longPath, std::nullopt, "/web/foot.html"};
    Field("HTMLFileHeader")->SetBytes("/old/header.html");
    Click("BrowseHeaderFile");
    EXPECT_EQ(Text(Field("HTMLFileHeader")), longPath);
    EXPECT_EQ(ShownHint(Field("HTMLFileHeader")), "[" + longPath + "]");
    Click("BrowseFooterFile");  // cancelled
    EXPECT_EQ(Text(Field("HTMLFileFooter")), "");
    Click("BrowseFooterFile");
    EXPECT_EQ(Text(Field("HTMLFileFooter")), "/web/foot.html");

    ASSERT_EQ(files.calls.size(), 3u);
    const FileDialogOptions& o = files.calls[0].options;
    EXPECT_EQ(o.filter, "All Files|*.*|HTML, List and Text Files|*.html;*.htm;*.text;*.txt;*.list;*.lst");
    // Counted from zero, so 1 preselects the HTML, List and Text entry and not All Files.
    EXPECT_EQ(o.selectedFilter, 1);
    EXPECT_EQ(o.defaultExtension, "");
    // Empty even though the header field already held a path, so this chooser does not start from
    // the field's content as the site directory's does.
    EXPECT_EQ(o.startDirectory, "");
}

TEST_F(AdvancedFixture, TheSiteDirectoryIsEditedChosenAndKeptByDefault) {
    FieldEdit* site = Field("SiteDir");
    EXPECT_EQ(Find<QLabel>(form, "SiteDirLabel")->buddy(), site);
    EXPECT_LE(site->geometry().bottom(), Find<QPushButton>(form, "OKButton")->geometry().top());
    EXPECT_GT(site->geometry().top(), Find<QCheckBox>(form, "ShowGps")->geometry().bottom());
    TGallerySettings s;
    s.SiteDir = "/srv/www/photos";
    form.ApplySettings(s);
    EXPECT_EQ(Text(site), "/srv/www/photos");
    // The chooser starts at the field's folder; cancelled, the field keeps its text.
    files.answers = {std::nullopt, "/srv/www/other"};
    Click("BrowseSiteDir");
    EXPECT_EQ(Text(site), "/srv/www/photos");
    Click("BrowseSiteDir");
    EXPECT_EQ(Text(site), "/srv/www/other");
    // ASSERT guards the indexing below. The first call was made while the field still held the
    // applied path, which is why that path is expected as its start folder.
    ASSERT_EQ(files.calls.size(), 2u);
    EXPECT_EQ(files.calls[0].kind, "folder");
    EXPECT_EQ(files.calls[0].options.startDirectory, "/srv/www/photos");
    // Default restores the templates, not where the galleries go.
    boxes.confirmAnswer = true;
    Click("DefaultButton");
    TGallerySettings gathered;
    form.GatherSettings(gathered);
    EXPECT_EQ(gathered.SiteDir, "/srv/www/other");
}

TEST_F(AdvancedFixture, HelpOpensModallyWithCloseFocusedAndChangesNothing) {
    TGallerySettings before;
    Field("ThumbDir")->SetBytes("thumbs");
    form.GatherSettings(before);
    form.show();
    // The checks on the help window run inside the callback. Without this flag the test would pass
    // even if the button opened nothing.
    bool seen = false;
    WhenModal([&](QWidget* modal) {
        seen = true;
        EXPECT_EQ(modal, &help);
        EXPECT_EQ(help.focusWidget(), help.CloseButton());
        QPlainTextEdit* memo = help.InfoMemo();
        memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
        // Ends the help dialog's exec(), which lets the HelpButton click below return. Without it
        // the test would wait forever.
        QTest::mouseClick(help.CloseButton(), Qt::LeftButton);
    });
    Click("HelpButton");
    EXPECT_TRUE(seen);
    EXPECT_FALSE(help.isVisible());
    EXPECT_TRUE(form.isVisible());
    TGallerySettings after;
    form.GatherSettings(after);
    EXPECT_EQ(after, before);
    form.hide();
}

TEST_F(AdvancedFixture, OkClosesTheDialog) {
    form.show();
    Click("OKButton");
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

// ---------------------------------------------------------------------------

struct OptionFixture : ::testing::Test {
    // Declared before the form, which is constructed from it.
    FakeMessageBoxes boxes;
    TOptionForm form{boxes};

    // The type defaults to QWidget for checks that need just the common state, such as isEnabled()
    // or focus. Anything that reads text or a checked state names the real class.
    template <class T = QWidget>
    T* W(const char* name) {
        return Find<T>(form, name);
    }
    FieldEdit* BrokenSize() { return W<FieldEdit>("BrokenThumbSize"); }
    // The fields take keys only while the external encoder is enabled.
    void EnableExternal() { W<QCheckBox>("ExtEnabled")->setChecked(true); }
};

// The controls that follow ExtEnabled. The labels are listed too, so that a caption is greyed
// together with its field.
const char* const kDependents[] = {
    "SaveBrokenThumbs", "VisConv",        "SEQuality",       "SEQualityLabel",
    "JEQuality",        "JEQualityLabel", "BrokenThumbSize", "BrokenThumbSizeLabel"};

TEST_F(OptionFixture, CreatedWithItsControlsAndDefaults) {
    EXPECT_EQ(form.windowTitle(), "External Encoder Options");
    EXPECT_EQ(form.size(), QSize(370, 102));
    auto* quality = W<QComboBox>("SEQuality");
    ASSERT_EQ(quality->count(), 4);
    EXPECT_EQ(quality->currentText(), "c");
    EXPECT_EQ(quality->itemText(0), "a");
    EXPECT_EQ(quality->itemText(3), "d");
    for (const char* name : kDependents) EXPECT_FALSE(W(name)->isEnabled()) << name;
    EXPECT_EQ(W<QLabel>("SEQualityLabel")->text(), "Ext Scale Quality:");
    EXPECT_EQ(W<QLabel>("JEQualityLabel")->text(), "Ext JPG Quality:");
    EXPECT_EQ(W<QLabel>("BrokenThumbSizeLabel")->text(), "Ext Broken Size:");
    EXPECT_EQ(W<QCheckBox>("ExtEnabled")->text(), "Enable External Encoder");
    EXPECT_EQ(W<QCheckBox>("SaveBrokenThumbs")->text(), "Save broken thumbnails (external)");
    EXPECT_EQ(W<QCheckBox>("VisConv")->text(), "Visible conversion (external)");
    EXPECT_EQ(W<QCheckBox>("VisConv")->toolTip(),
              "Open a console window for externally converted thumbnails (use for debugging external "
              "conversion problems)");

    // Three members start with values other than the defaults, so the comparison fails if
    // GatherSettings leaves any of them untouched.
    TGallerySettings gathered;
    gathered.ExtEnabled = true;
    gathered.SEQuality = 0;
    gathered.JEQuality = "1";
    form.GatherSettings(gathered);
    EXPECT_EQ(gathered, TGallerySettings{});

    form.show();
    EXPECT_EQ(form.focusWidget(), W("OKButton"));
    std::vector<std::string> order;
    QWidget* w = W("OKButton");
    // Visits seven Tab stops starting from OK, with the inner loop stepping over labels and other
    // widgets without Tab focus. It looks at the focus policy and not at the enabled state, so the
    // dependent controls are included although they are disabled at this point.
    for (int i = 0; i < 7; ++i, w = w->nextInFocusChain()) {
        while (!(w->focusPolicy() & Qt::TabFocus)) w = w->nextInFocusChain();
        order.push_back(w->objectName().toStdString());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"OKButton", "ExtEnabled", "SaveBrokenThumbs", "VisConv",
                                               "SEQuality", "JEQuality", "BrokenThumbSize"}));
    form.hide();
}

// Three clicks give on, off, on, and each has to switch the eight controls together.
TEST_F(OptionFixture, ExtEnabledSwitchesTheEightControlsAndKeepsValues) {
    form.show();
    auto* ext = W<QCheckBox>("ExtEnabled");
    for (const bool on : {true, false, true}) {
        QTest::mouseClick(ext, Qt::LeftButton);
        ASSERT_EQ(ext->isChecked(), on);
        for (const char* name : kDependents) EXPECT_EQ(W(name)->isEnabled(), on) << name;
        if (on) W<QCheckBox>("VisConv")->setChecked(true);
        EXPECT_TRUE(!on || W<QCheckBox>("VisConv")->isChecked());
    }
    // The fourth click turns the encoder off while VisConv is checked, so the gather below shows
    // that disabling greys the box without clearing it.
    QTest::mouseClick(ext, Qt::LeftButton);
    TGallerySettings s;
    form.GatherSettings(s);
    EXPECT_FALSE(s.ExtEnabled);
    EXPECT_TRUE(s.VisConv);  // kept while disabled
    form.hide();
}

// Enabling has to follow ApplySettings as well as clicks, and values are kept whether enabled or
// not. The list has rows 0 to 3, so -1 and 4 both leave it with no selection, index -1.
TEST_F(OptionFixture, AppliedSettingsFollowTheEnablingRule) {
    struct Case {
        bool ext;
        int32_t choice;
        int expectedIndex;
    };
    for (const Case c :
         {Case{true, 0, 0}, Case{false, 3, 3}, Case{true, -1, -1}, Case{false, 4, -1}, Case{true, 2, 2}}) {
        SCOPED_TRACE(::testing::Message() << "ext " << c.ext << " choice " << c.choice);
        TGallerySettings s;
        s.ExtEnabled = c.ext;
        s.SaveBrokenThumbs = c.ext;
        s.SEQuality = c.choice;
        // A minus sign cannot be typed into this field, so this also checks that applied text
        // bypasses the key filter.
        s.JEQuality = "-7";
        s.BrokenThumbSize = "123456";  // longer than can be typed, taken whole
        form.ApplySettings(s);
        for (const char* name : kDependents) EXPECT_EQ(W(name)->isEnabled(), c.ext) << name;
        EXPECT_EQ(W<QComboBox>("SEQuality")->currentIndex(), c.expectedIndex);
        TGallerySettings back;
        form.GatherSettings(back);
        // The choice is read back from the list, so an out-of-range 4 returns as -1. The other
        // members must come back exactly as applied.
        s.SEQuality = c.expectedIndex;
        EXPECT_EQ(back, s);
    }
}

// OK replaces a size under 230 with "230". The comparison is by number but the text is left alone
// when it passes: "0240" counts as 240 and keeps its leading zero, while "0" becomes "230".
TEST_F(OptionFixture, OkRaisesBrokenThumbSizeToItsFloor) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"100", "230"}, {"229", "230"}, {"230", "230"},  {"231", "231"},
        {"250", "250"}, {"0", "230"},   {"0240", "0240"}};
    EnableExternal();
    for (const auto& [typed, expected] : cases) {
        SCOPED_TRACE(typed);
        // Needed on each pass, because the accepted OK of the previous one has hidden the form.
        form.show();
        BrokenSize()->SetBytes("");
        QTest::keyClicks(BrokenSize(), typed.c_str());
        QTest::mouseClick(W("OKButton"), Qt::LeftButton);
        EXPECT_EQ(Text(BrokenSize()), expected);
        EXPECT_FALSE(form.isVisible());
    }
    EXPECT_TRUE(boxes.shown.empty());
}

// The floor of 230 is applied by OK. Closing the window any other way leaves 100 as it is.
TEST_F(OptionFixture, CloseBoxKeepsTheTypedSize) {
    form.show();
    BrokenSize()->SetBytes("100");
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(Text(BrokenSize()), "100");
}

// An empty size has no number to compare with the floor. The failed conversion is reported in an
// error box and OK does not go through, so the user can correct the field; closing the window
// still works.
TEST_F(OptionFixture, OkWithEmptiedSizeReportsAndStaysOpen) {
    EnableExternal();
    form.show();
    BrokenSize()->selectAll();
    QTest::keyClick(BrokenSize(), Qt::Key_Backspace);
    ASSERT_EQ(Text(BrokenSize()), "");
    QTest::mouseClick(W("OKButton"), Qt::LeftButton);
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"ErrorBox: '' is not a valid integer value."});
    EXPECT_TRUE(form.isVisible());
    form.close();
    EXPECT_FALSE(form.isVisible());
}

TEST_F(OptionFixture, NumericFieldsTakeDigitsOnly) {
    EnableExternal();
    auto* jpeg = W<FieldEdit>("JEQuality");
    TypeAtEnd(jpeg, "a.5 67");
    // The field starts at "32": 'a' and '.' are refused, 5 makes "325", the space is refused, and
    // 6 and 7 no longer fit within three characters.
    EXPECT_EQ(Text(jpeg), "325");  // "32", then digits up to three
    QTest::keyClick(jpeg, Qt::Key_Backspace);
    EXPECT_EQ(Text(jpeg), "32");
    // From the default "250", 'x' is refused and 1 fills the fourth and last place, so the
    // remaining keys change nothing.
    TypeAtEnd(BrokenSize(), "x12-3");
    EXPECT_EQ(Text(BrokenSize()), "2501");
}

// ---------------------------------------------------------------------------

TEST(TagHelp, TheSixteenTagsThenTheMetadataTags) {
    const auto& lines = TagHelpLines();
    // Stops the test if the count is off, since the checks below use fixed positions. Adding or
    // removing a help line means updating this count, the empty-line count and the indexes after
    // the change.
    ASSERT_EQ(lines.size(), 131u);
    EXPECT_EQ(lines[0], std::string(78, '-'));
    EXPECT_EQ(lines[1], "  The Special HTML Tags");
    EXPECT_EQ(lines[2], std::string(78, '-'));
    EXPECT_EQ(lines[3], "/ <ThumbBoxHeight>  /");
    EXPECT_EQ(lines[29], "to the actual image file or an HTML file.  This tag is converted");
    EXPECT_EQ(lines[62], "according to the 'include resolution in textbox' setting.");
    EXPECT_EQ(lines[64], std::string(78, '-'));
    EXPECT_EQ(lines[65], "  Tags from what the picture says about itself");

    std::vector<std::string> tags;
    size_t empty = 0;
    for (std::string_view line : lines) {
        EXPECT_LE(line.size(), 78u) << line;
        if (line.empty()) ++empty;
        // A heading line for a tag looks like "/ <ThumbBoxHeight>  /". The size test comes first
        // so that back() is not reached on an empty line, where it is undefined.
        if (line.size() > 2 && line.substr(0, 2) == "/ " && line.back() == '/') {
            const size_t open = line.find('<'), close = line.find('>');
            ASSERT_TRUE(open != std::string_view::npos && close > open) << line;
            // Takes the tag with both brackets, hence the + 1: with '<' at 2 and '>' at 17 the
            // length is 16, the whole of "<ThumbBoxHeight>".
            tags.emplace_back(line.substr(open, close - open + 1));
        }
    }
    EXPECT_EQ(empty, 32u);
    EXPECT_EQ(lines[123], "  Themes: what the Theme choice at the top of the main window sets");
    // Order counts as well as content: the sixteen tags up to <PicRezBlock> come first, followed
    // by the fifteen for metadata.
    EXPECT_EQ(tags,
              (std::vector<std::string>{
                  "<ThumbBoxHeight>", "<ThumbBoxWidth>", "<PicWidth>",  "<PicHeight>",   "<ThumbWidth>",
                  "<ThumbHeight>",    "<PicName>",       "<ThumbName>", "<DisplayLink>", "<PicLink>",
                  "<PageLink>",       "<TextBoxHeight>", "<FontSize>",  "<PicSize>",     "<PicSizeBlock>",
                  "<PicRezBlock>",    "<DateTaken>",     "<Camera>",    "<Lens>",        "<Exposure>",
                  "<Shutter>",        "<Aperture>",      "<ISO>",       "<FocalLength>", "<PicTitle>",
                  "<PicCaption>",     "<Keywords>",      "<Rating>",    "<GPS>",         "<GPSLink>",
                  "<PicInfoBlock>"}));
}

TEST(TagHelpForm, ShowsTheTextReadOnlySkippedByTab) {
    TAdvHelpForm help;
    EXPECT_EQ(help.windowTitle(), "Advanced Help");
    EXPECT_EQ(help.size(), QSize(390, 355));
    QPlainTextEdit* memo = help.InfoMemo();
    EXPECT_EQ(memo->objectName(), "InfoMemo");
    EXPECT_EQ(memo->geometry(), QRect(0, 0, 390, 323));
    const auto& lines = TagHelpLines();
    // One text block per help line. The loop below looks blocks up by line index, so the counts
    // have to agree before it runs.
    ASSERT_EQ(memo->document()->blockCount(), static_cast<int>(lines.size()));
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        EXPECT_EQ(memo->document()->findBlockByNumber(i).text().toStdString(), lines[i]) << "line " << i + 1;
    }

    help.show();
    EXPECT_EQ(help.focusWidget(), help.CloseButton());
    // Close has the focus when the window opens, and Tab from there must not land in the memo.
    QTest::keyClick(help.CloseButton(), Qt::Key_Tab);
    EXPECT_NE(help.focusWidget(), memo);

    const QString before = memo->toPlainText();
    // The text area is a scroll area with a separate viewport widget, so keys are sent to both,
    // along with Delete, to show that neither route edits the text.
    QTest::keyClicks(memo->viewport(), "typed");
    QTest::keyClicks(memo, "typed");
    QTest::keyClick(memo, Qt::Key_Delete);
    EXPECT_EQ(memo->toPlainText(), before);

    // Read-only must not mean unselectable: users copy tags from here, so the full text has to
    // reach the clipboard unchanged.
    memo->selectAll();
    memo->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), before);

    QTest::mouseClick(help.CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(help.isVisible());
}

// ---------------------------------------------------------------------------

TEST(QtFileChooser, FilterListsBecomeQtNameFilters) {
    // Filters come as caption and pattern pairs split by '|', with ';' between patterns; Qt wants
    // "caption (patterns)" with spaces. "*.*" becomes "*", since in Qt it would miss names without
    // a dot. A caption that already ends in its pattern, like "Config File (*.cfg)", does not get
    // it twice, and an empty filter gives an empty list.
    const std::vector<std::pair<std::string, QStringList>> cases = {
        {"All Files|*.*|HTML, List and Text Files|*.html;*.htm;*.text;*.txt;*.list;*.lst",
         {"All Files (*)", "HTML, List and Text Files (*.html *.htm *.text *.txt *.list *.lst)"}},
        {"Config File (*.cfg)|*.cfg", {"Config File (*.cfg)"}},
        {"", {}},
    };
    for (const auto& [filter, expected] : cases) {
        EXPECT_EQ(QtNameFilters(filter), expected) << filter;
    }
}

TEST(QtFileChooser, DialogsHonourTheirOptions) {
    test::TempDir dir;
    // QDir::absolutePath() returns no trailing slash, so the slash is removed here for the
    // comparisons below to match.
    const std::string root = dir.path().substr(0, dir.path().size() - 1);  // without the "/"
    test::WriteFile(dir / "page.html", "x");
    CreateDirectory(root + "/pictures");
    QtFileChooser chooser;

    FileDialogOptions open;
    open.filter = "All Files|*.*|HTML, List and Text Files|*.html;*.htm;*.text;*.txt;*.list;*.lst";
    open.selectedFilter = 1;
    open.startDirectory = root;
    open.mustExist = true;
    // Scheduled before the call below, which blocks until this action accepts the dialog.
    WhenModal([&](QWidget* modal) {
        auto* d = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->selectedNameFilter(),
                  "HTML, List and Text Files (*.html *.htm *.text *.txt *.list *.lst)");
        EXPECT_EQ(d->directory().absolutePath().toStdString(), root);
        EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFile);
        d->selectFile("page.html");
        // accept() is protected in QFileDialog but public in QDialog, hence the cast to the base
        // class. The call is virtual, so the file dialog's own version still runs.
        static_cast<QDialog*>(d)->accept();
    });
    EXPECT_EQ(chooser.OpenFile(open), root + "/page.html");

    FileDialogOptions save;
    save.filter = "Config File (*.cfg)|*.cfg";
    save.startDirectory = root;
    save.defaultExtension = "cfg";
    save.confirmReplace = true;
    WhenModal([&](QWidget* modal) {
        auto* d = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_FALSE(d->testOption(QFileDialog::DontConfirmOverwrite));
        // Given without an extension, so the expected "/mine.cfg" shows defaultExtension being
        // added. No such file exists, so no question about replacing it interrupts the accept.
        d->selectFile("mine");
        static_cast<QDialog*>(d)->accept();
    });
    EXPECT_EQ(chooser.SaveFile(save), root + "/mine.cfg");

    // A rejected dialog has to come back as nullopt and not as an empty path, because callers tell
    // a cancel from a choice by that.
    WhenModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(chooser.OpenFile(open), std::nullopt);

    WhenModal([&](QWidget* modal) {
        auto* d = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->testOption(QFileDialog::ShowDirsOnly));
        EXPECT_EQ(d->directory().absolutePath().toStdString(), root);
        // The folder made at the start of the test. Choosing it, and not the start folder, shows
        // that the result comes from the selection.
        d->selectFile(QString::fromStdString(root + "/pictures"));
        static_cast<QDialog*>(d)->accept();
    });
    EXPECT_EQ(chooser.ChooseFolder(root), root + "/pictures");
}

}  // namespace
}  // namespace vellumar
