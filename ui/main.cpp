// Vellumar: the program. The shell does the work; main only makes the
// application object and runs its message loop.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/window_start.h"
#include "model/settings_place.h"
#include "ui/qt_shell.h"

int main(int argc, char** argv) {
    // The switches are read as given, before Qt takes out the options it knows.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    // Settled before Qt starts, which needs a display even for --help.
    switch (vellumar::CheckWindowStart(args, std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                                       std::getenv("QT_QPA_PLATFORM"))) {
        case vellumar::WindowStart::Help:
            std::fputs(vellumar::WindowHelpText().c_str(), stdout);
            std::printf("\n%s\n", vellumar::DescribeSettingsPlace(vellumar::CurrentSettingsPlace()).c_str());
            return 0;
        case vellumar::WindowStart::Version:
            std::printf("%s\n", vellumar::WindowVersionText().c_str());
            return 0;
        case vellumar::WindowStart::NoDisplay:
            std::fprintf(stderr, "%s\n", vellumar::NoDisplayText().c_str());
            return 2;
        case vellumar::WindowStart::Window:
            break;
    }
    const vellumar::JobsOption jobs = vellumar::ScanJobs(args);
    if (!jobs.Error.empty()) {
        std::fprintf(stderr, "vellumar: %s\n", jobs.Error.c_str());
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("Vellumar");
    vellumar::VellumarShell shell(args, vellumar::CurrentSettingsPlace());
    shell.Show();
    const int status = QApplication::exec();
    return status != 0 ? status : shell.ExitStatus();
}
