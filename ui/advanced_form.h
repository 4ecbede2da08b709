// The Advanced HTML Options dialog: the templates, page naming, thumbnail
// sub-directory and link-page files, the date format, the order of new
// pictures and whether pages may say where pictures were taken, with
// Default, Help, Load Config and Save Config. It edits its settings in place; OK only closes it.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "model/settings.h"
#include "ui/setting_bindings.h"

class QPushButton;

namespace vellumar {

class FieldEdit;
class FileChooser;
class MessageBoxes;
class TAdvHelpForm;

class TAdvancedForm : public QDialog {
    Q_OBJECT
  public:
    TAdvancedForm(MessageBoxes& boxes, FileChooser& files, QWidget* parent = nullptr);

    // The help dialog that HelpButton opens modally (it is created after this one).
    void SetHelpForm(TAdvHelpForm* help) { help_ = help; }

    // The folder in which Load Config and Save Config start: the folder of the
    // settings in use (beside the executable unless set). Save Config makes it
    // when it is missing.
    void SetConfigDirectory(std::string dir) { configDir_ = std::move(dir); }
    const std::string& ConfigDirectory() const { return configDir_; }

    // Load Config and Save Config call these with the chosen path. Loading and
    // saving work on the settings of all three windows, so the shell provides
    // them; a VellumarError they throw is shown in the error box and the
    // dialog stays open.
    std::function<void(const std::string& path)> onLoadConfig;
    std::function<void(const std::string& path)> onSaveConfig;

    // Puts the dialog's twenty settings into the fields as a user's change
    // would (hints follow); texts are taken whole.
    void ApplySettings(const TGallerySettings& settings);
    // Copies the twenty controls into settings; other settings stay.
    void GatherSettings(TGallerySettings& settings) const;

    // Each field by its setting's name ("PictureEdit", ..., "HTMLFileFooter").
    FieldEdit* Field(const char* name) const;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void DefaultButtonClick();
    void HelpButtonClick();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void BrowseFileClick(FieldEdit* target);

    MessageBoxes& boxes_;
    FileChooser& files_;
    TAdvHelpForm* help_ = nullptr;
    std::string configDir_;     // where the Load and Save Config dialogs start
    SettingBindings bindings_;  // the sixteen fields, the order and its boxes, in tab order
};

}  // namespace vellumar
