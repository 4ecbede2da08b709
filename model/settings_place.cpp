/*
 * Decides which folder holds the settings and the log, and creates it on request. Whether the
 * shared data folder exists selects between the executable's own folder and a per-user one, whose
 * base comes from XDG_CONFIG_HOME, then HOME, then the password database. Working out the place
 * creates nothing; CreateSettingsDirectory does that separately.
 */
#include "model/settings_place.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "base/file_system.h"

namespace vellumar {

namespace {

std::string WithSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

std::string PasswordHome() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry gives result 0 with found left null, so both are tested. The entry's
    // strings lie in buffer, so the path is returned as a std::string copy.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr) {
        return {};
    }
    return found->pw_dir;
}

}  // namespace

std::string InstalledDataDir(const std::string& exeDir) {
    const std::string data = exeDir + "../share/vellumar/";
    return IsDirectory(data) ? data : std::string();
}

SettingsPlace SettingsPlaceFor(const std::string& exeDir, const char* xdgConfigHome, const char* home) {
    if (InstalledDataDir(exeDir).empty()) return SettingsPlace{false, exeDir};
    std::string base;
    if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') {
        base = WithSlash(xdgConfigHome);
    } else {
        std::string homeDir = home != nullptr && home[0] != '\0' ? std::string(home) : PasswordHome();
        // Without any home the working directory is the last resort; a
        // relative place is better than none.
        base = homeDir.empty() ? std::string(".config/") : WithSlash(homeDir) + ".config/";
    }
    return SettingsPlace{true, base + "vellumar/"};
}

SettingsPlace CurrentSettingsPlace() {
    return SettingsPlaceFor(ExecutableDir(), std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

std::string DescribeSettingsPlace(const SettingsPlace& place) {
    return "Settings and log: " + place.dir +
           (place.installed ? " (per user, installed program)" : " (beside the executable)");
}

int CreateSettingsDirectory(const std::string& dir) {
    if (dir.empty() || IsDirectory(dir)) return 0;
    // Every level from the top down; the levels that exist are left as they are.
    for (size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        // For "/a/b/" the levels are "/a" and "/a/b": the search starts at 1 to skip the root, and
        // a final slash ends the loop.
        const std::string level = slash == std::string::npos ? dir : dir.substr(0, slash);
        // EEXIST is tolerated because another process may make the level after the check; a plain
        // file at the last level is caught below as ENOTDIR.
        if (!level.empty() && !IsDirectory(level) && ::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
        if (slash == std::string::npos || slash + 1 >= dir.size()) break;
    }
    return IsDirectory(dir) ? 0 : ENOTDIR;
}

}  // namespace vellumar
