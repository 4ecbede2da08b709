#include "ui/qt_shell.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QStandardPaths>
#include <cerrno>

#include "app/auto_run_boxes.h"
#include "app/command_line.h"
#include "app/window_start.h"
#include "base/clock.h"
#include "base/errors.h"
#include "config/first_start.h"
#include "config/theme.h"
#include "model/log.h"
#include "model/run_context.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "ui/adv_help_form.h"
#include "ui/advanced_form.h"
#include "ui/main_form.h"
#include "ui/option_form.h"
#include "ui/qt_file_chooser.h"
#include "ui/qt_message_boxes.h"

namespace vellumar {

struct VellumarShell::Parts {
    Parts(std::vector<std::string> a, SettingsPlace p)
        : args(std::move(a)),
          place(std::move(p)),
          boxes(shownBoxes, HasAuto(args)),
          log(place.LogPath(), options.DebugMode),
          // The windows in their order; the dialogs belong to the main window
          // and live as long as it does.
          mainForm(std::make_unique<TMainForm>(boxes, files, place.ConfigPath())),
          optionForm(new TOptionForm(boxes, mainForm.get())),
          advancedForm(new TAdvancedForm(boxes, files, mainForm.get())),
          helpForm(new TAdvHelpForm(mainForm.get())),
          parts{settings, options, state, boxes, clock, log} {}

    std::vector<std::string> args;
    SettingsPlace place;
    TGallerySettings settings;
    RunOptions options;
    TRunState state;
    QtMessageBoxes shownBoxes;
    AutoRunBoxes boxes;  // what everything else is given
    QtFileChooser files;
    SteadyClock clock;
    RunLog log;
    std::unique_ptr<TMainForm> mainForm;
    TOptionForm* optionForm;
    TAdvancedForm* advancedForm;
    TAdvHelpForm* helpForm;
    RunParts parts;
    int exitStatus = 0;
};

VellumarShell::VellumarShell(std::vector<std::string> args, SettingsPlace place)
    : p_(std::make_unique<Parts>(std::move(args), std::move(place))) {
    TMainForm& form = *p_->mainForm;
    p_->boxes.SetLog(&p_->log);
    p_->advancedForm->SetHelpForm(p_->helpForm);
    p_->advancedForm->SetConfigDirectory(p_->place.dir);
    form.SetRunParts(&p_->parts);
    form.SetDialogs(p_->advancedForm, p_->optionForm);
    form.onFirstShow = [this] { FormShow(); };
    form.onFirstActivation = [this] { FormActivate(); };
    // The program ends with its main window, whatever else is still open.
    QObject::connect(&form, &TMainForm::closed, QCoreApplication::instance(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
}

VellumarShell::~VellumarShell() = default;

void VellumarShell::Show() {
    p_->mainForm->show();
    // Asked for explicitly, so that the first activation (and with it "/AUTO")
    // also comes where no window manager hands out the focus.
    p_->mainForm->activateWindow();
}

TMainForm& VellumarShell::MainForm() { return *p_->mainForm; }

void VellumarShell::FormShow() {
    TMainForm& form = *p_->mainForm;
    // "--jobs N" is no switch: its value is never taken for a file name.
    const ShowEventScan scan = ScanShowEvent(WithoutJobs(p_->args));
    p_->options.DebugMode = scan.DebugMode;
    p_->options.Jobs = ScanJobs(p_->args).Jobs;
    // The log is written from the first run on; its folder must be there.
    if (scan.DebugMode) CreateSettingsDirectory(p_->place.dir);
    // A file that fails to load is reported and the next one is still tried;
    // the window opens in any case.
    auto load = [this, &form](const std::string& path) {
        try {
            form.LoadConfiguration(path);
        } catch (const VellumarError& e) {
            p_->boxes.ErrorBox(e.what());
        }
    };
    for (const std::string& path : scan.ConfigPaths) load(path);
    form.ShowDebugLabel(scan.DebugMode);
    if (scan.CfgGiven) return;
    struct stat st {};
    if (::lstat(form.ConfigPath().c_str(), &st) == 0 || errno != ENOENT) {
        load(form.ConfigPath());
    } else {
        // A first start: no settings saved yet, none given. The first theme
        // and the user's pictures folder, so that Begin makes a gallery.
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        form.StartFrom(FirstStartSettings(CurrentThemeSearchPath(), pictures.toStdString()));
    }
}

void VellumarShell::FormActivate() {
    if (!HasAuto(p_->args)) return;
    p_->options.AutoMode = true;
    // The run starts once the activation is through, so the window is up and
    // drawn when the run first lets messages through.
    TMainForm* form = p_->mainForm.get();
    Parts* parts = p_.get();
    QMetaObject::invokeMethod(
        form,
        [form, parts] {
            // The run closes the window when it ends (after its boxes).
            form->onRunEnded = [parts](RunEnd end) {
                parts->exitStatus = AutoRunExitStatus(end, parts->boxes.ErrorBoxes());
            };
            if (form->ConvertButtonClick() != RunEnd::NotStarted) return;
            parts->exitStatus = AutoRunExitStatus(RunEnd::NotStarted, parts->boxes.ErrorBoxes());
            // A run that did not start leaves the window open; unattended, it closes too.
            form->CloseMainWindow();
        },
        Qt::QueuedConnection);
}

int VellumarShell::ExitStatus() const { return p_->exitStatus; }

}  // namespace vellumar
