// Where the program keeps its configuration file "vellumar.cfg" and its log
// "vellumar.log". A copy run from where it was built or unpacked keeps them
// beside the executable; an installed program (one with "../share/vellumar/"
// beside its directory) keeps them per user in $XDG_CONFIG_HOME/vellumar/,
// by default ~/.config/vellumar/.
#pragma once

#include <string>

namespace vellumar {

struct SettingsPlace {
    bool installed = false;  // per user, under the XDG configuration folder
    std::string dir;         // the folder, ending with "/"

    std::string ConfigPath() const { return dir + "vellumar.cfg"; }
    std::string LogPath() const { return dir + "vellumar.log"; }
    bool operator==(const SettingsPlace&) const = default;
};

// The installed program's data folder ("<prefix>/share/vellumar/", written as
// exeDir + "../share/vellumar/") when it exists, otherwise empty. exeDir ends
// with "/".
std::string InstalledDataDir(const std::string& exeDir);

// The place for a program in exeDir, given the values of XDG_CONFIG_HOME and
// HOME (null when unset). A relative or empty XDG_CONFIG_HOME is ignored, as
// the XDG base directory rules say; without HOME the password database's home
// directory is taken.
SettingsPlace SettingsPlaceFor(const std::string& exeDir, const char* xdgConfigHome, const char* home);

// The place of the running program, from /proc/self/exe and the environment.
SettingsPlace CurrentSettingsPlace();

// One line for the user: "Settings and log: <dir> (per user, installed
// program)" or "Settings and log: <dir> (beside the executable)".
std::string DescribeSettingsPlace(const SettingsPlace& place);

// Makes dir and every missing folder above it, each new one with mode 0700,
// so that a first save into the per-user place succeeds. Returns 0 when dir
// exists afterwards, otherwise the errno value of the level that failed.
int CreateSettingsDirectory(const std::string& dir);

}  // namespace vellumar
