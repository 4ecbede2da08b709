/*
 * Ties dialog controls to members of TGallerySettings by setting name. Add looks each row up once
 * in the rule table that suits its control's class and stores the result. The other methods walk
 * the stored rows to copy values in either direction, to enable or disable controls and to clamp
 * fields. The rows hold plain pointers, so the controls must still exist whenever these methods
 * run.
 */
#include "ui/setting_bindings.h"

#include <QCheckBox>
#include <QComboBox>
#include <stdexcept>

#include "base/errors.h"
#include "model/message_boxes.h"
#include "model/settings.h"
#include "ui/qt_field_edit.h"

namespace vellumar {

namespace {

// Accepts null because a row need not have a label or a button.
void SetEnabled(QWidget* widget, bool on) {
    if (widget != nullptr) widget->setEnabled(on);
}

}  // namespace

// Takes limit and filter from the setting's own rule, so the field cannot disagree with the table.
// An unknown name is a programming mistake and throws.
FieldEdit* SettingBindings::MakeField(const char* name, QWidget* parent) {
    const TextSettingRule* rule = FindTextSetting(name);
    if (rule == nullptr) throw std::logic_error(std::string("no text setting ") + name);
    return new FieldEdit(rule->limit, rule->filter, parent);
}

// Checks a row completely before storing it. A stored row therefore has exactly one of text,
// choice and flag set, matching the control's class, and the static_casts in the other methods
// depend on that.
void SettingBindings::Add(const Row& row) {
    Bound b;
    b.row = row;
    if (qobject_cast<FieldEdit*>(row.control) != nullptr) {
        b.text = FindTextSetting(row.setting);
        // May stay null: a clamp is optional, unlike the text rule.
        b.clamp = FindClamp(row.setting);
    } else if (qobject_cast<QComboBox*>(row.control) != nullptr) {
        b.choice = FindChoiceSetting(row.setting);
    } else if (qobject_cast<QCheckBox*>(row.control) != nullptr) {
        b.flag = FindFlagSetting(row.setting);
    }
    if (b.text == nullptr && b.choice == nullptr && b.flag == nullptr)
        throw std::logic_error(std::string("no setting of the control's kind named ") + row.setting);
    // Only the name is checked here, not whether the enabler has a row yet, so a row may be added
    // before the check box it depends on.
    if (row.enabler != nullptr && FindFlagSetting(row.enabler) == nullptr)
        throw std::logic_error(std::string("no flag setting ") + row.enabler);
    rows_.push_back(b);
}

void SettingBindings::ToControl(const Bound& b, const TGallerySettings& s) const {
    if (b.text != nullptr) {
        static_cast<FieldEdit*>(b.row.control)->SetBytes(s.*b.text->member);
    } else if (b.choice != nullptr) {
        auto* combo = static_cast<QComboBox*>(b.row.control);
        const int32_t index = s.*b.choice->member;
        // An index outside the list selects nothing: with four items, 4 becomes -1. FromControls
        // then stores that -1, not the earlier value.
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
    } else {
        static_cast<QCheckBox*>(b.row.control)->setChecked(s.*b.flag->member);
    }
}

void SettingBindings::ToControls(const TGallerySettings& s) const {
    for (const Bound& b : rows_) ToControl(b, s);
}

// Refreshes the text fields alone; choices and check boxes keep what the user has set.
void SettingBindings::TextsToControls(const TGallerySettings& s) const {
    for (const Bound& b : rows_) {
        if (b.text != nullptr) ToControl(b, s);
    }
}

void SettingBindings::ToControl(const char* name, const TGallerySettings& s) const {
    // A name without a row is passed over silently.
    if (const Bound* b = Find(std::string(name))) ToControl(*b, s);
}

// Writes only the members that have a row, so the rest of s keeps its values.
void SettingBindings::FromControls(TGallerySettings& s) const {
    for (const Bound& b : rows_) {
        if (b.text != nullptr) {
            s.*b.text->member = static_cast<const FieldEdit*>(b.row.control)->Bytes();
        } else if (b.choice != nullptr) {
            s.*b.choice->member = static_cast<const QComboBox*>(b.row.control)->currentIndex();
        } else {
            s.*b.flag->member = static_cast<const QCheckBox*>(b.row.control)->isChecked();
        }
    }
}

// Labels keep their state; only controls and their buttons are disabled.
void SettingBindings::Lock() const {
    for (const Bound& b : rows_) {
        SetEnabled(b.row.control, false);
        SetEnabled(b.row.button, false);
    }
}

void SettingBindings::Unlock() const {
    for (const Bound& b : rows_) {
        // The rule is asked again, so a control whose enabler does not allow it stays disabled.
        // isChecked() also works on a disabled check box, so the order of the rows does not
        // matter.
        const bool on = EnabledByRule(b);
        SetEnabled(b.row.control, on);
        SetEnabled(b.row.button, on);
    }
}

void SettingBindings::ApplyEnablingRules() const {
    for (const Bound& b : rows_) {
        // Rows without an enabler are left as they are here, whereas Unlock turns them on.
        if (b.row.enabler == nullptr) continue;
        const bool on = EnabledByRule(b);
        SetEnabled(b.row.control, on);
        SetEnabled(b.row.label, on);
        SetEnabled(b.row.button, on);
    }
}

bool SettingBindings::EnabledByRule(const Bound& b) const {
    if (b.row.enabler == nullptr) return true;
    const Bound* enabler = Find(std::string(b.row.enabler));
    // An enabler that has no row counts as unchecked.
    const bool checked =
        enabler != nullptr && static_cast<const QCheckBox*>(enabler->row.control)->isChecked();
    // With enabledWhen false the rule is reversed: an unchecked box gives false == false, and the
    // control is enabled.
    return checked == b.row.enabledWhen;
}

bool SettingBindings::IsClamped(const QObject* control) const {
    const Bound* b = Find(control);
    return b != nullptr && b->clamp != nullptr;
}

// Returns false only if ApplyClamp throws a ConversionError; the message is then shown and the
// field keeps its text. A control that has no row or no clamp gives true.
bool SettingBindings::ClampField(const QObject* control, MessageBoxes& boxes) const {
    const Bound* b = Find(control);
    if (b == nullptr || b->clamp == nullptr) return true;
    auto* field = static_cast<FieldEdit*>(b->row.control);
    std::string text = field->Bytes();
    try {
        ApplyClamp(text, b->clamp->minimum, b->clamp->replacement);
    } catch (const ConversionError& e) {
        boxes.ErrorBox(e.what());
        return false;
    }
    // Written back only when changed, since SetBytes moves the cursor to the start.
    if (text != field->Bytes()) field->SetBytes(text);
    return true;
}

std::vector<QWidget*> SettingBindings::Controls() const {
    std::vector<QWidget*> controls;
    for (const Bound& b : rows_) controls.push_back(b.row.control);
    return controls;
}

QWidget* SettingBindings::Control(const char* name) const {
    const Bound* b = Find(std::string(name));
    return b != nullptr ? b->row.control : nullptr;
}

// Compares addresses with the rows' main controls only, so a row's label or button is not found.
const SettingBindings::Bound* SettingBindings::Find(const QObject* control) const {
    for (const Bound& b : rows_) {
        if (b.row.control == control) return &b;
    }
    return nullptr;
}

// If a setting was added twice, the first row wins.
const SettingBindings::Bound* SettingBindings::Find(const std::string& name) const {
    for (const Bound& b : rows_) {
        if (name == b.row.setting) return &b;
    }
    return nullptr;
}

}  // namespace vellumar
