// What the window program settles before Qt starts: --help and --version are
// printed without a window, and without a display the program says so in one
// line (pointing at vellumar-batch) instead of letting Qt abort.
#pragma once

#include <string>
#include <vector>

namespace vellumar {

enum class WindowStart {
    Window,     // go on: make the application and the windows
    Help,       // print WindowHelpText, exit 0
    Version,    // print WindowVersionText, exit 0
    NoDisplay,  // print NoDisplayText, exit 2
};

// args: the arguments after the program name; display, waylandDisplay,
// qpaPlatform: the values of DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM
// (null when unset; an empty value counts as unset). A display is needed
// unless one of them is set or a "-platform" option is given.
WindowStart CheckWindowStart(const std::vector<std::string>& args, const char* display,
                             const char* waylandDisplay, const char* qpaPlatform);

// The usage of the window program, with the exit statuses of an unattended run.
std::string WindowHelpText();
// "vellumar 1.30"
std::string WindowVersionText();
// The one line said without a display.
std::string NoDisplayText();

// The exit status of an unattended ("/AUTO") run: 2 when it did not start,
// 3 when it stopped on an error or an error box was shown, else 0.
enum class RunEnd;
int AutoRunExitStatus(RunEnd end, int errorBoxes);

}  // namespace vellumar
