// Vellumar: the program. The shell does the work; main only makes the
// application object and runs its message loop.
#include <QApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "model/settings_place.h"
#include "ui/qt_shell.h"

int main(int argc, char** argv) {
    // The switches are read as given, before Qt takes out the options it knows.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const vellumar::JobsOption jobs = vellumar::ScanJobs(args);
    if (!jobs.Error.empty()) {
        std::fprintf(stderr, "vellumar: %s\n", jobs.Error.c_str());
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("Vellumar");
    vellumar::VellumarShell shell(args, vellumar::CurrentSettingsPlace());
    shell.Show();
    return QApplication::exec();
}
