// The main window driven through its real widgets, found by object name.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "config/config_file.h"
#include "model/file_chooser.h"
#include "model/log.h"
#include "model/run_context.h"
#include "model/run_state.h"
#include "model/run_status.h"
#include "model/settings.h"
#include "tests/support/fakes.h"
#include "tests/support/pictures.h"
#include "tests/support/temp_dir.h"
#include "ui/advanced_form.h"
#include "ui/main_form.h"
#include "ui/option_form.h"
#include "ui/qt_field_edit.h"

namespace vellumar {
namespace {

using test::FakeClock;
using test::FakeMessageBoxes;
using test::TempDir;

// Answers the choosers from queues and remembers what it was asked.
class FakeFileChooser : public FileChooser {
  public:
    // The options are recorded before the answer is taken, so a cancelled request still counts in
    // openOptions. OpenFile and SaveFile draw from the same files queue, so a test that uses both
    // must queue the answers in the order of the calls.
    std::optional<std::string> OpenFile(const FileDialogOptions& options) override {
        openOptions.push_back(options);
        return Next(files);
    }
    std::optional<std::string> SaveFile(const FileDialogOptions& options) override {
        saveOptions.push_back(options);
        return Next(files);
    }
    std::optional<std::string> ChooseFolder(const std::string& startFolder) override {
        folderStarts.push_back(startFolder);
        return Next(folders);
    }

    // A queued nullopt stands for a chooser the user cancelled. Folder answers have their own
    // queue and do not mix with these.
    std::deque<std::optional<std::string>> files;
    std::deque<std::optional<std::string>> folders;
    std::vector<FileDialogOptions> openOptions;
    std::vector<FileDialogOptions> saveOptions;
    std::vector<std::string> folderStarts;

  private:
    // An empty queue answers like a cancelled chooser, so a request the test did not expect
    // returns at once. The front is copied before pop_front, which ends the life of the element
    // that front() refers to.
    static std::optional<std::string> Next(std::deque<std::optional<std::string>>& q) {
        if (q.empty()) return std::nullopt;
        auto answer = q.front();
        q.pop_front();
        return answer;
    }
};

// The real window with a hook into the run's messages as the window shows
// them, on its own thread, while the run goes on on its.
class HookedMainForm : public TMainForm {
  public:
    using TMainForm::TMainForm;
    // The text is handed to the real window first, so the hook sees it with the new message
    // already set. The check is needed because calling an empty std::function throws, and most
    // tests set no hook.
    void SetMessage(const std::string& text) override {
        TMainForm::SetMessage(text);
        if (onMessage) onMessage();
    }
    // Lambdas put here usually capture locals of the test by reference, while the window belongs
    // to the fixture and outlives them. Set it back to nullptr before those locals go away.
    std::function<void()> onMessage;
};

// The run clock, which can hold the run at the refresh after its first
// picture until the test lets it go on (the run reads it on its thread).
class GatedClock : public Clock {
  public:
    // Keeps a reference, not a copy, because Tick has to see PicturesDone change while the run
    // goes on. The state must therefore outlive the clock.
    explicit GatedClock(const TRunState& state) : state_(state) {}
    // Each call moves the time on by 10 units, so the first one returns 1010 and elapsed times do
    // not depend on the speed of the machine. The picture count is looked at only while the clock
    // is armed.
    uint32_t Tick() override {
        if (armed_ && state_.PicturesDone == 1) {
            // Disarming before the wait makes the hold happen once. Later calls pass straight
            // through, even while PicturesDone is still 1 or when a second run reaches 1 again.
            armed_ = false;
            std::unique_lock lock(m_);
            held_ = true;
            cv_.notify_all();
            // The wait gives up m_ while it sleeps, which lets WaitUntilHeld and Release take it.
            // The predicate covers stray wakeups and a Release that came early, and the 20 seconds
            // keep a failed test from hanging the run's thread for good.
            cv_.wait_for(lock, std::chrono::seconds(20), [this] { return released_; });
        }
        return now_ += 10;
    }
    // Call it before Begin is clicked, or the run may already be past its first picture. The flag
    // is atomic because the test's thread sets it and the run's thread reads and clears it.
    void Arm() { armed_ = true; }
    // Waits (letting the window's messages run) until the run is held.
    bool WaitUntilHeld() {
        // Bounded, so that a run that never reaches the gate gives false and a failed assertion
        // instead of an endless loop.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            {
                // The lock covers just the look at held_. It is given up before qWait, so the
                // run's thread can take m_ to report itself held while the window handles its
                // events.
                std::lock_guard lock(m_);
                if (held_) return true;
            }
            QTest::qWait(2);
        }
        return false;
    }
    // The flag changes under m_, so the change cannot fall between the waiter's check of the
    // predicate and its going to sleep, where the wakeup would be lost.
    void Release() {
        std::lock_guard lock(m_);
        released_ = true;
        cv_.notify_all();
    }

  private:
    const TRunState& state_;
    std::atomic<bool> armed_{false};
    std::mutex m_;
    std::condition_variable cv_;
    // Both flags are guarded by m_ and never go back to false, so one clock can hold a run once.
    // Arming it again after Release would not stop anything, as the predicate would be true from
    // the start.
    bool held_ = false;
    bool released_ = false;
    uint32_t now_ = 1000;  // the run's thread only
};

// Each test gets a fresh window wired to fakes for message boxes and choosers, with its files in a
// temporary directory. The run itself is real and works on real pictures, so tests that begin one
// have to wait for it.
class MainFormTest : public ::testing::Test {
  protected:
    // Members are initialized in the order of their declaration, not of this list. The log needs
    // dir and runOptions, the dialogs need the form, and parts is put together last from members
    // that already exist.
    MainFormTest()
        : log(dir / "vellumar.log", runOptions.DebugMode),
          form(boxes, files, dir / "vellumar.cfg"),
          options(new TOptionForm(boxes, &form)),
          advanced(new TAdvancedForm(boxes, files, &form)),
          parts{settings, runOptions, state, boxes, clock, log} {
        form.SetRunParts(&parts);
        form.SetDialogs(advanced, options);
    }

    // Focus moves and hasFocus depend on the window being active, so the test waits for that. A
    // failed ASSERT here keeps the test body from running.
    void SetUp() override {
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    // A missing widget is reported by name, but the null pointer is still returned and most
    // callers use it directly. Naming a class as W also checks the type, because findChild passes
    // over objects of another class.
    template <typename W = QWidget>
    W* Find(const char* name) {
        W* w = form.findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    FieldEdit* Edit(const char* name) { return Find<FieldEdit>(name); }
    std::string Text(const char* name) { return Find<QLabel>(name)->text().toStdString(); }

    // Types into a field as a user would: focus, select all, keys.
    void TypeInto(const char* name, const char* keys) {
        // Key events go through the field's filter and length limit, which SetBytes does not.
        // Taking the focus also makes the field that had it before go through its leaving checks.
        FieldEdit* edit = Edit(name);
        edit->setFocus(Qt::TabFocusReason);
        edit->selectAll();
        // The old text is deleted by a key of its own, so that an empty keys string leaves the
        // field empty instead of untouched.
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, keys);
    }

    // The enabling and colours of the directory-list switch.
    void ExpectListMode(bool on) {
        // The file fields and the picture directory fields exclude each other: with the switch on,
        // the first three widgets are enabled and the other three disabled, and the reverse with
        // it off.
        for (const char* name : {"DirFile", "DirFileLabel", "BrowseDirList"})
            EXPECT_EQ(Find(name)->isEnabled(), on) << name;
        for (const char* name : {"PicDir", "PicDirLabel", "BrowsePicDir"})
            EXPECT_EQ(Find(name)->isEnabled(), !on) << name;
        // This is the application's palette for that class of widget, without what the window set
        // on the field itself, so it can serve as the reference for the colours.
        const QPalette app = QApplication::palette(Find("PicDir"));
        const QColor face = app.color(QPalette::Active, QPalette::Button);
        const QColor window = app.color(QPalette::Active, QPalette::Base);
        // If both colours were the same, the two comparisons below would hold in either mode and
        // prove nothing.
        ASSERT_NE(face, window);
        // The field out of use takes the button colour as its background and the one in use the
        // normal one: with the switch on, PicDir is greyed and DirFile is not.
        EXPECT_EQ(Find("PicDir")->palette().color(QPalette::Base), on ? face : window);
        EXPECT_EQ(Find("DirFile")->palette().color(QPalette::Base), on ? window : face);
    }

    // Lets the window's messages run until the run that Begin started is over.
    void WaitForTheRun() {
        // The run reports through the window's event loop, so the loop has to keep turning while
        // the test waits. After 30 seconds the wait ends and the check below fails the test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (form.RunUnderWay() && std::chrono::steady_clock::now() < deadline) QTest::qWait(2);
        EXPECT_FALSE(form.RunUnderWay());
    }

    // Header, footer and picture directory of a run, set as the program sets texts.
    void PrepareRun(const std::string& pics) {
        // SetBytes does not move the focus, so no field is left and no clamping or conversion
        // message comes from preparing the run.
        Edit("HeadFile")->SetBytes(dir / "head.html");
        Edit("FootFile")->SetBytes(dir / "foot.html");
        Edit("PicDir")->SetBytes(pics);
    }

    // The order of these members matters. The directory comes first and is therefore destroyed
    // last, after the log and the window that were given paths in it.
    TempDir dir;
    TGallerySettings settings;
    RunOptions runOptions;
    TRunState state;
    FakeMessageBoxes boxes;
    FakeFileChooser files;
    // Declared after state, to which it holds a reference.
    GatedClock clock{state};
    RunLog log;
    HookedMainForm form;
    TOptionForm* options;
    TAdvancedForm* advanced;
    RunParts parts;
};

TEST_F(MainFormTest, CaptionSizeAndInitialState) {
    EXPECT_EQ(form.windowTitle().toStdString(), "HTML Vellumar v1.30");
    // The number counts hundredths, and the part after the point keeps two digits: 105 gives 1.05
    // and 200 gives 2.00.
    EXPECT_EQ(MainWindowCaption(105), "HTML Vellumar v1.05");
    EXPECT_EQ(MainWindowCaption(200), "HTML Vellumar v2.00");
    EXPECT_EQ(form.size(), QSize(434, 371));  // the Theme row on top of the design
    // The design size is checked exactly. Equal minimum and maximum sizes on the next line mean
    // the user cannot resize the window.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowMinimizeButtonHint);

    const std::pair<const char*, const char*> fields[] = {{"CurDirDisp", "None"},
                                                          {"WorkPicDisplay", "None"},
                                                          {"PageCountDisplay", "0"},
                                                          {"TotalPics", "0"},
                                                          {"BreakCountDisplay", "0"},
                                                          {"SectionDisplay", "0"},
                                                          {"TimeDisplay", "00:00.00"},
                                                          {"RemainDisplay", "00:00.00"},
                                                          {"PicCountDisplay", "0"},
                                                          {"SpeedDisplay", "0.0 ppm"},
                                                          {"MessageLabel", "Welcome to Vellumar."}};
    for (const auto& [name, initial] : fields) EXPECT_EQ(Text(name), initial) << name;

    const std::pair<const char*, const char*> buttons[] = {{"ConvertButton", "Begin"},
                                                           {"AbortButton", "Abort"},
                                                           {"QuitButton", "Quit"},
                                                           {"AdvancedButton", "Advanced"},
                                                           {"OptionButton", "ExOptions"}};
    for (const auto& [name, caption] : buttons)
        EXPECT_EQ(Find<QPushButton>(name)->text().toStdString(), caption);
    EXPECT_EQ(Find("QuitButton")->toolTip().toStdString(),
              "Save the settings to " + dir / "vellumar.cfg" + " and quit");
    // isHidden tells whether the widget itself was hidden, whatever the state of its parents.
    EXPECT_TRUE(Find("AbortButton")->isHidden());
    EXPECT_FALSE(Find("AbortButton")->isEnabled());
    // Abort lies exactly over Begin, so the two must never be shown together. The run swaps which
    // of them is hidden.
    EXPECT_EQ(Find("AbortButton")->geometry(), Find("ConvertButton")->geometry());
    EXPECT_TRUE(Find("DebugLabel")->isHidden());
    EXPECT_EQ(Text("DebugLabel"), "*Debug Mode*");
    form.ShowDebugLabel(true);
    EXPECT_FALSE(Find("DebugLabel")->isHidden());

    EXPECT_EQ(Find<QComboBox>("SQuality")->currentText().toStdString(), "Good (float)");
    EXPECT_EQ(Find<QComboBox>("TextBoxCase")->currentText().toStdString(), "Capital first");
    EXPECT_EQ(Find<QProgressBar>("ProgressBar")->maximum(), 100);
    EXPECT_EQ(Find<QProgressBar>("TotalBar")->value(), 0);

    // The defaults of a fresh window gather into the record's defaults.
    TGallerySettings gathered;
    // The field is spoiled first so that the comparison proves something: if gathering wrote
    // nothing, the record would keep "x" and differ from the defaults.
    gathered.ThumbWidth = "x";
    form.GatherMainSettings(gathered);
    EXPECT_EQ(gathered, TGallerySettings{});
}

TEST_F(MainFormTest, StatusCaptionsLineUpInFixedPitch) {
    auto* group = Find("StatusGroup");
    // QFontInfo describes the font that was really found, while the QFont would only repeat what
    // was asked for. The widths of the narrow "i" and the wide "W" then confirm it.
    EXPECT_TRUE(QFontInfo(group->font()).fixedPitch());
    const QFontMetrics fm(group->font());
    EXPECT_EQ(fm.horizontalAdvance("i"), fm.horizontalAdvance("W"));
    // Both captions are 13 characters long, padded with blanks before the colon, so in a fixed
    // pitch font their colons fall in the same column.
    EXPECT_EQ(fm.horizontalAdvance("Current dir :"), fm.horizontalAdvance("Work Pic    :"));
    // Each value starts where its column's values start.
    const int wideX = Find("CurDirDisp")->x();
    for (const char* name :
         {"WorkPicDisplay", "PageCountDisplay", "TotalPics", "BreakCountDisplay", "SectionDisplay"})
        EXPECT_EQ(Find(name)->x(), wideX) << name;
    const int rightX = Find("TimeDisplay")->x();
    for (const char* name : {"RemainDisplay", "PicCountDisplay", "SpeedDisplay"})
        EXPECT_EQ(Find(name)->x(), rightX);
    EXPECT_GT(rightX, wideX);
    // The longest directory text fits its field whole, and so do a long speed
    // and a long elapsed time.
    QLabel* cur = Find<QLabel>("CurDirDisp");
    // In a fixed pitch any 30 characters are as wide as 30 times "W", so this covers every
    // directory text of that length.
    EXPECT_LE(cur->fontMetrics().horizontalAdvance(QString(30, 'W')), cur->width());
    for (const char* name : {"SpeedDisplay", "TimeDisplay"}) {
        QLabel* value = Find<QLabel>(name);
        EXPECT_LE(value->fontMetrics().horizontalAdvance("99999.9 ppm"), value->width()) << name;
        // The value must also end inside the group. Being wide enough is no help if the field runs
        // out over the frame.
        EXPECT_LE(value->x() + value->width(), group->contentsRect().right()) << name;
    }
    // Long values do not move the columns.
    const QRect time = Find("TimeDisplay")->geometry();
    // Each of these texts is far longer than a normal value; the picture name alone makes 210
    // characters. A layout that followed the size of its labels would push the right column away.
    form.SetField(StatusField::WorkPicDisplay, std::string(200, 'n') + ".jpg (1kb)");
    form.SetField(StatusField::TotalPics, "2147483647");
    form.SetField(StatusField::SectionDisplay, "12345/67890");
    form.SetField(StatusField::SpeedDisplay, "123456789.0 ppm");
    // Changed labels ask for a new layout through posted events. Handling those and activating the
    // layout makes any shift happen now; otherwise the old geometry could be compared with itself.
    QApplication::processEvents();
    group->layout()->activate();
    EXPECT_EQ(Find("TimeDisplay")->geometry(), time);
    EXPECT_EQ(Find("CurDirDisp")->x(), wideX);
}

TEST_F(MainFormTest, KeyboardOrderFollowsTheInputs) {
    const char* order[] = {"HeadFile",    "FootFile",       "DirFile",      "PicDir",     "ThumbWidth",
                           "ThumbHeight", "TextBoxHeight",  "TextFontSize", "ThumbLine",  "RowsPerPage",
                           "JQuality",    "SQuality",       "TextBoxCase",  "IncludeRes", "IncludeSize",
                           "PJPEG",       "OWriteExisting", "InsertPage",   "UseDirList", "MoveBroken",
                           "LinkToHTML"};
    // Compares neighbours, so the loop stops one short of the end: 21 names give 20 steps.
    for (size_t i = 0; i + 1 < std::size(order); ++i) {
        QWidget* w = Find(order[i]);
        QWidget* next = w->nextInFocusChain();
        // The focus chain also holds widgets that take no focus, and ones nested inside others, so
        // these are passed over. A disabled input such as DirFile stays in the chain, which is why
        // it can be checked without switching the list mode on.
        while (next->focusPolicy() == Qt::NoFocus || next->parentWidget() != &form)
            next = next->nextInFocusChain();
        EXPECT_EQ(next->objectName().toStdString(), order[i + 1]) << "after " << order[i];
    }
}

TEST_F(MainFormTest, HintsOnInputsOnly) {
    EXPECT_EQ(Edit("ThumbWidth")->toolTip().toStdString(), "Thumbnail width in pixels");
    EXPECT_EQ(Find("UseDirList")->toolTip().toStdString(),
              "Convert a list of directories at one go (rather than one by one)");
    EXPECT_EQ(Find("MoveBroken")->toolTip().toStdString(),
              "Move corrupted or broken image files into the \"broken\" directory.");
    EXPECT_TRUE(Find("ConvertButton")->toolTip().isEmpty());
    // A hint asked for stays up for 5000 ms.
    QWidget* w = Edit("RowsPerPage");
    // The event is sent straight to the widget, so the test needs neither a hovering mouse nor the
    // delay before a hint appears. The duration is read after the event has been handled.
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(w, &help);
    EXPECT_EQ(w->toolTipDuration(), 5000);
}

TEST_F(MainFormTest, TypedCharactersAreFilteredAndLimited) {
    // The letter is dropped and the digits around it are kept, giving "12". In the next entry the
    // signs and the blank are dropped the same way.
    TypeInto("ThumbWidth", "1a2");
    EXPECT_EQ(Edit("ThumbWidth")->Bytes(), "12");
    TypeInto("ThumbWidth", "-+ 45");
    EXPECT_EQ(Edit("ThumbWidth")->Bytes(), "45");
    struct Limit {
        const char* name;
        const char* typed;
        const char* kept;
    };
    // The limits seen here are three digits for the width, one for the font size, four for the
    // rows and two for the text box height. Digits beyond the limit are ignored; the ones typed
    // first stay.
    for (const Limit& l : {Limit{"ThumbWidth", "12345", "123"}, Limit{"TextFontSize", "23", "2"},
                           Limit{"RowsPerPage", "123456", "1234"}, Limit{"TextBoxHeight", "987", "98"}}) {
        TypeInto(l.name, l.typed);
        EXPECT_EQ(Edit(l.name)->Bytes(), l.kept) << l.name;
    }
    // Program-set text is taken whole and unfiltered.
    TGallerySettings s;
    // Eleven characters with a sign: typing would have lost the minus and stopped after three
    // digits.
    s.ThumbWidth = "-2147483648";
    s.HeadFile = std::string(300, 'h');
    form.ShowSettingsText(s);
    EXPECT_EQ(Edit("ThumbWidth")->Bytes(), "-2147483648");
    EXPECT_EQ(Edit("HeadFile")->Bytes(), s.HeadFile);
}

TEST_F(MainFormTest, ClampsWhenFocusLeavesANumericField) {
    struct Case {
        const char* field;
        const char* typed;
        const char* after;
    };
    // Leaving a field applies a lower bound only: a width of 31 becomes 32, while a quality of 150
    // stays. Text whose value is in range is not rewritten, so "05" keeps its leading zero.
    const Case cases[] = {{"ThumbWidth", "31", "32"},   {"ThumbWidth", "32", "32"},
                          {"ThumbWidth", "999", "999"}, {"ThumbHeight", "5", "32"},
                          {"ThumbLine", "05", "05"},    {"JQuality", "0", "1"},
                          {"JQuality", "150", "150"},   {"TextBoxHeight", "3", "4"},
                          {"TextFontSize", "0", "1"},   {"RowsPerPage", "0", "1"}};
    for (const Case& c : cases) {
        TypeInto(c.field, c.typed);
        // Return must leave the typed text alone, even when it is too small. The clamping belongs
        // to the loss of focus, which Tab brings about.
        QTest::keyClick(Edit(c.field), Qt::Key_Return);
        EXPECT_EQ(Edit(c.field)->Bytes(), c.typed) << c.field << ": Return does not leave the field";
        QTest::keyClick(Edit(c.field), Qt::Key_Tab);
        EXPECT_FALSE(Edit(c.field)->hasFocus());
        EXPECT_EQ(Edit(c.field)->Bytes(), c.after) << c.field << " " << c.typed;
    }
    // Clamping is silent; a message box is for text that is not a number.
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(MainFormTest, LeavingAnEmptiedFieldReportsTheConversionAndKeepsTheText) {
    TypeInto("RowsPerPage", "");
    // A click on another field takes the focus away, just as Tab does in the second half.
    QTest::mouseClick(Edit("JQuality"), Qt::LeftButton);
    ASSERT_EQ(boxes.shown, std::vector<std::string>{"ErrorBox: '' is not a valid integer value."});
    EXPECT_EQ(Edit("RowsPerPage")->Bytes(), "");
    // The error does not trap the user: the focus stays where the click put it, and the bad text
    // stays in the field that was left.
    EXPECT_TRUE(Edit("JQuality")->hasFocus());

    // Pasted text is not filtered; leaving reports it the same way.
    Edit("ThumbLine")->setFocus(Qt::TabFocusReason);
    Edit("ThumbLine")->selectAll();
    // InsertLimited replaces the selected text without the key filter, which is how a letter can
    // get into a numeric field.
    Edit("ThumbLine")->InsertLimited("7x");
    QTest::keyClick(Edit("ThumbLine"), Qt::Key_Tab);
    // back() is used because the report from the first half is still in the list.
    EXPECT_EQ(boxes.shown.back(), "ErrorBox: '7x' is not a valid integer value.");
    EXPECT_EQ(Edit("ThumbLine")->Bytes(), "7x");
}

TEST_F(MainFormTest, DirectoryListSwitchBothWays) {
    ExpectListMode(false);
    auto* box = Find<QCheckBox>("UseDirList");
    // A check box reacts to clicks on its indicator and text, not on the empty space to their
    // right. The default click in the middle could miss, so this one aims at the indicator near
    // the left edge.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    ASSERT_TRUE(box->isChecked());
    ExpectListMode(true);
    QTest::keyClick(box, Qt::Key_Space);
    ASSERT_FALSE(box->isChecked());
    ExpectListMode(false);
}

TEST_F(MainFormTest, LoadingAConfigurationAppliesItAsAUsersChange) {
    TGallerySettings on;
    on.ExtEnabled = true;
    on.UseDirList = true;
    on.PicDir = dir.path() + "pics/";
    on.ThumbWidth = "7";  // loaded as stored, no clamp
    on.SQuality = AverageInteger;
    on.HTMLBaseName = "album";
    // The second record differs in the switches and the picture directory alone, so loading one
    // after the other shows the change in both directions.
    TGallerySettings off = on;
    off.ExtEnabled = false;
    off.UseDirList = false;
    off.PicDir = "ab";
    ASSERT_TRUE(SaveConfig(dir / "on.cfg", on));
    ASSERT_TRUE(SaveConfig(dir / "off.cfg", off));
    auto* ext = options->findChild<QCheckBox*>("ExtEnabled");
    auto* broken = options->findChild<QWidget*>("BrokenThumbSize");
    ASSERT_NE(ext, nullptr);
    ASSERT_NE(broken, nullptr);
    // Starting out disabled is a precondition: only then does the later check show that loading
    // ran the same reaction as a user's click on ExtEnabled.
    ASSERT_FALSE(broken->isEnabled());

    form.LoadConfiguration(dir / "on.cfg");
    EXPECT_TRUE(ext->isChecked());
    EXPECT_TRUE(broken->isEnabled());
    EXPECT_TRUE(Find<QCheckBox>("UseDirList")->isChecked());
    ExpectListMode(true);
    EXPECT_EQ(Edit("ThumbWidth")->Bytes(), "7");
    EXPECT_EQ(Find<QComboBox>("SQuality")->currentIndex(), 0);
    EXPECT_EQ(advanced->Field("HTMLBaseName")->Bytes(), "album");
    // The chooser's directory is the loaded text without its last character, here the "/".
    EXPECT_EQ(form.FolderChooserDirectory(), dir.path() + "pics");

    form.LoadConfiguration(dir / "off.cfg");
    EXPECT_FALSE(ext->isChecked());
    EXPECT_FALSE(broken->isEnabled());
    ExpectListMode(false);
    // The last character is dropped whatever it is, so "ab" gives "a".
    EXPECT_EQ(form.FolderChooserDirectory(), "a");

    // What the windows hold gathers back into what was loaded.
    form.GatherSettings();
    // The width is still "7" in the gathered record, so gathering does not clamp either.
    EXPECT_EQ(settings, off);

    // A missing file changes nothing; a short one is an error and changes nothing.
    form.LoadConfiguration(dir / "missing.cfg");
    // The length is given because the text contains zero bytes; without it the string would end
    // after the first byte.
    test::WriteFile(dir / "short.cfg", std::string("\x82\0\0\0", 4));
    EXPECT_ANY_THROW(form.LoadConfiguration(dir / "short.cfg"));
    // Gathering once more reads back what the widgets hold, which shows that neither the absent
    // nor the short file reached them.
    form.GatherSettings();
    EXPECT_EQ(settings, off);
}

TEST_F(MainFormTest, BrowseButtonsFillTheirFields) {
    // The answers go out in the order of the clicks: header, footer (cancelled), directory list.
    files.files = {std::string("/x/head.html"), std::nullopt, std::string("/x/dirs.lst")};
    QTest::mouseClick(Find("BrowseHead"), Qt::LeftButton);
    QTest::mouseClick(Find("BrowseFoot"), Qt::LeftButton);
    // The list's browse button is enabled only while the switch is on, and a click on a disabled
    // button does nothing. For the same reason the switch is turned off again before the folder
    // part.
    Find<QCheckBox>("UseDirList")->setChecked(true);
    QTest::mouseClick(Find("BrowseDirList"), Qt::LeftButton);
    EXPECT_EQ(Edit("HeadFile")->Bytes(), "/x/head.html");
    EXPECT_EQ(Edit("FootFile")->Bytes(), "");  // cancelled
    EXPECT_EQ(Edit("DirFile")->Bytes(), "/x/dirs.lst");
    // The cancelled footer request is among the three.
    ASSERT_EQ(files.openOptions.size(), 3u);
    EXPECT_EQ(files.openOptions[0].filter,
              "All Files|*.*|HTML, List and Text Files|*.html;*.htm;*.text;*.txt;*.list;*.lst");
    EXPECT_EQ(files.openOptions[0].selectedFilter, 1);
    Find<QCheckBox>("UseDirList")->setChecked(false);

    // The folder chooser starts where it was left, while that folder exists.
    const std::string chosen = dir.path() + "Pictures";
    std::filesystem::create_directory(chosen);
    files.folders = {chosen, std::nullopt, chosen};
    QTest::mouseClick(Find("BrowsePicDir"), Qt::LeftButton);
    // The chosen folder comes without a trailing "/", and the field gets one added.
    EXPECT_EQ(Edit("PicDir")->Bytes(), chosen + "/");
    Edit("PicDir")->SetBytes("kept");
    QTest::mouseClick(Find("BrowsePicDir"), Qt::LeftButton);
    EXPECT_EQ(Edit("PicDir")->Bytes(), "kept");  // cancelled
    // With the folder gone, the remembered place is no longer valid and the third chooser must
    // start from "".
    std::filesystem::remove(chosen);
    QTest::mouseClick(Find("BrowsePicDir"), Qt::LeftButton);
    // First nothing is remembered, then the chosen folder, then nothing again because it was
    // removed. The cancel in between did not make the window forget the folder.
    EXPECT_EQ(files.folderStarts, (std::vector<std::string>{"", chosen, ""}));
    // The root already ends in "/", so no second one is added.
    files.folders = {std::string("/")};
    QTest::mouseClick(Find("BrowsePicDir"), Qt::LeftButton);
    EXPECT_EQ(Edit("PicDir")->Bytes(), "/");
}

// A picture directory and the header and footer files of a run.
struct RunFiles {
    // Lays out what a run needs on disk: a "pics" folder with p0.jpg, p1.jpg and so on, and the
    // two files that PrepareRun names. The directory passed in must exist and must not yet contain
    // "pics".
    explicit RunFiles(const TempDir& dir, int pictures) : pics(dir.path() + "pics") {
        std::filesystem::create_directory(pics);
        for (int i = 0; i < pictures; ++i)
            test::WriteJpeg(pics + "/p" + std::to_string(i) + ".jpg", 120 + 10 * i, 90);
        test::WriteFile(dir / "head.html", "<html><body>\r\n");
        test::WriteFile(dir / "foot.html", "</body></html>\r\n");
    }
    std::string pics;  // without the trailing "/"
};

TEST_F(MainFormTest, BeginRunsLockedAndShowsTheOutcome) {
    RunFiles run(dir, 3);
    PrepareRun(run.pics);
    // The focus stays in the field, so the clamping on leaving has not happened when Begin is
    // clicked. The run has to bring 20 up to 32 itself, which is checked afterwards.
    TypeInto("ThumbWidth", "20");  // still being edited: the run clamps it

    const char* inputs[] = {
        "HeadFile",      "FootFile",     "DirFile",      "PicDir",         "BrowseHead",    "BrowseFoot",
        "BrowseDirList", "BrowsePicDir", "ThumbWidth",   "ThumbHeight",    "TextBoxHeight", "TextFontSize",
        "ThumbLine",     "RowsPerPage",  "JQuality",     "SQuality",       "TextBoxCase",   "IncludeRes",
        "IncludeSize",   "PJPEG",        "InsertPage",   "UseDirList",     "MoveBroken",    "OWriteExisting",
        "LinkToHTML",    "QuitButton",   "OptionButton", "AdvancedButton", "ConvertButton"};
    int checks = 0;
    bool closeRefused = false;
    // The window calls this while the run is under way, which is the one time the locked state can
    // be seen. The locals are captured by reference, so the hook is removed once the run is over.
    form.onMessage = [&] {
        // The full check is made at the first message only, but each message is counted, so a
        // count above one shows that messages kept coming.
        if (checks++ > 0) return;
        for (const char* name : inputs) EXPECT_FALSE(Find(name)->isEnabled()) << name << " during the run";
        EXPECT_TRUE(Find("ConvertButton")->isHidden());
        EXPECT_FALSE(Find("AbortButton")->isHidden());
        EXPECT_TRUE(Find("AbortButton")->isEnabled());
        EXPECT_TRUE(Find("PicDirLabel")->isEnabled());  // labels keep their state
        EXPECT_TRUE(form.RunUnderWay());
        // Closing during the run has to be refused; close() then returns false and the window
        // stays.
        closeRefused = !form.close();
    };
    QTest::mouseClick(Find("ConvertButton"), Qt::LeftButton);
    WaitForTheRun();
    form.onMessage = nullptr;

    EXPECT_GT(checks, 1);
    EXPECT_TRUE(closeRefused);
    EXPECT_TRUE(form.isVisible());
    // The refused close must not have saved the settings either.
    EXPECT_FALSE(test::FileExists(dir / "vellumar.cfg"));
    EXPECT_TRUE(boxes.shown.empty());

    EXPECT_EQ(Edit("ThumbWidth")->Bytes(), "32");
    EXPECT_EQ(Edit("PicDir")->Bytes(), run.pics + "/");
    EXPECT_EQ(Text("CurDirDisp"), ShortenDirName(run.pics + "/"));
    // rfind with position 0 asks whether the text starts with this. What follows the bracket
    // depends on the size of the picture file.
    EXPECT_EQ(Text("WorkPicDisplay").rfind("p2.jpg (", 0), 0u) << Text("WorkPicDisplay");
    EXPECT_EQ(Text("PageCountDisplay"), "1");
    EXPECT_EQ(Text("TotalPics"), "3");
    EXPECT_EQ(Text("BreakCountDisplay"), "0");
    EXPECT_EQ(Text("SectionDisplay"), "1");
    EXPECT_EQ(Text("PicCountDisplay"), "3/3");
    EXPECT_EQ(Text("MessageLabel"), "Done, 1 new page(s) created.");
    // After the run both bars go back to 0, while the total bar keeps the range of 3 from the run.
    EXPECT_EQ(Find<QProgressBar>("ProgressBar")->value(), 0);
    EXPECT_EQ(Find<QProgressBar>("TotalBar")->value(), 0);
    EXPECT_EQ(Find<QProgressBar>("TotalBar")->maximum(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(test::FileExists(run.pics + "/p" + std::to_string(i) + "_tn.jpg"));
    EXPECT_TRUE(test::FileExists(run.pics + "/page00001.html"));

    // At rest again, with the enabling rule of the list switch.
    EXPECT_FALSE(form.RunUnderWay());
    EXPECT_FALSE(Find("ConvertButton")->isHidden());
    EXPECT_TRUE(Find("AbortButton")->isHidden());
    EXPECT_FALSE(Find("AbortButton")->isEnabled());
    // Unlocking must not simply enable everything: the list switch is off, so DirFile and its
    // browse button stay disabled.
    for (const char* name : inputs) {
        const bool listOnly = std::string(name) == "DirFile" || std::string(name) == "BrowseDirList";
        EXPECT_EQ(Find(name)->isEnabled(), !listOnly) << name << " after the run";
    }

    // The same close request now saves and closes.
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
    TGallerySettings saved;
    // A separate fake takes what loading may report, so it cannot mix with the boxes of the
    // window.
    FakeMessageBoxes quiet;
    ASSERT_EQ(LoadConfig(dir / "vellumar.cfg", saved, quiet), ConfigLoad::Loaded);
    EXPECT_EQ(saved.PicDir, run.pics + "/");
    EXPECT_EQ(saved.ThumbWidth, "32");
    EXPECT_EQ(saved.HeadFile, dir / "head.html");
}

TEST_F(MainFormTest, AbortIsSeenBetweenPictures) {
    RunFiles run(dir, 5);
    PrepareRun(run.pics);
    // Left empty until the run reports its end, so a run that never reports cannot pass for one
    // that was aborted.
    std::optional<RunEnd> end;
    form.onRunEnded = [&](RunEnd e) { end = e; };
    // The run is held in the refresh after the first picture; Abort comes there.
    clock.Arm();
    QTest::mouseClick(Find("ConvertButton"), Qt::LeftButton);
    // From here on the run's thread stands still inside Tick, so the click on Abort falls at a
    // known point however fast the machine is.
    ASSERT_TRUE(clock.WaitUntilHeld());
    // The run thread may be held before the window has shown what it posted
    // first (the locked inputs, the Abort button): Abort is clicked once it is there.
    QWidget* abort = Find("AbortButton");
    const auto shown = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(abort->isVisible() && abort->isEnabled()) && std::chrono::steady_clock::now() < shown)
        QTest::qWait(2);
    ASSERT_TRUE(abort->isVisible() && abort->isEnabled());
    QTest::mouseClick(abort, Qt::LeftButton);
    // Copied before the release, because the messages of the continuing run replace it.
    const std::string messageAfterClick = Text("MessageLabel");
    clock.Release();
    WaitForTheRun();
    EXPECT_EQ(end, RunEnd::Aborted);

    EXPECT_EQ(messageAfterClick, "Aborting");
    // The click came in the refresh after the first picture; the second
    // picture's outcome stands and the page is completed.
    EXPECT_EQ(state.PicturesDone, 2);
    EXPECT_TRUE(test::FileExists(run.pics + "/p1_tn.jpg"));
    EXPECT_FALSE(test::FileExists(run.pics + "/p2_tn.jpg"));
    EXPECT_TRUE(test::FileExists(run.pics + "/page00001.html"));
    EXPECT_EQ(Text("MessageLabel"), "Done, 1 new page(s) created.");
    // The request is cleared at the end; left standing, it would stop the next run as well.
    EXPECT_FALSE(state.AbortRequested);
    EXPECT_FALSE(form.RunUnderWay());

    // A second run picks up the rest.
    QTest::mouseClick(Find("ConvertButton"), Qt::LeftButton);
    WaitForTheRun();
    // Five pictures less the two already done leave 3, and the total counts just those. The gate
    // has disarmed itself, so this run is not held.
    EXPECT_EQ(state.PicturesDone, 3);
    EXPECT_TRUE(test::FileExists(run.pics + "/p4_tn.jpg"));
    EXPECT_EQ(Text("TotalPics"), "3");
}

TEST_F(MainFormTest, RunThatCannotStartLeavesTheWindowAtRest) {
    RunFiles run(dir, 1);
    PrepareRun(run.pics);
    // An empty number cannot be converted, so Begin fails before anything is started. The message
    // is there as soon as the click returns, and no waiting is needed.
    Edit("TextBoxHeight")->SetBytes("");
    QTest::mouseClick(Find("ConvertButton"), Qt::LeftButton);
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"ErrorBox: '' is not a valid integer value."});
    Edit("TextBoxHeight")->SetBytes("16");
    Edit("HeadFile")->SetBytes(dir / "nothing.html");
    QTest::mouseClick(Find("ConvertButton"), Qt::LeftButton);
    EXPECT_EQ(boxes.shown.back(), "Error: Header file not found.");
    EXPECT_FALSE(form.RunUnderWay());
    EXPECT_TRUE(Find("HeadFile")->isEnabled());
    // No thumbnail was made, so neither attempt got as far as the pictures.
    EXPECT_FALSE(test::FileExists(run.pics + "/p0_tn.jpg"));
}

// Begin without a header or footer file says under the box which file, or
// that none is set, and points at the Theme choice; the box's own text and
// what an unattended run tells stay as they were.
TEST_F(MainFormTest, AMissingHeaderOrFooterPointsAtTheThemeChoice) {
    RunFiles run(dir, 1);
    const std::string choose =
        "Choose a theme under Theme at the top of the window (modern or classic give both files), or a ";
    struct Case {
        std::string head, foot;
        std::string box, hint;
    };
    // In each case exactly one of the two files is missing, so the box and the hint can be tied to
    // it. A field left empty and a path that cannot be opened give the same box but different
    // hints.
    const Case cases[] = {
        {"", dir / "foot.html", "Error: Header file not found.",
         "No header file is set. " + choose + "header file of your own."},
        {dir / "gone.html", dir / "foot.html", "Error: Header file not found.",
         "The header file is \"" + dir / "gone.html" + "\", which cannot be opened. " + choose +
             "header file of your own."},
        {dir / "head.html", "", "Error: Footer file not found.",
         "No footer file is set. " + choose + "footer file of your own."},
    };
    for (const Case& c : cases) {
        PrepareRun(run.pics);
        Edit("HeadFile")->SetBytes(c.head);
        Edit("FootFile")->SetBytes(c.foot);
        // Both lists are emptied for each case, so the comparisons also prove that one box and one
        // hint came, and no more.
        boxes.shown.clear();
        boxes.hints.clear();
        QTest::mouseClick(Find("ConvertButton"), Qt::LeftButton);
        EXPECT_EQ(boxes.shown, std::vector<std::string>{c.box});
        EXPECT_EQ(boxes.hints, std::vector<std::string>{c.hint});
        EXPECT_FALSE(form.RunUnderWay());
    }
}

TEST_F(MainFormTest, CloseSavesAndASaveErrorKeepsTheWindowOpen) {
    // With an empty quality the settings cannot be gathered, so there is nothing valid to save.
    // The close is refused, the conversion is reported and no file is written.
    Edit("JQuality")->SetBytes("");
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"ErrorBox: '' is not a valid integer value."});
    EXPECT_FALSE(test::FileExists(dir / "vellumar.cfg"));

    Edit("JQuality")->SetBytes("90");
    // This switch lives in the options dialog, so finding it in the saved file shows that quitting
    // gathers the dialogs too.
    options->findChild<QCheckBox*>("ExtEnabled")->setChecked(true);
    QTest::mouseClick(Find("QuitButton"), Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    TGallerySettings saved;
    ASSERT_EQ(LoadConfig(dir / "vellumar.cfg", saved, boxes), ConfigLoad::Loaded);
    EXPECT_EQ(saved.JQuality, "90");
    EXPECT_TRUE(saved.ExtEnabled);
}

TEST_F(MainFormTest, DialogLoadAndSaveButtonsComeBackHere) {
    // The window must have filled in both callbacks when it was given the dialogs. The assertions
    // stop the test here, as calling an empty one would throw.
    ASSERT_TRUE(advanced->onLoadConfig);
    ASSERT_TRUE(advanced->onSaveConfig);
    // Saves 9, overwrites it with 3 and loads: the 9 can only have come back through the file.
    Edit("ThumbLine")->SetBytes("9");
    advanced->onSaveConfig(dir / "mine.cfg");
    Edit("ThumbLine")->SetBytes("3");
    advanced->onLoadConfig(dir / "mine.cfg");
    EXPECT_EQ(Edit("ThumbLine")->Bytes(), "9");
    Edit("ThumbLine")->SetBytes("");
    // Here the conversion error reaches the caller as an exception, unlike closing the window,
    // which shows it in a box.
    EXPECT_ANY_THROW(advanced->onSaveConfig(dir / "bad.cfg"));
}

TEST_F(MainFormTest, BarsKeepAnEmptyBarForAnEmptyRange) {
    form.SetBarMaximum(StatusBar::TotalBar, 0);
    form.SetBarPosition(StatusBar::TotalBar, 0);
    auto* bar = Find<QProgressBar>("TotalBar");
    EXPECT_LT(bar->minimum(), bar->maximum());  // 0..0 would be Qt's busy indicator
    EXPECT_EQ(bar->value(), 0);
    form.SetBarMaximum(StatusBar::TotalBar, 4);
    // QProgressBar ignores a value outside its range, so a plain 6 would leave the bar at 0. The
    // window has to cut it down to the maximum of 4 to show a full bar.
    form.SetBarPosition(StatusBar::TotalBar, 6);  // more done than counted
    EXPECT_EQ(bar->value(), 4);
}

}  // namespace
}  // namespace vellumar
