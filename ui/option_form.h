// The External Encoder Options dialog: the external converter's settings,
// with the enabling rule of ExtEnabled and the lower bound that OK applies
// to BrokenThumbSize. It edits its settings in place.
#pragma once

#include <QDialog>

#include "model/settings.h"
#include "ui/setting_bindings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace vellumar {

class FieldEdit;
class MessageBoxes;

class TOptionForm : public QDialog {
    Q_OBJECT
  public:
    explicit TOptionForm(MessageBoxes& boxes, QWidget* parent = nullptr);

    // Puts the six settings into the controls as a user's change would (the
    // enabling rule follows); a choice outside "a".."d" selects no item.
    void ApplySettings(const TGallerySettings& settings);
    // Copies the six controls into settings (no item selected: -1); other settings stay.
    void GatherSettings(TGallerySettings& settings) const;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void ExtEnabledClick();
    void OKButtonClick();

    MessageBoxes& boxes_;
    SettingBindings bindings_;  // the six settings in tab order
    QCheckBox* extEnabled_;
    FieldEdit* brokenThumbSize_;
    QPushButton* okButton_;
};

}  // namespace vellumar
