/*
 * Builds the main window and moves settings between its controls, the two option dialogs and
 * parts_->settings. GatherSettings pulls the controls of all three windows into that object and
 * ApplySettings pushes it back out; loading, saving, choosing a theme and starting a run are built
 * on this pair. ConvertButtonClick plans a run and hands it to runThread_, whose calls come back
 * to this thread as queued events. Closing is refused while RunUnderWay is true, and otherwise
 * saves to configPath_ first.
 */
#include "ui/main_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/file_system.h"
#include "config/config_file.h"
#include "config/first_start.h"
#include "config/theme.h"
#include "model/file_chooser.h"
#include "model/message_boxes.h"
#include "model/run_context.h"
#include "model/run_messages.h"
#include "model/run_state.h"
#include "model/run_status.h"
#include "model/settings.h"
#include "model/settings_place.h"
#include "model/version.h"
#include "ui/advanced_form.h"
#include "ui/option_form.h"
#include "ui/qt_field_edit.h"
#include "ui/qt_hint_delay.h"
#include "ui/setting_bindings.h"

namespace vellumar {

namespace {

constexpr int kClientWidth = 434;
constexpr int kClientHeight = 371;

constexpr const char* kFileFilter =
    "All Files|*.*|HTML, List and Text Files|*.html;*.htm;*.text;*.txt;*.list;*.lst";

// Converts by length, so a NUL byte inside the string does not cut it short, as it would in the
// overload for literals below.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
QString Q(const char* s) { return QString::fromUtf8(s); }

// Geometry of the window, in pixels of the client area.
namespace geo {
// The Theme row on top; everything under it is as it was, one row lower.
constexpr int ThemeRowY = 4, ThemeLabelW = 86, ThemeFieldX = 92, ThemeFieldW = 143, ThemeNoteX = 241;
// Added to each y below the theme row, so those rows move together and keep their distances.
constexpr int Down = 23;
constexpr int PathLabelX = 4, PathLabelW = 86;
// A path field ends at 92 + 319 = 411, and its browse button spans 413 to 432.
constexpr int PathFieldX = 92, PathFieldW = 319;  // the path fields' width is part of the design
constexpr int BrowseX = 413, BrowseW = 19;
// The four path rows lie at 27, 50, 73 and 96. The last ends at 117, two pixels above the combo
// captions at 119.
constexpr int PathRowY = 4 + Down, PathRowStep = 23, PathRowH = 21;
constexpr int NumLabelX = 4, NumLabelW = 92, NumFieldX = 98, NumFieldW = 36;
constexpr int NumRowY = 99 + Down, NumRowStep = 22, NumRowH = 20;
constexpr int RightX = 140, RightW = 290;
// Two combos and their gap, 143 + 4 + 143, fill the 290 pixels of the right column exactly.
constexpr int ComboW = 143, ComboGap = 4;
constexpr int ComboLabelY = 96 + Down, ComboY = 109 + Down, ComboH = 21;
// The group ends at 157 + 143 = 300, three pixels above the check boxes.
constexpr int StatusY = 134 + Down, StatusH = 143;
constexpr int ButtonY = 282 + Down, ButtonStep = 28, ButtonW = 63, ButtonH = 25;
// Four boxes from 303 in steps of 17 end at 371, the full client height, so a fifth row would need
// a taller window.
constexpr int CheckY = 280 + Down, CheckStep = 17, CheckH = 17;
constexpr int CheckCol1X = 140, CheckCol1W = 172, CheckCol2X = 314, CheckCol2W = 116;
}  // namespace geo

// The numeric fields from the top; each takes its limit, filter and lower
// bound from the setting of its name.
struct NumericSpec {
    const char* name;
    const char* label;
    const char* hint;
};

// The order here is the order on screen and also the tab order, since CreateControls binds the
// fields one after another.
constexpr NumericSpec kNumericSpecs[] = {
    {"ThumbWidth", "Thumb Width:", "Thumbnail width in pixels"},
    {"ThumbHeight", "Thumb Height:", "Thumbnail height in pixels"},
    {"TextBoxHeight", "Text Box Height:", "Height of filename text box"},
    {"TextFontSize", "Font Size:", "Size of Text Box font"},
    {"ThumbLine", "Thumbs per line:", "Thumbnails per line"},
    {"RowsPerPage", "Rows per page:", "Thumbnail rows per html page"},
    {"JQuality", "JPEG Quality:", "Internal encoder JPEG quality"},
};

// The texts that must fit their places, with the width each place has.
struct FitText {
    const char* text;
    int width;
};

// The largest pixel size of the application's font at which every caption
// fits its place; fonts differ between systems while the window does not.
int WindowFontPixelSize() {
    // Each width is what remains for the words: 20 pixels are taken off a check box, 26 off a
    // combo and 8 off a button for the parts drawn beside the text. Insert page number must
    // therefore fit 116 - 20 = 96. A new caption that is tight in its place belongs in this table,
    // or it may be cut off.
    static constexpr FitText kTexts[] = {
        {"Picture Directory:", geo::PathLabelW},
        {"Directory List:", geo::PathLabelW},
        {"Text Box Height:", geo::NumLabelW},
        {"Thumbs per line:", geo::NumLabelW},
        {"Include resolution in textbox", geo::CheckCol1W - 20},
        {"Overwrite existing thumbnails", geo::CheckCol1W - 20},
        {"Include file size in textbox", geo::CheckCol1W - 20},
        {"Insert page number", geo::CheckCol2W - 20},
        {"Move Broken Images", geo::CheckCol2W - 20},
        {"ExOptions", geo::ButtonW - 8},
        {"Average (integer)", geo::ComboW - 26},
    };
    QFont font = QApplication::font();
    // The first size at which all the texts fit is taken; when neither 11 nor 10 does, 9 is
    // returned without being measured.
    for (int px : {11, 10}) {
        font.setPixelSize(px);
        const QFontMetrics fm(font);
        bool fits = true;
        for (const FitText& t : kTexts) fits = fits && fm.horizontalAdvance(Q(t.text)) <= t.width;
        if (fits) return px;
    }
    return 9;
}

void SetHint(QWidget* widget, const char* hint) { widget->setToolTip(Q(hint)); }

// The status group's fixed captions are drawn in a fixed-pitch font so that
// their trailing blanks line them up.
QFont StatusFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(10);
    // The system's choice can be a font that does not declare itself fixed
    // pitch (and some are not quite); take a known one then.
    for (const char* family : {"", "DejaVu Sans Mono", "Liberation Mono", "Noto Mono", "Nimbus Mono PS"}) {
        // The empty name stands for the system's own choice, which is tried first. Each named
        // family starts from a fresh copy of it, so the size and style hint carry over.
        QFont candidate = font;
        if (*family != '\0') candidate.setFamilies({QString::fromLatin1(family)});
        // QFontInfo describes the font actually matched and not the one asked for, so a family
        // that is not installed is judged by its substitute.
        if (QFontInfo(candidate).fixedPitch()) return candidate;
    }
    return font;
}

QFrame* StatusLine(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedHeight(5);
    return line;
}

}  // namespace

std::string MainWindowCaption(int version) { return "HTML Vellumar v" + VersionText(version); }

// The boxes and the chooser are kept by reference and must outlive the window. The steps below
// depend on their order: the controls must exist before they can be put in tab order or given
// defaults.
TMainForm::TMainForm(MessageBoxes& boxes, FileChooser& files, std::string configPath, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      boxes_(boxes),
      files_(files),
      configPath_(std::move(configPath)),
      // The run's calls come to this window's thread, each after the ones
      // before it; with the window they are dropped.
      runThread_(std::make_unique<RunThread>([this](std::function<void()> call) {
          // Queued even if the call is made on the window's own thread, so it never runs in the
          // middle of the code that made it.
          QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
      })) {
    setObjectName("MainForm");
    setWindowTitle(Q(MainWindowCaption(kProgramVersion)));
    setFixedSize(kClientWidth, kClientHeight);
    QFont font = QApplication::font();
    font.setPixelSize(WindowFontPixelSize());
    setFont(font);
    // Hints stay up for 5000 ms in every window of the program.
    InstallHintDelay(5000);

    CreateControls();
    CreateStatusPanel();
    SetTabOrder();

    // The defaults of a fresh window; a configuration loaded at the first
    // showing replaces them.
    bindings_.ToControls(TGallerySettings{});
    browseFolder_.clear();
    // A box sends toggled only when its state changes. If the defaults leave UseDirList as it was
    // made, nothing has set the enabling and the colours yet, so it is done here once.
    UseDirListClick();
}

TMainForm::~TMainForm() = default;

// Makes the input controls and buttons and binds those that carry a single setting. The theme box
// stays out of bindings_, because a choice in it changes many settings at once: ThemeChosen and
// ShowTheme look after it, and LockInputs has to disable it by hand.
void TMainForm::CreateControls() {
    // The theme first: choosing one fills the header and footer files under
    // it, so a new user's first Begin makes a finished gallery.
    auto* themeLabel = new QLabel("Theme:", this);
    themeLabel->setObjectName("ThemeLabel");
    themeLabel->setGeometry(geo::PathLabelX, geo::ThemeRowY, geo::ThemeLabelW, geo::PathRowH);
    themeBox_ = new QComboBox(this);
    themeBox_->setObjectName("Theme");
    themeBox_->setGeometry(geo::ThemeFieldX, geo::ThemeRowY, geo::ThemeFieldW, geo::PathRowH);
    SetHint(themeBox_,
            "The gallery's look: sets the header and footer files, the link pages, the templates and the "
            "thumbnail settings of the theme (as vellumar-batch --theme does)");
    themeLabel->setBuddy(themeBox_);
    auto* themeNote = new QLabel("sets header, footer, templates", this);
    themeNote->setObjectName("ThemeNote");
    themeNote->setGeometry(geo::ThemeNoteX, geo::ThemeRowY, geo::BrowseX + geo::BrowseW - geo::ThemeNoteX,
                           geo::PathRowH);
    // activated is sent for a choice by the user, not when code refills the box or sets its index.
    // With currentIndexChanged, ShowTheme would lead back into ThemeChosen.
    connect(themeBox_, &QComboBox::activated, this, [this](int index) { ThemeChosen(index); });
    // Fills the box through ShowTheme, so it has to come after themeBox_ is made.
    SetThemeSearchPath(CurrentThemeSearchPath());

    struct PathRow {
        const char* name;
        const char* label;
        const char* browse;
        const char* hint;
        const char* enabler;  // the box that enables the row, if any
        bool enabledWhen;
    };
    const PathRow rows[] = {
        {"HeadFile", "Header File:", "BrowseHead",
         "Location of Header file (file attached to the start of all created page files)", nullptr, true},
        {"FootFile", "Footer File:", "BrowseFoot",
         "Location of Footer file (file attached to the end of all created page files)", nullptr, true},
        {"DirFile", "Directory List:", "BrowseDirList",
         "A file containing a list of directories to be processed all at once", "UseDirList", true},
        {"PicDir", "Picture Directory:", "BrowsePicDir",
         "The directory to be processed (if only one directory is processed at a time)", "UseDirList", false},
    };
    int y = geo::PathRowY;
    for (const PathRow& row : rows) {
        auto* label = new QLabel(Q(row.label), this);
        label->setObjectName(QString(row.name) + "Label");
        label->setGeometry(geo::PathLabelX, y, geo::PathLabelW, geo::PathRowH);
        FieldEdit* edit = SettingBindings::MakeField(row.name, this);
        edit->setObjectName(row.name);
        edit->setGeometry(geo::PathFieldX, y, geo::PathFieldW, geo::PathRowH);
        SetHint(edit, row.hint);
        label->setBuddy(edit);
        // Small square buttons that take no focus, so that using one never
        // counts as leaving a field.
        auto* button = new QToolButton(this);
        button->setObjectName(row.browse);
        button->setText("...");
        button->setFocusPolicy(Qt::NoFocus);
        button->setGeometry(geo::BrowseX, y, geo::BrowseW, geo::PathRowH);
        // A directory needs the folder chooser and a trailing separator; the other three rows name
        // a file.
        if (std::string_view(row.name) == "PicDir") {
            connect(button, &QToolButton::clicked, this, [this] { BrowsePicDirClick(); });
        } else {
            connect(button, &QToolButton::clicked, this, [this, edit] { BrowseFileClick(edit); });
        }
        // DirFile and PicDir name the same box with opposite values, so one of the two rows is
        // enabled at a time. The enabler is given by name because UseDirList is only made further
        // down; the rules are first applied at the end of the constructor.
        bindings_.Add({row.name, edit, label, button, row.enabler, row.enabledWhen});
        y += geo::PathRowStep;
    }
    // The casts rely on MakeField having made both controls as FieldEdit and on the loop above
    // having bound them.
    dirFile_ = static_cast<FieldEdit*>(bindings_.Control("DirFile"));
    picDir_ = static_cast<FieldEdit*>(bindings_.Control("PicDir"));

    y = geo::NumRowY;
    for (const NumericSpec& field : kNumericSpecs) {
        auto* label = new QLabel(Q(field.label), this);
        label->setObjectName(QString(field.name) + "Label");
        label->setGeometry(geo::NumLabelX, y, geo::NumLabelW, geo::NumRowH);
        FieldEdit* edit = SettingBindings::MakeField(field.name, this);
        edit->setObjectName(field.name);
        edit->setGeometry(geo::NumFieldX, y, geo::NumFieldW, geo::NumRowH);
        SetHint(edit, field.hint);
        label->setBuddy(edit);
        // Lets eventFilter see when the field loses the focus, which is the moment for clamping
        // it. The path fields get no filter.
        edit->installEventFilter(this);
        bindings_.Add({field.name, edit, label});
        y += geo::NumRowStep;
    }

    debugLabel_ = new QLabel("*Debug Mode*", this);
    debugLabel_->setObjectName("DebugLabel");
    debugLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // y has moved past the seventh row to 276, so the label sits at 278 and spans the label and
    // field columns, 130 pixels in all.
    debugLabel_->setGeometry(geo::NumLabelX, y + 2, geo::NumFieldX + geo::NumFieldW - geo::NumLabelX, 14);
    debugLabel_->hide();

    // items is declared auto so that lists of different lengths can be passed. It has to be a
    // range that survives being passed by value; a plain array would turn into a pointer without a
    // length.
    auto makeCombo = [this](const char* name, const char* label, int x, const char* hint, auto items) {
        auto* caption = new QLabel(Q(label), this);
        caption->setObjectName(QString(name) + "Label");
        caption->setGeometry(x, geo::ComboLabelY, geo::ComboW, 13);
        auto* combo = new QComboBox(this);
        combo->setObjectName(name);
        for (const char* item : items) combo->addItem(Q(item));
        combo->setGeometry(x, geo::ComboY, geo::ComboW, geo::ComboH);
        SetHint(combo, hint);
        caption->setBuddy(combo);
        bindings_.Add({name, combo, caption});
    };
    makeCombo("SQuality", "Scale Quality:", geo::RightX,
              "Use average for page setup and Good when you're satisfied with the page layout "
              "(float is slower but more accurate)",
              kSQualityItems);
    makeCombo("TextBoxCase", "Text Box Case:", geo::RightX + geo::ComboW + geo::ComboGap,
              "The case in which the filename will appear inside the text box on the HTML page",
              kTextBoxCaseItems);

    auto makeButton = [this](const char* name, const char* text, int x, int y) {
        auto* button = new QPushButton(Q(text), this);
        button->setObjectName(name);
        button->setGeometry(x, y, geo::ButtonW, geo::ButtonH);
        return button;
    };
    // 4 + 63 + 4 = 71, so the second button ends at 134, level with the right edge of the numeric
    // fields.
    const int x2 = geo::NumLabelX + geo::ButtonW + 4;
    convertButton_ = makeButton("ConvertButton", "Begin", geo::NumLabelX, geo::ButtonY);
    // Abort takes the very place of Begin. LockInputs and UnlockInputs swap the two, so only one
    // is shown at a time.
    abortButton_ = makeButton("AbortButton", "Abort", geo::NumLabelX, geo::ButtonY);
    advancedButton_ = makeButton("AdvancedButton", "Advanced", x2, geo::ButtonY);
    quitButton_ = makeButton("QuitButton", "Quit", geo::NumLabelX, geo::ButtonY + geo::ButtonStep);
    optionButton_ = makeButton("OptionButton", "ExOptions", x2, geo::ButtonY + geo::ButtonStep);
    abortButton_->setEnabled(false);
    abortButton_->hide();
    connect(convertButton_, &QPushButton::clicked, this, [this] { ConvertButtonClick(); });
    connect(abortButton_, &QPushButton::clicked, this, [this] { AbortButtonClick(); });
    // The hint says where the settings go: beside the executable, or the
    // per-user folder of an installed program.
    quitButton_->setToolTip(Q("Save the settings to " + configPath_ + " and quit"));
    // Goes through close so that closeEvent saves the settings, or refuses, just as it does for
    // the title bar's button.
    connect(quitButton_, &QPushButton::clicked, this, [this] { close(); });
    connect(advancedButton_, &QPushButton::clicked, this, [this] { AdvancedButtonClick(); });
    connect(optionButton_, &QPushButton::clicked, this, [this] { OptionButtonClick(); });

    struct CheckSpec {
        const char* name;
        const char* text;
        const char* hint;
    };
    const CheckSpec checks[] = {
        {"IncludeRes", "Include resolution in textbox",
         "Include picture resolution in text box (only for internal conversion)"},
        {"IncludeSize", "Include file size in textbox", "Include picture size (in kb) into the text box"},
        {"PJPEG", "Progressive JPEG encoding", "Use multipass progressive JPEG encoding for thumbnails"},
        {"OWriteExisting", "Overwrite existing thumbnails", "Recreate existing thumbnails."},
        {"InsertPage", "Insert page number",
         "Insert Page number automatically into header (see documentation)"},
        {"UseDirList", "Use directory list",
         "Convert a list of directories at one go (rather than one by one)"},
        {"MoveBroken", "Move Broken Images",
         "Move corrupted or broken image files into the \"broken\" directory."},
        {"LinkToHTML", "Link to HTML file", "Link to an HTML file (see advanced)."},
    };
    for (size_t i = 0; i < std::size(checks); ++i) {
        auto* box = new QCheckBox(Q(checks[i].text), this);
        box->setObjectName(checks[i].name);
        SetHint(box, checks[i].hint);
        // The first four go left and the rest right: UseDirList, at index 5, gets row 5 % 4 = 1
        // and so y = 303 + 17 = 320. A ninth entry would land on top of InsertPage.
        const bool first = i < 4;
        box->setGeometry(first ? geo::CheckCol1X : geo::CheckCol2X,
                         geo::CheckY + static_cast<int>(i % 4) * geo::CheckStep,
                         first ? geo::CheckCol1W : geo::CheckCol2W, geo::CheckH);
        bindings_.Add({checks[i].name, box});
    }
    useDirList_ = static_cast<QCheckBox*>(bindings_.Control("UseDirList"));
    // toggled covers a click as well as a state set by code, so a loaded configuration that flips
    // the box also updates the two path rows.
    connect(useDirList_, &QCheckBox::toggled, this, [this] { UseDirListClick(); });
}

// Builds the status group as a grid of four columns and stores each value label in statusFields_,
// where SetField finds it. SetField, SetMessage and the bar methods can be used only once this has
// run.
void TMainForm::CreateStatusPanel() {
    auto* group = new QGroupBox(" Status ", this);
    group->setObjectName("StatusGroup");
    group->setFont(StatusFont());
    group->setGeometry(geo::RightX, geo::StatusY, geo::RightW, geo::StatusH);

    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(6, 2, 6, 4);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(0);

    // Values never move the columns: a long text is cut at its field's end.
    auto makeValue = [group](const char* name, const char* initial) {
        auto* value = new QLabel(Q(initial), group);
        value->setObjectName(name);
        value->setTextFormat(Qt::PlainText);
        value->setFixedHeight(12);
        // Ignored keeps the text's own width out of the layout; otherwise a long file path would
        // push the right-hand column aside.
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        return value;
    };
    auto caption = [group](const char* text) {
        auto* label = new QLabel(Q(text), group);
        label->setTextFormat(Qt::PlainText);
        label->setFixedHeight(12);
        return label;
    };

    struct Row {
        StatusField field;
        const char* name;
        const char* caption;
        const char* initial;
    };
    // Full-width rows first, then the two columns side by side.
    const Row wide[] = {
        {StatusField::CurDirDisp, "CurDirDisp", "Current dir :", "None"},
        {StatusField::WorkPicDisplay, "WorkPicDisplay", "Work Pic    :", "None"},
    };
    const Row left[] = {
        {StatusField::PageCountDisplay, "PageCountDisplay", "Page        :", "0"},
        {StatusField::TotalPics, "TotalPics", "Total Pics  :", "0"},
        {StatusField::BreakCountDisplay, "BreakCountDisplay", "Bad Pics    :", "0"},
        {StatusField::SectionDisplay, "SectionDisplay", "Section     :", "0"},
    };
    const Row right[] = {
        {StatusField::TimeDisplay, "TimeDisplay", "Time      :", "00:00.00"},
        {StatusField::RemainDisplay, "RemainDisplay", "Remaining :", "00:00.00"},
        {StatusField::PicCountDisplay, "PicCountDisplay", "Pic Count :", "0"},
        {StatusField::SpeedDisplay, "SpeedDisplay", "Speed     :", "0.0 ppm"},
    };
    // Columns: 0 caption, 1 value, 2 caption, 3 value.
    int r = 0;
    for (const Row& row : wide) {
        grid->addWidget(caption(row.caption), r, 0);
        QLabel* value = makeValue(row.name, row.initial);
        grid->addWidget(value, r, 1, 1, 3);
        // FieldLabel returns a reference to the slot, so this assignment is what registers the
        // label. A StatusField missing from the tables above would leave SetField without a label
        // to write to.
        FieldLabel(row.field) = value;
        ++r;
    }
    grid->addWidget(StatusLine(group), r++, 0, 1, 4);
    // Puts left[i] and right[i] on one grid row, so both tables need four entries. After two wide
    // rows and a line, these are rows 3 to 6.
    for (int i = 0; i < 4; ++i, ++r) {
        grid->addWidget(caption(left[i].caption), r, 0);
        QLabel* l = makeValue(left[i].name, left[i].initial);
        grid->addWidget(l, r, 1);
        FieldLabel(left[i].field) = l;
        grid->addWidget(caption(right[i].caption), r, 2);
        QLabel* v = makeValue(right[i].name, right[i].initial);
        grid->addWidget(v, r, 3);
        FieldLabel(right[i].field) = v;
    }
    grid->addWidget(StatusLine(group), r++, 0, 1, 4);
    auto makeBar = [group](const char* name) {
        auto* bar = new QProgressBar(group);
        bar->setObjectName(name);
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        bar->setFixedHeight(10);
        return bar;
    };
    progressBar_ = makeBar("ProgressBar");
    totalBar_ = makeBar("TotalBar");
    grid->addWidget(caption("Section"), r, 0);
    grid->addWidget(progressBar_, r++, 1, 1, 3);
    grid->addWidget(caption("Total"), r, 0);
    grid->addWidget(totalBar_, r++, 1, 1, 3);
    grid->addWidget(StatusLine(group), r++, 0, 1, 4);
    grid->addWidget(caption("Message:"), r, 0);
    messageLabel_ = makeValue("MessageLabel", "Welcome to Vellumar.");
    grid->addWidget(messageLabel_, r++, 1, 1, 3);
    // The right-hand values take an elapsed time of 100 hours or a speed of
    // "99999.9 ppm"; the left-hand ones get the rest.
    const QFontMetrics fm(group->font());
    // "99999.9 ppm" has eleven characters, hence eleven zeros measured in the group's own font.
    // The spare width then goes to column 1, the only one given a stretch.
    grid->setColumnMinimumWidth(3, fm.horizontalAdvance(QString(11, '0')));
    grid->setColumnStretch(1, 1);
}

// Follows the order in which CreateControls bound the controls and ends with the five buttons, so
// it must run after that method.
void TMainForm::SetTabOrder() {
    std::vector<QWidget*> order = bindings_.Controls();
    order.insert(order.end(), {convertButton_, abortButton_, advancedButton_, quitButton_, optionButton_});
    // Written as i + 1 < size() because size() - 1 would wrap round on an empty list.
    for (size_t i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
}

// Either pointer may be null: its button then does nothing, and GatherSettings and ApplySettings
// pass over it. The callbacks capture this, so the dialog must not call them once the window is
// gone.
void TMainForm::SetDialogs(TAdvancedForm* advanced, TOptionForm* options) {
    advanced_ = advanced;
    options_ = options;
    if (advanced_ != nullptr) {
        advanced_->onLoadConfig = [this](const std::string& path) { LoadConfiguration(path); };
        advanced_->onSaveConfig = [this](const std::string& path) { SaveConfiguration(path); };
    }
}

// The theme is not read from its box here: the box is unbound, and ThemeChosen has already put the
// user's choice into the settings.
void TMainForm::GatherMainSettings(TGallerySettings& s) const { bindings_.FromControls(s); }

// setChecked runs a box's reaction only when its state changes, as a click would.
void TMainForm::ApplyMainSettings(const TGallerySettings& s) {
    bindings_.ToControls(s);
    // The theme box stands outside bindings_, so it has to be set separately.
    ShowTheme(s.Theme);
}

void TMainForm::SetThemeSearchPath(std::vector<std::string> searchPath) {
    themePath_ = std::move(searchPath);
    themes_ = ListThemes(themePath_);
    // The refilled box selects the theme of the settings again; without parts_ the name is empty
    // and "(none)" is shown.
    ShowTheme(parts_ != nullptr ? parts_->settings.Theme : std::string());
}

const std::vector<ThemeChoice>& TMainForm::Themes() const { return themes_; }

// The items: "(none)", every theme found, and a theme the settings name that
// is not among them (a folder of the user's own, or one since removed).
void TMainForm::ShowTheme(const std::string& theme) {
    // Starting from an empty box also drops the extra item a former call may have added, so themes
    // outside the list do not pile up.
    themeBox_->clear();
    themeBox_->addItem("(none)", QString());
    int current = 0;
    for (const ThemeChoice& t : themes_) {
        themeBox_->addItem(Q(t.name), Q(t.name));
        // The settings may hold a theme by its name or by its directory, and either selects the
        // item.
        if (t.name == theme || t.dir == theme) current = themeBox_->count() - 1;
    }
    // Index 0 is "(none)", so 0 at this point still means that no listed theme matched.
    if (current == 0 && !theme.empty()) {
        themeBox_->addItem(Q(theme), Q(theme));
        current = themeBox_->count() - 1;
    }
    themeBox_->setCurrentIndex(current);
}

void TMainForm::ThemeChosen(int index) {
    if (parts_ == nullptr) return;
    // What the user has typed has to be gathered first. ApplySettings at the end writes the
    // settings over all the bound controls and would otherwise wipe it out.
    GatherSettings();
    const std::string theme = themeBox_->itemData(index).toString().toStdString();
    if (theme.empty()) {
        // No theme: the files and templates stay as they are, the user's own.
        parts_->settings.Theme.clear();
    } else {
        try {
            ApplyNamedTheme(theme, themePath_, parts_->settings);
        } catch (const VellumarError& e) {
            // After a failure ApplySettings still runs, and through ShowTheme the box returns to
            // whatever theme the settings hold, not the one just picked.
            boxes_.ErrorBox(e.what());
        }
    }
    ApplySettings();
}

// Edits live only in the controls until this is called, so a method that passes parts_->settings
// on as what the user sees has to call it first. A dialog that has not been set is passed over.
void TMainForm::GatherSettings() {
    if (parts_ == nullptr) return;
    GatherMainSettings(parts_->settings);
    if (advanced_ != nullptr) advanced_->GatherSettings(parts_->settings);
    if (options_ != nullptr) options_->GatherSettings(parts_->settings);
}

// The reverse of GatherSettings. It overwrites what the controls hold, so anything typed since the
// last gathering is lost.
void TMainForm::ApplySettings() {
    if (parts_ == nullptr) return;
    ApplyMainSettings(parts_->settings);
    if (advanced_ != nullptr) advanced_->ApplySettings(parts_->settings);
    if (options_ != nullptr) options_->ApplySettings(parts_->settings);
}

void TMainForm::LoadConfiguration(const std::string& path) {
    if (parts_ == nullptr) return;
    GatherSettings();
    // LoadConfig is given the values now on screen, and unless it reports Loaded the controls are
    // left as they are. A VellumarError passes through to the Load Config button, which shows it.
    if (LoadConfig(path, parts_->settings, boxes_) != ConfigLoad::Loaded) return;
    ApplySettings();
    // The next browse for a picture directory starts from the one just loaded.
    browseFolder_ = FolderChooserStart(parts_->settings.PicDir);
}

// Replaces the settings as a whole without gathering first, so whatever the controls hold is
// overwritten on purpose of the call.
void TMainForm::StartFrom(const TGallerySettings& settings) {
    if (parts_ == nullptr) return;
    parts_->settings = settings;
    ApplySettings();
    browseFolder_ = FolderChooserStart(parts_->settings.PicDir);
}

// Returns false without parts_, and otherwise what SaveConfig reports. A VellumarError is left to
// the callers: closeEvent and the Save Config button each catch it.
bool TMainForm::SaveConfiguration(const std::string& path) {
    if (parts_ == nullptr) return false;
    GatherSettings();
    return SaveConfig(path, parts_->settings);
}

void TMainForm::ShowDebugLabel(bool visible) { debugLabel_->setVisible(visible); }

// Begin stays hidden from LockInputs to UnlockInputs, so a run still counts as under way while the
// inputs are locked, even if the thread is not running. isHidden reports only an explicit hide;
// isVisible would also be false whenever the window itself is not shown.
bool TMainForm::RunUnderWay() const { return runThread_->Running() || convertButton_->isHidden(); }

void TMainForm::UseDirListClick() {
    const bool on = useDirList_->isChecked();
    bindings_.ApplyEnablingRules();
    // The field not in use takes the button face's colour, the one in use the
    // colour of an ordinary text field.
    const QPalette base = QApplication::palette(picDir_);
    // base is the application's palette for such a field and not picDir_'s own, which an earlier
    // call may have recoloured; the ordinary colour could not be recovered from that.
    auto paint = [&base](QWidget* field, bool inUse) {
        QPalette p = field->palette();
        // setColor without a group sets the colour for the active, inactive and disabled states
        // alike, so a disabled row shows it too.
        p.setColor(QPalette::Base, inUse ? base.color(QPalette::Active, QPalette::Base)
                                         : base.color(QPalette::Active, QPalette::Button));
        field->setPalette(p);
    };
    paint(picDir_, !on);
    paint(dirFile_, on);
}

void TMainForm::BrowseFileClick(FieldEdit* target) {
    FileDialogOptions options;
    options.filter = kFileFilter;
    options.selectedFilter = 1;
    if (const auto chosen = files_.OpenFile(options)) target->SetBytes(*chosen);
}

void TMainForm::BrowsePicDirClick() {
    // The remembered folder may have been removed in the meantime; the chooser then gets an empty
    // start.
    const std::string start = IsDirectory(browseFolder_) ? browseFolder_ : std::string();
    const auto chosen = files_.ChooseFolder(start);
    if (!chosen) return;
    browseFolder_ = *chosen;
    // The file-system root already ends with its separator.
    const bool ended = !chosen->empty() && chosen->back() == '/';
    // The field gets a trailing separator while browseFolder_ keeps the path as chosen: /home/pics
    // becomes /home/pics/ and / stays as it is.
    picDir_->SetBytes(ended ? *chosen : *chosen + "/");
}

void TMainForm::AdvancedButtonClick() {
    // exec returns when the dialog is closed. The edits stay in its controls and reach
    // parts_->settings at the next GatherSettings.
    if (advanced_ != nullptr) advanced_->exec();
}

void TMainForm::OptionButtonClick() {
    if (options_ != nullptr) options_->exec();
}

namespace {

// The boxes of a run's start, with a hint under "Header file not found." and
// "Footer file not found.": which file, or that none is set, and the Theme
// choice that gives both.
class FramingHintBoxes : public MessageBoxes {
  public:
    // Holds references only, so it must not outlive the boxes or the settings. ConvertButtonClick
    // keeps it as a local for the planning of one run.
    FramingHintBoxes(MessageBoxes& boxes, const TGallerySettings& settings)
        : boxes_(boxes), settings_(settings) {}
    void Warning(const std::string& text) override { boxes_.Warning(text); }
    void Error(const std::string& text) override {
        // The whole text has to match, so a message worded differently by its sender falls through
        // to the plain error without a hint.
        if (text == "Header file not found." || text == "Footer file not found.")
            boxes_.ErrorWithHint(text, FramingFileHint(settings_));
        else
            boxes_.Error(text);
    }
    void ErrorWithHint(const std::string& text, const std::string& hint) override {
        boxes_.ErrorWithHint(text, hint);
    }
    bool Confirm(const std::string& text) override { return boxes_.Confirm(text); }
    void ErrorBox(const std::string& message) override { boxes_.ErrorBox(message); }

  private:
    MessageBoxes& boxes_;
    const TGallerySettings& settings_;
};

}  // namespace

// Gathers the settings, plans the run and starts it. NotStarted covers missing parts_, a run
// already under way and a plan that was not made. Completed on return says only that the run was
// handed to runThread_; how it ended is passed to onRunEnded.
RunEnd TMainForm::ConvertButtonClick() {
    if (parts_ == nullptr || RunUnderWay()) return RunEnd::NotStarted;
    GatherSettings();
    FramingHintBoxes startBoxes(parts_->boxes, parts_->settings);
    std::optional<RunPlan> plan = PlanRun(parts_->settings, parts_->options, *this, startBoxes);
    if (!plan) return RunEnd::NotStarted;
    runThread_->Start(std::move(*plan), *parts_, *this, *this, [this](RunEnd end) {
        // onRunEnded is looked up when the run ends, so it may be set or replaced while the run
        // goes on.
        if (onRunEnded) onRunEnded(end);
    });
    return RunEnd::Completed;
}

void TMainForm::AbortButtonClick() {
    if (!runThread_->Running()) return;
    // This is only a request, and the inputs stay locked until UnlockInputs is called. The message
    // tells the user meanwhile that the click was taken.
    runThread_->RequestStop();
    ShowMessage(*this, {RunMessageKind::Aborting, 0, {}});
}

// Returns the slot itself, so that CreateStatusPanel can fill it and SetField can use it. The
// enumerator's value is the index, so statusFields_ needs a place for each one.
QLabel*& TMainForm::FieldLabel(StatusField field) { return statusFields_[static_cast<size_t>(field)]; }

QProgressBar* TMainForm::Bar(StatusBar bar) const {
    return bar == StatusBar::ProgressBar ? progressBar_ : totalBar_;
}

void TMainForm::SetField(StatusField field, const std::string& text) { FieldLabel(field)->setText(Q(text)); }

// A count of 0 becomes a maximum of 1, and at position 0 the bar then stays empty.
void TMainForm::SetBarMaximum(StatusBar bar, int maximum) {
    // A range of 0..0 would make Qt draw a busy bar; an empty bar is meant.
    Bar(bar)->setMaximum(std::max(maximum, 1));
}

// Set the maximum for a new count first: while it is still the initial 100, a position of 150
// would be held at 100.
void TMainForm::SetBarPosition(StatusBar bar, int position) {
    QProgressBar* b = Bar(bar);
    // Qt ignores a value outside the range; the bar shows it as full or empty.
    b->setValue(std::clamp(position, b->minimum(), b->maximum()));
}

void TMainForm::SetMessage(const std::string& text) { messageLabel_->setText(Q(text)); }

// Handles the events now waiting, clicks and queued calls included, so other handlers of this
// window may run before it returns.
void TMainForm::ProcessMessages() { QCoreApplication::processEvents(); }

void TMainForm::ShowSettingsText(const TGallerySettings& s) { bindings_.TextsToControls(s); }

// Swaps Begin for Abort and disables the inputs. Hiding Begin is more than looks, since
// RunUnderWay reads it: without it, closeEvent and ConvertButtonClick would have only the thread's
// state to go by.
void TMainForm::LockInputs() {
    convertButton_->setEnabled(false);
    convertButton_->hide();
    abortButton_->setEnabled(true);
    abortButton_->show();
    // These four are not in bindings_, so Lock does not reach them. The list's type is spelled out
    // because its pointers are of different types and it could not be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{quitButton_, optionButton_, advancedButton_, themeBox_})
        w->setEnabled(false);
    bindings_.Lock();
}

// Undoes LockInputs and empties the total bar. Once Begin is shown again, only a thread that is
// still running keeps RunUnderWay true.
void TMainForm::UnlockInputs() {
    SetBarPosition(StatusBar::TotalBar, 0);
    quitButton_->setEnabled(true);
    convertButton_->setEnabled(true);
    convertButton_->show();
    abortButton_->setEnabled(false);
    abortButton_->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{optionButton_, advancedButton_, themeBox_})
        w->setEnabled(true);
    // The directory list's row and the picture directory's as the switch says.
    bindings_.Unlock();
}

// Passes through closeEvent like any other close, so it saves first and is refused while
// RunUnderWay is true.
void TMainForm::CloseMainWindow() { close(); }

bool TMainForm::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate && !activated_) {
        // Set before the callback: if that opens a box, closing the box activates the window
        // again, and the callback must not run a second time.
        activated_ = true;
        if (onFirstActivation) onFirstActivation();
    }
    return QWidget::event(e);
}

void TMainForm::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // A spontaneous event comes from the window system, as when a minimized window is restored.
    // Such events and later showings neither move the window nor call onFirstShow.
    if (shown_ || e->spontaneous()) return;
    shown_ = true;
    // With a free area of 1920 by 1080 at the origin, the centres are (959, 539) and (216, 185),
    // which puts the window at (743, 354).
    if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    if (onFirstShow) onFirstShow();
}

// Refuses during a run, and otherwise saves before accepting. The folder to create is the path up
// to and including its last slash: /home/me/v.cfg gives /home/me/, and a path without a slash
// gives an empty string, as npos + 1 is 0.
void TMainForm::closeEvent(QCloseEvent* e) {
    if (RunUnderWay()) {
        e->ignore();
        return;
    }
    // The per-user folder of an installed program is made by its first save;
    // if that fails, the save below fails in silence as any other would.
    CreateSettingsDirectory(configPath_.substr(0, configPath_.rfind('/') + 1));
    try {
        SaveConfiguration(configPath_);
    } catch (const VellumarError& error) {
        boxes_.ErrorBox(error.what());
        // The window stays open when the save throws, so the settings on screen are not lost and
        // closing can be tried again.
        e->ignore();
        return;
    }
    e->accept();
    // Sent only for an accepted close; neither a refusal during a run nor a VellumarError gets
    // this far.
    emit closed();
}

// Installed on the numeric fields by CreateControls. The browse buttons take no focus, so using
// one does not clamp the field being edited.
bool TMainForm::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::FocusOut) {
        // Leaving a field for another control of the window clamps it; the
        // window losing focus (a message box, another program) does not.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            if (bindings_.IsClamped(watched)) bindings_.ClampField(watched, boxes_);
        }
    }
    // The event is passed on after clamping, so the field still handles its loss of focus itself.
    return QWidget::eventFilter(watched, e);
}

}  // namespace vellumar
