// ui/ (library vellumar_ui, program vellumar) holds every file that uses Qt:
// the main window and the two option dialogs with their binding tables
// (setting_bindings.h), the help dialog, the field and caption-fitting
// widgets, message boxes, choosers, the hint delay, this shell and main.cpp.
// It may include every folder below it.
//
// The program's life: its windows, created once in a fixed order, the
// command-line switches at the main window's first showing and activation,
// and the end of the program when the main window closes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/settings_place.h"

namespace vellumar {

class TMainForm;
class TOptionForm;
class TAdvancedForm;
class TAdvHelpForm;

class VellumarShell {
  public:
    // args: the command-line arguments after the program name.
    // place: where the default configuration file and the debug log live.
    VellumarShell(std::vector<std::string> args, SettingsPlace place);
    ~VellumarShell();
    VellumarShell(const VellumarShell&) = delete;
    VellumarShell& operator=(const VellumarShell&) = delete;

    // Shows the main window; its first showing reads the command line.
    void Show();
    TMainForm& MainForm();
    // The program's exit status once the message loop is through: that of an
    // unattended run (AutoRunExitStatus), else 0.
    int ExitStatus() const;

  private:
    void FormShow();
    void FormActivate();

    struct Parts;
    std::unique_ptr<Parts> p_;
};

}  // namespace vellumar
