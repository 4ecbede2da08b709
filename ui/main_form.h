// The main window: the settings of a run, the Begin/Abort/Quit buttons, the
// buttons of the two option dialogs and the status panel. It is the status
// view and the run window of the run driver, and it owns the link between the
// settings record and the controls of all three windows. Begin plans the run
// and starts it on a thread of its own (RunThread), whose calls come back to
// the window as queued calls, so the window repaints and takes Abort all
// through the run.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/run_driver.h"
#include "app/run_thread.h"
#include "config/theme.h"
#include "model/status_view.h"
#include "ui/setting_bindings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace vellumar {

class FieldEdit;
class FileChooser;
class MessageBoxes;
class TAdvancedForm;
class TOptionForm;
struct RunContext;
struct TGallerySettings;

class TMainForm : public QWidget, public StatusView, public RunWindow {
    Q_OBJECT
  public:
    // configPath: the file the settings are saved to when the window closes.
    TMainForm(MessageBoxes& boxes, FileChooser& files, std::string configPath, QWidget* parent = nullptr);
    ~TMainForm() override;

    // What the window's runs use: its settings record is the one this window
    // gathers into and applies from; the window is the runs' status view.
    void SetRunParts(RunParts* parts) { parts_ = parts; }
    // The two dialogs whose settings belong to the record too; they are shown
    // by the Advanced and ExOptions buttons, and their Load Config and Save
    // Config buttons come back here.
    void SetDialogs(TAdvancedForm* advanced, TOptionForm* options);

    // The controls of all three windows into the settings record, and back
    // (as a user's change would, with the enabling rules and hints).
    void GatherSettings();
    void ApplySettings();
    // The main window's part of the same.
    void GatherMainSettings(TGallerySettings& settings) const;
    void ApplyMainSettings(const TGallerySettings& settings);

    // The settings of all three windows replaced by settings (a first start's).
    void StartFrom(const TGallerySettings& settings);
    // LoadConfig into all three windows. Errors are thrown (VellumarError).
    void LoadConfiguration(const std::string& path);
    // SaveConfig of all three windows. Errors are thrown; false when the file
    // could not be created (passed over in silence).
    bool SaveConfiguration(const std::string& path);

    // Where the Theme drop-down finds its themes (CurrentThemeSearchPath()
    // at first); the items are read again from there.
    void SetThemeSearchPath(std::vector<std::string> searchPath);
    // The themes the drop-down offers after "(none)", in its order.
    const std::vector<ThemeChoice>& Themes() const;

    void ShowDebugLabel(bool visible);
    // True while a run goes: from Begin until the run's end has been handled.
    bool RunUnderWay() const;
    const std::string& ConfigPath() const { return configPath_; }
    // Where the folder chooser opens next ("" for the chooser's own default).
    const std::string& FolderChooserDirectory() const { return browseFolder_; }

    // The shell's hooks: the first show and the first activation of the window.
    std::function<void()> onFirstShow;
    std::function<void()> onFirstActivation;

    // The buttons' handlers, also for the shell's unattended start. Begin
    // returns NotStarted when the run cannot start (a box said why), else
    // Completed once the run is under way; onRunEnded hears how it ended.
    RunEnd ConvertButtonClick();
    void AbortButtonClick();
    std::function<void(RunEnd)> onRunEnded;

    // StatusView
    void SetField(StatusField field, const std::string& text) override;
    void SetBarMaximum(StatusBar bar, int maximum) override;
    void SetBarPosition(StatusBar bar, int position) override;
    void SetMessage(const std::string& text) override;
    void ProcessMessages() override;

    // RunWindow
    void ShowSettingsText(const TGallerySettings& settings) override;
    void LockInputs() override;
    void UnlockInputs() override;
    void CloseMainWindow() override;

  signals:
    // The window has accepted a close request and saved its settings.
    void closed();

  protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateControls();
    void CreateStatusPanel();
    void SetTabOrder();
    void UseDirListClick();
    void BrowseFileClick(FieldEdit* target);
    void BrowsePicDirClick();
    void AdvancedButtonClick();
    void OptionButtonClick();
    // The Theme drop-down: shows the theme the settings name; a choice
    // applies it to the settings of all three windows as --theme does.
    void ShowTheme(const std::string& theme);
    void ThemeChosen(int index);
    QLabel*& FieldLabel(StatusField field);
    QProgressBar* Bar(StatusBar bar) const;

    MessageBoxes& boxes_;
    QComboBox* themeBox_ = nullptr;
    std::vector<ThemeChoice> themes_;
    std::vector<std::string> themePath_;
    FileChooser& files_;
    std::string configPath_;
    RunParts* parts_ = nullptr;
    std::unique_ptr<RunThread> runThread_;
    TAdvancedForm* advanced_ = nullptr;
    TOptionForm* options_ = nullptr;
    std::string browseFolder_;  // the folder chooser's starting folder
    bool shown_ = false;
    bool activated_ = false;

    // Every setting of the window with its control, label and browse button.
    SettingBindings bindings_;
    FieldEdit* dirFile_ = nullptr;
    FieldEdit* picDir_ = nullptr;
    QCheckBox* useDirList_ = nullptr;
    QPushButton* convertButton_ = nullptr;
    QPushButton* abortButton_ = nullptr;
    QPushButton* quitButton_ = nullptr;
    QPushButton* advancedButton_ = nullptr;
    QPushButton* optionButton_ = nullptr;
    QLabel* debugLabel_ = nullptr;

    std::array<QLabel*, 10> statusFields_{};
    QProgressBar* progressBar_ = nullptr;
    QProgressBar* totalBar_ = nullptr;
    QLabel* messageLabel_ = nullptr;
};

// "HTML Vellumar v1.30" for the version 130.
std::string MainWindowCaption(int version);

}  // namespace vellumar
