// The link between a window's controls and the settings record: one row per
// setting the window shows, bound by the setting's name. Copying settings to
// and from the controls, locking and unlocking them, the enabling rules and
// the lower bound applied when a field is left all walk this one table. The
// kind of a setting follows from its control: a FieldEdit holds a text
// setting, a QComboBox a choice, a QCheckBox a flag. Typing limits, character
// filters and lower bounds come from the settings model, found by the same
// name.
#pragma once

#include <string>
#include <vector>

class QObject;
class QWidget;

namespace vellumar {

class FieldEdit;
class MessageBoxes;
struct ChoiceSettingRule;
struct FlagSettingRule;
struct NumericClamp;
struct TGallerySettings;
struct TextSettingRule;

class SettingBindings {
  public:
    struct Row {
        const char* setting;            // the TGallerySettings member's name
        QWidget* control;               // FieldEdit, QComboBox or QCheckBox
        QWidget* label = nullptr;       // follows the enabling rule with the control
        QWidget* button = nullptr;      // a browse button: locked, unlocked and enabled with the control
        const char* enabler = nullptr;  // the flag setting whose box enables the row (nullptr: none)
        bool enabledWhen = true;        // the state of that box in which the row is enabled
    };

    // A field for the text setting name, with its typing limit and filter.
    static FieldEdit* MakeField(const char* name, QWidget* parent);

    // Binds a control; a name that is no setting of the control's kind is a
    // programming error (std::logic_error).
    void Add(const Row& row);

    // Every setting into its control, in table order, as a user's change
    // would (a box's reaction runs when its state changes); a choice outside
    // its list selects no item.
    void ToControls(const TGallerySettings& settings) const;
    // The text settings only.
    void TextsToControls(const TGallerySettings& settings) const;
    // One setting by name.
    void ToControl(const char* name, const TGallerySettings& settings) const;
    // Every control into its setting (no item selected: -1); other settings stay.
    void FromControls(TGallerySettings& settings) const;

    // Disables every control and browse button.
    void Lock() const;
    // Enables them again, rows with an enabler as their box says.
    void Unlock() const;
    // The enabling rules: each row with an enabler (its control, label and
    // button) follows the enabler's box.
    void ApplyEnablingRules() const;

    // True when control is a field whose setting has a lower bound.
    bool IsClamped(const QObject* control) const;
    // The lower bound of the field's setting applied to its text, as leaving
    // the field or OK does: false when the text is no number (the error is
    // shown in boxes and the text stays); true otherwise, the text raised
    // when it was below the bound.
    bool ClampField(const QObject* control, MessageBoxes& boxes) const;

    // The bound controls in table order.
    std::vector<QWidget*> Controls() const;
    QWidget* Control(const char* name) const;

  private:
    struct Bound {
        Row row;
        const TextSettingRule* text = nullptr;
        const ChoiceSettingRule* choice = nullptr;
        const FlagSettingRule* flag = nullptr;
        const NumericClamp* clamp = nullptr;
    };
    const Bound* Find(const QObject* control) const;
    const Bound* Find(const std::string& name) const;
    void ToControl(const Bound& b, const TGallerySettings& settings) const;
    bool EnabledByRule(const Bound& b) const;

    std::vector<Bound> rows_;
};

}  // namespace vellumar
