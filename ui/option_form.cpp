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

namespace vellumar {

namespace {

constexpr int kClientWidth = 370;
constexpr int kClientHeight = 102;
constexpr int kMargin = 8;
constexpr int kRowPitch = 22;
constexpr int kFieldWidth = 46;
constexpr int kFieldHeight = 19;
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
    QFont normal = font();
    normal.setPixelSize(11);
    setFont(normal);
    QFont small = normal;
    small.setPixelSize(10);
    setFixedSize(kClientWidth, kClientHeight);

    // The labels take what their captions need; the check boxes the rest.
    const QFontMetrics smallMetrics(small);
    int labelWidth = 0;
    for (const char* caption : {kSEQualityCaption, kJEQualityCaption, kBrokenThumbSizeCaption}) {
        labelWidth = std::max(labelWidth, smallMetrics.horizontalAdvance(caption) + 2);
    }
    const int labelLeft = kFieldLeft - kLabelGap - labelWidth;
    const int checkWidth = labelLeft - kLabelGap - kMargin;
    const int indicator = style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                          style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing) + 4;

    auto makeCheck = [&](const char* name, const char* caption, const char* hint, int row) {
        auto* box = new QCheckBox(caption, this);
        box->setObjectName(name);
        box->setToolTip(hint);
        box->setToolTipDuration(5000);
        box->setGeometry(kMargin, kMargin + row * kRowPitch, checkWidth, kFieldHeight);
        ShrinkFontToFit(box, caption, checkWidth - indicator, 9);
        return box;
    };
    extEnabled_ = makeCheck("ExtEnabled", "Enable External Encoder",
                            "Enable to usage of Image Alchemy as an external encoder", 0);
    saveBrokenThumbs_ = makeCheck("SaveBrokenThumbs", "Save broken thumbnails (external)",
                                  "Move the broken thumbnails into the broken directory", 1);
    visConv_ =
        makeCheck("VisConv", "Visible conversion (external)",
                  "Open a console window for externally converted thumbnails (use for debugging external "
                  "conversion problems)",
                  2);

    auto makeLabel = [&](const char* name, const char* caption, int row) {
        auto* label = new QLabel(caption, this);
        label->setObjectName(name);
        label->setFont(small);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setGeometry(labelLeft, kMargin + row * kRowPitch, labelWidth, kFieldHeight);
        return label;
    };
    auto place = [&small](QWidget* field, const char* hint, int row) {
        field->setFont(small);
        field->setToolTip(hint);
        field->setToolTipDuration(5000);
        field->setGeometry(kFieldLeft, kMargin + row * kRowPitch, kFieldWidth, kFieldHeight);
    };

    seQuality_ = new QComboBox(this);
    seQuality_->setObjectName("SEQuality");
    for (const char* item : kSEQualityItems) seQuality_->addItem(item);
    place(seQuality_, "Scaling quality for external encoder, C is best quality/performance", 0);
    seQualityLabel_ = makeLabel("SEQualityLabel", kSEQualityCaption, 0);
    seQualityLabel_->setBuddy(seQuality_);

    jeQuality_ = new FieldEdit(limits::JEQuality, BrokenThumbSizeKeyPress, this);
    jeQuality_->setObjectName("JEQuality");
    place(jeQuality_, "External encoder JPEG quality", 1);
    jeQualityLabel_ = makeLabel("JEQualityLabel", kJEQualityCaption, 1);
    jeQualityLabel_->setBuddy(jeQuality_);

    brokenThumbSize_ = new FieldEdit(limits::BrokenThumbSize, BrokenThumbSizeKeyPress, this);
    brokenThumbSize_->setObjectName("BrokenThumbSize");
    place(brokenThumbSize_,
          "Consider the thumbnail broken if it's smaller than [xxx] bytes (only for external encoder)", 2);
    brokenThumbSizeLabel_ = makeLabel("BrokenThumbSizeLabel", kBrokenThumbSizeCaption, 2);
    brokenThumbSizeLabel_->setBuddy(brokenThumbSize_);

    okButton_ = new QPushButton("OK", this);
    okButton_->setObjectName("OKButton");
    okButton_->setDefault(true);
    constexpr int kButtonWidth = 75;
    constexpr int kButtonHeight = 23;
    okButton_->setGeometry((kClientWidth - kButtonWidth) / 2, kClientHeight - 5 - kButtonHeight, kButtonWidth,
                           kButtonHeight);
    connect(okButton_, &QPushButton::clicked, this, &TOptionForm::OKButtonClick);

    setTabOrder(okButton_, extEnabled_);
    setTabOrder(extEnabled_, saveBrokenThumbs_);
    setTabOrder(saveBrokenThumbs_, visConv_);
    setTabOrder(visConv_, seQuality_);
    setTabOrder(seQuality_, jeQuality_);
    setTabOrder(jeQuality_, brokenThumbSize_);

    const TGallerySettings defaults;
    jeQuality_->SetBytes(defaults.JEQuality);
    brokenThumbSize_->SetBytes(defaults.BrokenThumbSize);
    seQuality_->setCurrentIndex(2);
    connect(extEnabled_, &QCheckBox::toggled, this, &TOptionForm::ExtEnabledClick);
    ExtEnabledClick();
    okButton_->setFocus();
}

void TOptionForm::ExtEnabledClick() {
    const bool on = extEnabled_->isChecked();
    for (QWidget* w :
         std::initializer_list<QWidget*>{saveBrokenThumbs_, visConv_, seQuality_, seQualityLabel_, jeQuality_,
                                         jeQualityLabel_, brokenThumbSize_, brokenThumbSizeLabel_}) {
        w->setEnabled(on);
    }
}

void TOptionForm::ApplySettings(const TGallerySettings& settings) {
    extEnabled_->setChecked(settings.ExtEnabled);
    saveBrokenThumbs_->setChecked(settings.SaveBrokenThumbs);
    visConv_->setChecked(settings.VisConv);
    const bool listed = settings.SEQuality >= 0 && settings.SEQuality < seQuality_->count();
    seQuality_->setCurrentIndex(listed ? settings.SEQuality : -1);
    jeQuality_->SetBytes(settings.JEQuality);
    brokenThumbSize_->SetBytes(settings.BrokenThumbSize);
}

void TOptionForm::GatherSettings(TGallerySettings& settings) const {
    settings.ExtEnabled = extEnabled_->isChecked();
    settings.SaveBrokenThumbs = saveBrokenThumbs_->isChecked();
    settings.VisConv = visConv_->isChecked();
    settings.SEQuality = seQuality_->currentIndex();
    settings.JEQuality = jeQuality_->Bytes();
    settings.BrokenThumbSize = brokenThumbSize_->Bytes();
}

void TOptionForm::OKButtonClick() {
    std::string text = brokenThumbSize_->Bytes();
    try {
        ApplyClamp(text, kBrokenThumbSizeClamp.minimum, kBrokenThumbSizeClamp.replacement);
    } catch (const ConversionError& e) {
        boxes_.ErrorBox(e.what());
        return;
    }
    if (text != brokenThumbSize_->Bytes()) brokenThumbSize_->SetBytes(text);
    accept();
}

void TOptionForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    okButton_->setFocus();
}

}  // namespace vellumar
