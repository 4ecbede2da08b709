/*
 * Decides, before any window exists, whether the program opens one, prints a text or stops for
 * want of a display, and turns the end of an unattended run into an exit status. Nothing here
 * prints, exits or reads the environment. The caller passes the arguments and environment values
 * in and acts on the result, so the functions keep no state and need no order among themselves.
 */
#include "app/window_start.h"

#include "app/run_driver.h"
#include "model/version.h"

namespace vellumar {

namespace {

bool IsSet(const char* value) { return value != nullptr && value[0] != '\0'; }

bool Has(const std::vector<std::string>& args, const char* a, const char* b) {
    for (const std::string& arg : args)
        if (arg == a || arg == b) return true;
    return false;
}

}  // namespace

// The order of the tests is the rule: help wins over version, and both win over the display
// checks, so they also work without a display.
WindowStart CheckWindowStart(const std::vector<std::string>& args, const char* display,
                             const char* waylandDisplay, const char* qpaPlatform) {
    if (Has(args, "--help", "-h")) return WindowStart::Help;
    if (Has(args, "--version", "-V")) return WindowStart::Version;
    if (IsSet(display) || IsSet(waylandDisplay) || IsSet(qpaPlatform)) return WindowStart::Window;
    // The bound i + 1 < size counts the option only when another argument follows, which is not
    // itself checked. With {"-platform"} alone, 0 + 1 < 1 is false and the result is NoDisplay;
    // with {"-platform", "x"} it is Window. Adding on the left also keeps an empty list from
    // wrapping below zero.
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "-platform" || args[i] == "--platform") return WindowStart::Window;
    return WindowStart::NoDisplay;
}

std::string WindowHelpText() {
    return "Usage: vellumar [/CFG FILE]... [/DEBUG] [/AUTO] [--jobs N] [Qt options]\n"
           "\n"
           "Vellumar makes HTML thumbnail galleries of picture directories. The window edits the\n"
           "settings and runs them; vellumar-batch runs the same settings without a window.\n"
           "\n"
           "  /CFG FILE     load the settings from FILE (the window's configuration file); repeatable\n"
           "  /DEBUG        write the debug log vellumar.log\n"
           "  /AUTO         run the settings once the window is up, then close it\n"
           "  --jobs N      thumbnail workers for the run (1 to 256; default: one per processor)\n"
           "  -h, --help    print this help and exit\n"
           "  -V, --version print the version and exit\n"
           "\n"
           "The window needs a display (DISPLAY or WAYLAND_DISPLAY, or QT_QPA_PLATFORM or -platform\n"
           "NAME); without one the program says so and exits with status 2.\n"
           "\n"
           "Exit status of an /AUTO run:\n"
           "  0    the run completed\n"
           "  2    nothing was run (a bad number in a field, a missing header or footer file)\n"
           "  3    the run stopped on an error, or an error box was shown\n"
           "Without /AUTO the status is 0 once the window has opened. Error texts of an /AUTO run also\n"
           "go to standard error.\n";
}

std::string WindowVersionText() { return "vellumar " + VersionText(kProgramVersion); }

std::string NoDisplayText() {
    return "vellumar: the window needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is set; "
           "vellumar-batch makes the same galleries without one";
}

// NotStarted and Failed settle the status whatever errorBoxes says. Completed and Aborted leave it
// to the count: Completed with one box gives 3, Aborted with none gives 0.
int AutoRunExitStatus(RunEnd end, int errorBoxes) {
    switch (end) {
        case RunEnd::NotStarted:
            return 2;
        case RunEnd::Failed:
            return 3;
        case RunEnd::Completed:
        case RunEnd::Aborted:
            break;
    }
    return errorBoxes > 0 ? 3 : 0;
}

}  // namespace vellumar
