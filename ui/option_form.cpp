/*
 * Builds a small fixed-size dialog for the external encoder settings and ties each control to a
 * named setting through bindings_. The constructor computes the layout, registers the controls,
 * fills them from a default TGallerySettings and then applies the enabling rules. After that the
 * controls hold the values: ApplySettings writes a record into them and GatherSettings reads them
 * back into one, so pressing OK by itself changes no record. OK closes the dialog only once the
 * broken-size field has passed its clamp.
 */
#include "ui/option_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <algorithm>

#include "base/errors.h"
#include "model/message_boxes.h"
#include "ui/qt_field_edit.h"
#include "ui/qt_fit_text.h"
#include "ui/setting_bindings.h"

namespace vellumar {

namespace {

constexpr int kClientWidth = 370;
constexpr int kClientHeight = 102;
constexpr int kMargin = 8;
constexpr int kRowPitch = 22;
constexpr int kFieldWidth = 46;
constexpr int kFieldHeight = 19;
// The field column is placed from the right edge: 370 - 8 - 46 = 316.
constexpr int kFieldLeft = kClientWidth - kMargin - kFieldWidth;
constexpr int kLabelGap = 4;

constexpr const char* kSEQualityCaption = "Ext Scale Quality:";
constexpr const char* kJEQualityCaption = "Ext JPG Quality:";
constexpr const char* kBrokenThumbSizeCaption = "Ext Broken Size:";

}  // namespace

TOptionForm::TOptionForm(MessageBoxes& boxes, QWidget* parent) : QDialog(parent), boxes_(boxes) {
    setObjectName("OptionForm");
    setWindowTitle("External Encoder Options");
    setModal(true);
    // Sizes are set in pixels because the geometry below is in pixels too. The dialog font passes
    // down to the children; small is for the labels and fields, which set it themselves.
    QFont normal = font();
    normal.setPixelSize(11);
    setFont(normal);
    QFont small = normal;
    small.setPixelSize(10);
    setFixedSize(kClientWidth, kClientHeight);

    // The labels take what their captions need; the check boxes the rest.
    const QFontMetrics smallMetrics(small);
    // The widest of the three captions, measured in the font the labels will use, sets one width
    // for the whole column, with 2 pixels to spare.
    int labelWidth = 0;
    for (const char* caption : {kSEQualityCaption, kJEQualityCaption, kBrokenThumbSizeCaption}) {
        labelWidth = std::max(labelWidth, smallMetrics.horizontalAdvance(caption) + 2);
    }
    // The columns are worked out from right to left, so a wider caption narrows the check boxes.
    // With a labelWidth of 100, labelLeft is 316 - 4 - 100 = 212 and checkWidth is 212 - 4 - 8 =
    // 200.
    const int labelLeft = kFieldLeft - kLabelGap - labelWidth;
    const int checkWidth = labelLeft - kLabelGap - kMargin;
    // The part of a check box's width that the style uses for the box and its spacing; the caption
    // has to fit into what is left.
    const int indicator = style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                          style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing) + 4;

    auto makeCheck = [&](const char* name, const char* caption, const char* hint, int row) {
        auto* box = new QCheckBox(caption, this);
        box->setObjectName(name);
        box->setToolTip(hint);
        box->setToolTipDuration(5000);
        // Rows count from 0, and row 2 is the last that fits: it starts at 8 + 2 * 22 = 52 and
        // ends at 71, just above the OK button at 74.
        box->setGeometry(kMargin, kMargin + row * kRowPitch, checkWidth, kFieldHeight);
        ShrinkFontToFit(box, caption, checkWidth - indicator, 9);
        return box;
    };
    // The other five follow the first: ExtEnabled enables them.
    extEnabled_ =
        makeCheck("ExtEnabled", "Enable External Encoder",
                  "Hand the pictures of formats Vellumar does not read to the converter alch.exe on PATH, "
                  "for example scripts/converters/alch-imagemagick (see the README)",
                  0);
    bindings_.Add({"ExtEnabled", extEnabled_});
    bindings_.Add({"SaveBrokenThumbs",
                   makeCheck("SaveBrokenThumbs", "Save broken thumbnails (external)",
                             "Move the broken thumbnails into the broken directory", 1),
                   nullptr, nullptr, "ExtEnabled"});
    bindings_.Add(
        {"VisConv",
         makeCheck("VisConv", "Visible conversion (external)",
                   "Open a console window for externally converted thumbnails (use for debugging external "
                   "conversion problems)",
                   2),
         nullptr, nullptr, "ExtEnabled"});

    auto makeLabel = [&](const char* name, const char* caption, int row) {
        auto* label = new QLabel(caption, this);
        label->setObjectName(name);
        label->setFont(small);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setGeometry(labelLeft, kMargin + row * kRowPitch, labelWidth, kFieldHeight);
        return label;
    };
    // Sets the font on the field itself, so that it differs from the dialog's larger one.
    auto place = [&small](QWidget* field, const char* hint, int row) {
        field->setFont(small);
        field->setToolTip(hint);
        field->setToolTipDuration(5000);
        field->setGeometry(kFieldLeft, kMargin + row * kRowPitch, kFieldWidth, kFieldHeight);
    };

    auto* seQuality = new QComboBox(this);
    seQuality->setObjectName("SEQuality");
    // The items have to be in the list before ToControls runs at the end of the constructor, or
    // there would be no entry to select.
    for (const char* item : kSEQualityItems) seQuality->addItem(item);
    place(seQuality, "Scaling quality for external encoder, C is best quality/performance", 0);
    QLabel* seQualityLabel = makeLabel("SEQualityLabel", kSEQualityCaption, 0);
    seQualityLabel->setBuddy(seQuality);
    bindings_.Add({"SEQuality", seQuality, seQualityLabel, nullptr, "ExtEnabled"});

    FieldEdit* jeQuality = SettingBindings::MakeField("JEQuality", this);
    jeQuality->setObjectName("JEQuality");
    place(jeQuality, "External encoder JPEG quality", 1);
    QLabel* jeQualityLabel = makeLabel("JEQualityLabel", kJEQualityCaption, 1);
    jeQualityLabel->setBuddy(jeQuality);
    bindings_.Add({"JEQuality", jeQuality, jeQualityLabel, nullptr, "ExtEnabled"});

    // Kept as a member, unlike the other two fields, because OKButtonClick has to clamp it.
    brokenThumbSize_ = SettingBindings::MakeField("BrokenThumbSize", this);
    brokenThumbSize_->setObjectName("BrokenThumbSize");
    place(brokenThumbSize_,
          "Consider the thumbnail broken if it's smaller than [xxx] bytes (only for external encoder)", 2);
    QLabel* brokenThumbSizeLabel = makeLabel("BrokenThumbSizeLabel", kBrokenThumbSizeCaption, 2);
    brokenThumbSizeLabel->setBuddy(brokenThumbSize_);
    bindings_.Add({"BrokenThumbSize", brokenThumbSize_, brokenThumbSizeLabel, nullptr, "ExtEnabled"});

    okButton_ = new QPushButton("OK", this);
    okButton_->setObjectName("OKButton");
    okButton_->setDefault(true);
    constexpr int kButtonWidth = 75;
    constexpr int kButtonHeight = 23;
    okButton_->setGeometry((kClientWidth - kButtonWidth) / 2, kClientHeight - 5 - kButtonHeight, kButtonWidth,
                           kButtonHeight);
    connect(okButton_, &QPushButton::clicked, this, &TOptionForm::OKButtonClick);

    // The tab chain starts at OK and then takes the bound controls in the order Controls() gives
    // them.
    QWidget* previous = okButton_;
    for (QWidget* control : bindings_.Controls()) {
        setTabOrder(previous, control);
        previous = control;
    }

    // The defaults go in before toggled is connected, so this step cannot trigger ExtEnabledClick;
    // the direct call below sets the first enabled states. It is needed in any case, since toggled
    // is emitted only when the check state changes.
    bindings_.ToControls(TGallerySettings{});
    connect(extEnabled_, &QCheckBox::toggled, this, &TOptionForm::ExtEnabledClick);
    ExtEnabledClick();
    okButton_->setFocus();
}

void TOptionForm::ExtEnabledClick() { bindings_.ApplyEnablingRules(); }

// If this changes the ExtEnabled box, its toggled signal runs ExtEnabledClick, which brings the
// dependent controls into line.
void TOptionForm::ApplySettings(const TGallerySettings& settings) { bindings_.ToControls(settings); }

void TOptionForm::GatherSettings(TGallerySettings& settings) const { bindings_.FromControls(settings); }

void TOptionForm::OKButtonClick() {
    // When ClampField returns false the dialog stays open, so the user can look at the field
    // again.
    if (bindings_.ClampField(brokenThumbSize_, boxes_)) accept();
}

// The dialog can be shown more than once, and Qt would otherwise return the focus to the control
// that had it last.
void TOptionForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    okButton_->setFocus();
}

}  // namespace vellumar
