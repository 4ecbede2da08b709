/*
 * Lays out a fixed-size options dialog, mostly from a table of fields, and keeps its controls in
 * step with a TGallerySettings through bindings_. The constructor makes the controls, binds those
 * that carry a setting, links them into the tab order and then fills them with defaults. From
 * there ApplySettings writes settings into the controls and GatherSettings reads them back; the
 * dialog holds no settings object of its own. Loading and saving go out through onLoadConfig and
 * onSaveConfig, while files_ asks for paths and boxes_ reports failures.
 */
#include "ui/advanced_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <array>

#include "base/errors.h"
#include "base/file_system.h"
#include "model/file_chooser.h"
#include "model/message_boxes.h"
#include "model/settings_place.h"
#include "ui/adv_help_form.h"
#include "ui/qt_field_edit.h"
#include "ui/qt_fit_text.h"
#include "ui/setting_bindings.h"

namespace vellumar {

namespace {

constexpr int kClientWidth = 434;
constexpr int kClientHeight = 493;
constexpr int kMargin = 8;
constexpr int kColumnGap = 6;
constexpr int kLabelHeight = 14;
constexpr int kEditHeight = 20;
constexpr int kBrowseSize = 20;
constexpr int kRowPitch = kLabelHeight + kEditHeight + 2;  // label above its field
constexpr int kFullWidth = kClientWidth - 2 * kMargin;
// The left column is a little wider: it carries the longest label.
constexpr int kLeftWidth = 214;
// The left column spans 8 to 222, so the right one starts at 228 and is 434 - 8 - 228 = 198 wide.
constexpr int kRightColumn = kMargin + kLeftWidth + kColumnGap;
constexpr int kRightWidth = kClientWidth - kMargin - kRightColumn;
// Two file fields share the right column, each with its browse button one pixel to the right: (198
// - 6) / 2 - 20 - 1 = 75. The footer's button then ends at 330 + 75 + 1 + 20 = 426, which is the
// right margin.
constexpr int kFileWidth = (kRightWidth - kColumnGap) / 2 - kBrowseSize - 1;
constexpr int kDigitsWidth = 40;
constexpr int kColumnsTop = 4 + 4 * kRowPitch;

constexpr const char* kOpenHtmlFilter =
    "All Files|*.*|HTML, List and Text Files|*.html;*.htm;*.text;*.txt;*.list;*.lst";

// Each field takes its setting, limit and filter from the setting of its name.
struct FieldSpec {
    const char* name;
    const char* label;
    bool hinted;
    int x, y, width;  // of the field; its label sits right above it
};

// The y of a field, not of its label: Row(1) is 4 + 36 + 14 = 54. ColumnRow(0) is 148 + 14 = 162,
// as kColumnsTop lies below the four full-width rows.
constexpr int Row(int i) { return 4 + i * kRowPitch + kLabelHeight; }
constexpr int ColumnRow(int i) { return kColumnsTop + i * kRowPitch + kLabelHeight; }

// The sixteen fields in tab order.
const std::array<FieldSpec, 16> kFields = {{
    {"PictureEdit", "Picture Box:", true, kMargin, Row(0), kFullWidth},
    {"TextBoxEdit", "Text Box:", true, kMargin, Row(1), kFullWidth},
    {"PicEmptyEdit", "Empty Picture Box:", true, kMargin, Row(2), kFullWidth},
    {"TextEmptyEdit", "Empty Text Box:", true, kMargin, Row(3), kFullWidth},
    {"PicRezEdit", "Picture Resolution Block:", true, kMargin, ColumnRow(0), kLeftWidth},
    {"PicSizeEdit", "Picture Size Block:", true, kMargin, ColumnRow(1), kLeftWidth},
    {"BlockStart", "Picture Line Block Start:", true, kMargin, ColumnRow(2), kLeftWidth},
    {"BlockSep", "Picture Box -> Text Box blocks separator:", true, kMargin, ColumnRow(3), kLeftWidth},
    {"BlockEnd", "Picture Line Block End:", true, kMargin, ColumnRow(4), kLeftWidth},
    {"HTMLImageLinkEdit", "HTML File Image Link:", true, kRightColumn, ColumnRow(0), kRightWidth},
    {"HTMLBaseName", "Page HTML Base file name:", false, kRightColumn, ColumnRow(1), kRightWidth},
    {"HTMLDigits", "Page HTML file minimum digits:", false, kRightColumn, ColumnRow(2), kDigitsWidth},
    {"ThumbDir", "Thumbnail sub-directory name:", false, kRightColumn, ColumnRow(3), kRightWidth},
    {"HTMLFileHeader", "HTML File Header:", true, kRightColumn, ColumnRow(4), kFileWidth},
    {"HTMLFileFooter", "HTML File Footer:", true, kRightColumn + kFileWidth + 1 + kBrowseSize + kColumnGap,
     ColumnRow(4), kFileWidth},
    // What pictures say about themselves: below the two columns, with the order beside it.
    {"DateFormat", "Date format of <DateTaken>:", true, kMargin, ColumnRow(5), kLeftWidth},
}};

// The order of new pictures and the place they were taken, after the fields.
constexpr int kSortWidth = 118;
constexpr int kCheckHeight = 20;
// Each block is placed from the one above it: 342 + 20 + 4 = 366 here, then 388 for kRecursiveTop
// and 426 for kSiteTop. The site field ends at 446 and the buttons start at 460, so another row
// needs a larger kClientHeight.
constexpr int kGpsTop = ColumnRow(5) + kEditHeight + 4;
// Whether the run takes the picture directories' sub-directories as albums, below.
constexpr int kRecursiveTop = kGpsTop + kCheckHeight + 2;
// Where the galleries go, below.
constexpr int kSiteTop = kRecursiveTop + kCheckHeight + 4 + kLabelHeight;

// Default restores these, in this order; the link-page files keep their text.
constexpr std::array<const char*, 17> kDefaultOrder = {
    "PictureEdit", "PicRezEdit", "PicEmptyEdit", "TextEmptyEdit",     "PicSizeEdit",  "TextBoxEdit",
    "BlockStart",  "BlockSep",   "BlockEnd",     "HTMLImageLinkEdit", "HTMLBaseName", "HTMLDigits",
    "ThumbDir",    "DateFormat", "SortOrder",    "SortReverse",       "ShowGps"};

// A label may run over its field's browse button, not into the next column.
int LabelWidth(const FieldSpec& info) {
    // The width itself tells the kind of field: 75 marks a file field, whose label gets 75 + 1 +
    // 20 = 96, and 40 marks the digits field, whose label gets the whole 198. Another field given
    // one of these widths would be treated the same way.
    const bool file = info.width == kFileWidth;
    return file ? info.width + 1 + kBrowseSize : info.width == kDigitsWidth ? kRightWidth : info.width;
}

// The brackets make blanks at either end of the text visible, and an empty text shows as [].
void SetHint(FieldEdit* field) { field->setToolTip(PlainToolTip("[" + field->text() + "]")); }

}  // namespace

// The window hints ask for a title bar without a close button. The boxes and the chooser are kept
// by reference, so both must outlive the dialog.
TAdvancedForm::TAdvancedForm(MessageBoxes& boxes, FileChooser& files, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      boxes_(boxes),
      files_(files),
      configDir_(ExecutableDir()) {
    setObjectName("AdvancedForm");
    setWindowTitle("Advanced HTML Options");
    setModal(true);
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);
    setFixedSize(kClientWidth, kClientHeight);

    // One label size for all, the largest at which the longest label fits its column.
    int labelPixels = small.pixelSize();
    // Each label is measured from the same 11-pixel font and the smallest result wins: if one
    // label needed 9 pixels, all would get 9.
    for (const FieldSpec& info : kFields) {
        labelPixels = std::min(labelPixels, FittingPixelSize(small, {info.label}, LabelWidth(info), 8));
    }
    QFont labelFont = small;
    labelFont.setPixelSize(labelPixels);

    QWidget* previous = nullptr;
    // Links a control to the one chained before it, so the tab order is simply the order of these
    // calls. A new control has to be chained at the point where Tab should reach it.
    auto chain = [&previous, this](QWidget* w) {
        if (previous != nullptr) setTabOrder(previous, w);
        previous = w;
    };
    for (const FieldSpec& info : kFields) {
        auto* label = new QLabel(info.label, this);
        label->setObjectName(QString(info.name) + "Label");
        label->setFont(labelFont);
        label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        label->setGeometry(info.x, info.y - kLabelHeight - 1, LabelWidth(info), kLabelHeight);

        FieldEdit* field = SettingBindings::MakeField(info.name, this);
        field->setObjectName(info.name);
        field->setGeometry(info.x, info.y, info.width, kEditHeight);
        label->setBuddy(field);
        if (info.hinted) {
            field->setToolTipDuration(5000);
            // textChanged is also sent for text set by code, so ApplySettings and Default refresh
            // the hint just as typing does.
            connect(field, &QLineEdit::textChanged, field, [field] { SetHint(field); });
        }
        // The setting's name is also the control's object name, so ToControl and Field both find
        // the control by the same string.
        bindings_.Add({info.name, field, label});
        chain(field);

        // Compared as string_view, because comparing the bare pointers would compare addresses and
        // not characters.
        const bool header = std::string_view(info.name) == "HTMLFileHeader";
        if (header || std::string_view(info.name) == "HTMLFileFooter") {
            auto* browse = new QToolButton(this);
            browse->setObjectName(header ? "BrowseHeaderFile" : "BrowseFooterFile");
            browse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
            browse->setAccessibleName(header ? "Browse for the HTML file header"
                                             : "Browse for the HTML file footer");
            browse->setGeometry(info.x + info.width + 1, info.y, kBrowseSize, kEditHeight);
            connect(browse, &QToolButton::clicked, this, [this, field] { BrowseFileClick(field); });
            chain(browse);
        }
    }

    auto* sortLabel = new QLabel("Order of new pictures:", this);
    sortLabel->setObjectName("SortOrderLabel");
    sortLabel->setFont(labelFont);
    sortLabel->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    sortLabel->setGeometry(kRightColumn, ColumnRow(5) - kLabelHeight - 1, kRightWidth, kLabelHeight);
    auto* sort = new QComboBox(this);
    sort->setObjectName("SortOrder");
    for (const char* item : kSortOrderItems) sort->addItem(item);
    sort->setGeometry(kRightColumn, ColumnRow(5), kSortWidth, kEditHeight);
    sortLabel->setBuddy(sort);
    bindings_.Add({"SortOrder", sort, sortLabel});
    chain(sort);
    auto* reverse = new QCheckBox("Reversed", this);
    reverse->setObjectName("SortReverse");
    // Takes what the combo leaves of the row: 198 - 118 - 6 = 74 pixels from x = 352.
    reverse->setGeometry(kRightColumn + kSortWidth + kColumnGap, ColumnRow(5),
                         kRightWidth - kSortWidth - kColumnGap, kEditHeight);
    bindings_.Add({"SortReverse", reverse});
    chain(reverse);
    auto* gps = new QCheckBox("Show where pictures were taken (<GPS>, <GPSLink>)", this);
    gps->setObjectName("ShowGps");
    gps->setGeometry(kMargin, kGpsTop, kFullWidth, kCheckHeight);
    bindings_.Add({"ShowGps", gps});
    chain(gps);
    auto* recursive = new QCheckBox("Sub-directories are albums, with album indexes (index.html)", this);
    recursive->setObjectName("Recursive");
    recursive->setToolTip(
        "Page every directory under the picture directories too, and give every directory that holds "
        "albums an album index");
    recursive->setGeometry(kMargin, kRecursiveTop, kFullWidth, kCheckHeight);
    bindings_.Add({"Recursive", recursive});
    chain(recursive);
    auto* siteLabel =
        new QLabel("Site directory (empty: the galleries go into the picture directories):", this);
    siteLabel->setObjectName("SiteDirLabel");
    siteLabel->setFont(labelFont);
    siteLabel->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    siteLabel->setGeometry(kMargin, kSiteTop - kLabelHeight - 1, kFullWidth, kLabelHeight);
    FieldEdit* site = SettingBindings::MakeField("SiteDir", this);
    site->setObjectName("SiteDir");
    // 397 pixels wide, so the field ends at 405, one pixel before its browse button at 406.
    site->setGeometry(kMargin, kSiteTop, kFullWidth - kBrowseSize - 1, kEditHeight);
    siteLabel->setBuddy(site);
    bindings_.Add({"SiteDir", site, siteLabel});
    chain(site);
    auto* browseSite = new QToolButton(this);
    browseSite->setObjectName("BrowseSiteDir");
    browseSite->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    browseSite->setAccessibleName("Browse for the site directory");
    browseSite->setGeometry(kMargin + kFullWidth - kBrowseSize, kSiteTop, kBrowseSize, kEditHeight);
    connect(browseSite, &QToolButton::clicked, this, [this, site] {
        // The chooser is given the directory now in the field. A cancelled choice yields no value
        // and leaves the text alone.
        if (const std::optional<std::string> folder = files_.ChooseFolder(site->Bytes()))
            site->SetBytes(*folder);
    });
    chain(browseSite);

    struct ButtonSpec {
        const char* name;
        const char* caption;
        void (TAdvancedForm::*click)();
    };
    const std::array<ButtonSpec, 5> buttons = {{
        {"DefaultButton", "Default", &TAdvancedForm::DefaultButtonClick},
        {"HelpButton", "Help", &TAdvancedForm::HelpButtonClick},
        {"SpeedButton1", "Load Config", &TAdvancedForm::SpeedButton1Click},
        {"SpeedButton2", "Save Config", &TAdvancedForm::SpeedButton2Click},
        {"OKButton", "OK", nullptr},
    }};
    constexpr int kButtonHeight = 25;
    constexpr int kButtonGap = 6;
    // (418 - 24) / 5 is 78 after rounding down, so the fifth button ends at 344 + 78 = 422, four
    // pixels short of the margin.
    constexpr int kButtonWidth = (kFullWidth - 4 * kButtonGap) / 5;
    const int buttonTop = kClientHeight - kMargin - kButtonHeight;
    for (size_t i = 0; i < buttons.size(); ++i) {
        auto* button = new QPushButton(buttons[i].caption, this);
        button->setObjectName(buttons[i].name);
        button->setGeometry(kMargin + static_cast<int>(i) * (kButtonWidth + kButtonGap), buttonTop,
                            kButtonWidth, kButtonHeight);
        if (buttons[i].click != nullptr) {
            connect(button, &QPushButton::clicked, this, buttons[i].click);
        } else {
            // OK is the entry without a handler. Closing is all it has to do, since the values
            // stay in the controls for GatherSettings; leaving the dialog with Escape keeps the
            // edits in the same way.
            button->setDefault(true);
            connect(button, &QPushButton::clicked, this, &QDialog::accept);
        }
        chain(button);
    }
    // Has to follow the last Add, as only controls already bound can be filled.
    bindings_.ToControls(TGallerySettings{});
    Field("PictureEdit")->setFocus();
}

// Searches the direct children by type and object name, so a name that belongs to no FieldEdit,
// such as SortOrder, gives null. The callers in this class pass names of existing fields and do
// not check.
FieldEdit* TAdvancedForm::Field(const char* name) const {
    return findChild<FieldEdit*>(name, Qt::FindDirectChildrenOnly);
}

void TAdvancedForm::ApplySettings(const TGallerySettings& settings) { bindings_.ToControls(settings); }

// Reads the controls themselves, so it works whether or not the dialog has ever been shown.
void TAdvancedForm::GatherSettings(TGallerySettings& settings) const { bindings_.FromControls(settings); }

void TAdvancedForm::showEvent(QShowEvent* event) {
    // A field whose text never changed has sent no textChanged, so one left empty since it was
    // made would have no hint yet. Setting them all before each showing covers that.
    for (const FieldSpec& info : kFields) {
        if (info.hinted) SetHint(Field(info.name));
    }
    QDialog::showEvent(event);
}

// Goes control by control, so a setting missing from kDefaultOrder, Recursive and SiteDir among
// them, keeps its value. Only the controls change here; a settings object sees the defaults at the
// next GatherSettings.
void TAdvancedForm::DefaultButtonClick() {
    if (!boxes_.Confirm("Restore to Default Settings?")) return;
    const TGallerySettings defaults;
    for (const char* name : kDefaultOrder) bindings_.ToControl(name, defaults);
}

void TAdvancedForm::HelpButtonClick() {
    // Does nothing until SetHelpForm has supplied a dialog. exec runs its own event loop and
    // returns when the help is closed.
    if (help_ != nullptr) help_->exec();
}

// Leaves the reading to onLoadConfig, which TMainForm points at its LoadConfiguration; that calls
// ApplySettings here while this dialog is still open. A cancelled choice or an unset callback ends
// it quietly. Only a VellumarError becomes a box, and other exceptions pass on.
void TAdvancedForm::SpeedButton1Click() {
    FileDialogOptions options;
    options.filter = "Config File (*.cfg)|*.cfg";
    options.startDirectory = configDir_;
    options.defaultExtension = "cfg";
    options.mustExist = true;
    const std::optional<std::string> path = files_.OpenFile(options);
    if (!path || !onLoadConfig) return;
    try {
        onLoadConfig(*path);
    } catch (const VellumarError& e) {
        boxes_.ErrorBox(e.what());
    }
}

// The counterpart of SpeedButton1Click, with a path to write and a question before a file is
// replaced. Nothing is gathered here, because TMainForm's SaveConfiguration, behind onSaveConfig,
// reads the controls itself.
void TAdvancedForm::SpeedButton2Click() {
    FileDialogOptions options;
    options.filter = "Config File (*.cfg)|*.cfg";
    // The per-user settings folder may not be there before the first save.
    CreateSettingsDirectory(configDir_);
    options.startDirectory = configDir_;
    options.defaultExtension = "cfg";
    options.confirmReplace = true;
    const std::optional<std::string> path = files_.SaveFile(options);
    if (!path || !onSaveConfig) return;
    try {
        onSaveConfig(*path);
    } catch (const VellumarError& e) {
        boxes_.ErrorBox(e.what());
    }
}

// Serves both the header and the footer button, each of which passes its own field. A cancelled
// choice leaves the field as it was.
void TAdvancedForm::BrowseFileClick(FieldEdit* target) {
    FileDialogOptions options;
    options.filter = kOpenHtmlFilter;
    options.selectedFilter = 1;
    const std::optional<std::string> path = files_.OpenFile(options);
    if (path) target->SetBytes(*path);
}

}  // namespace vellumar
