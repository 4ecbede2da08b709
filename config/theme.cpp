/*
 * Finds theme folders, reads their templates file and lays the result over existing settings.
 * ApplyNamedTheme runs the whole path: FindTheme turns a name or path into a folder, then
 * ApplyTheme checks the required files, has ParseThemeTemplates validate the templates and fills a
 * copy that replaces the settings at the end. Parsing rejects the file at its first bad line, so
 * the applying step can rely on names and values already accepted. ThemeSearchPath builds the
 * folder list, whose order decides where FindTheme finds a name.
 */
#include "config/theme.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "base/file_io.h"
#include "base/file_system.h"
#include "model/setting_names.h"
#include "model/settings_place.h"

namespace vellumar {

namespace {

constexpr const char* kLinkToHtml = "LinkToHTML";
// ListThemes and ApplyTheme both test this list, so a folder offered as a choice has the files
// that applying it asks for.
constexpr const char* kRequired[] = {"header.html", "footer.html", "templates.txt"};

// The lines of bytes, as the text files of the program are read.
std::vector<std::string_view> Lines(std::string_view bytes) {
    const size_t end = bytes.find('\x1a');
    if (end != std::string_view::npos) bytes = bytes.substr(0, end);
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n') continue;
        lines.push_back(bytes.substr(start, i - start));
        // Steps over the LF of a CR LF pair, so "a\r\nb" gives two lines and not an empty one
        // between them.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // Keeps a last line that has no line end. After a final line end start equals the size, so
    // "a\n" gives one line, not two.
    if (start < bytes.size()) lines.push_back(bytes.substr(start));
    return lines;
}

std::string WithSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

// realpath resolves symbolic links and dot segments, which lets two spellings of one folder
// compare equal. It fails for a folder that does not exist; the path is then kept as given, apart
// from the closing slash.
std::string Absolute(const std::string& dir) {
    char buffer[PATH_MAX];
    return ::realpath(dir.c_str(), buffer) != nullptr ? WithSlash(buffer) : WithSlash(dir);
}

// A template is taken as it stands; every other setting as its field takes it.
bool IsTemplate(const SettingName& setting) {
    return setting.kind == SettingKind::Text && setting.keyPress == nullptr;
}

}  // namespace

ThemeTemplates ParseThemeTemplates(std::string_view bytes, const std::string& source) {
    ThemeTemplates result;
    std::vector<std::string_view> seen;
    int number = 0;
    for (const std::string_view line : Lines(bytes)) {
        // Counted before comments and empty lines are skipped, so the number in a message matches
        // the line in the file.
        ++number;
        const std::string where = source + " line " + std::to_string(number) + ": ";
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) throw ThemeError(where + "no \"=\" after the setting's name");
        const std::string_view name = line.substr(0, equals);
        const std::string text(line.substr(equals + 1));
        for (const std::string_view earlier : seen) {
            if (earlier == name) throw ThemeError(where + std::string(name) + " is given twice");
        }
        seen.push_back(name);
        const SettingName* setting = FindSettingExactly(name);
        if (setting == nullptr || !setting->themeMaySet)
            throw ThemeError(where + "\"" + std::string(name) +
                             "\" is not a template or setting a theme can set");
        if (setting->kind == SettingKind::Flag) {
            if (text != "on" && text != "off")
                throw ThemeError(where + std::string(name) + " is \"on\" or \"off\"");
        } else if (setting->kind == SettingKind::Text && text.size() > setting->limit) {
            throw ThemeError(where + std::string(name) + " is longer than " + std::to_string(setting->limit) +
                             " bytes");
        } else if (!IsTemplate(*setting)) {
            // The value is tried on throwaway settings, so a refusal surfaces here with its line
            // number and ApplyTheme need not check again. Text settings with a keyPress rule come
            // through here too, once their length has passed.
            TGallerySettings probe;
            if (const std::optional<std::string> refusal = SetSetting(probe, *setting, text))
                throw ThemeError(where + *refusal);
        }
        // Reported through its own two fields, so that ApplyTheme can tell "off" from not given.
        if (name == kLinkToHtml) {
            result.linkToHtmlGiven = true;
            result.linkToHtml = text == "on";
            continue;
        }
        result.values.emplace_back(std::string(name), text);
    }
    return result;
}

std::vector<std::string> ThemeSearchDirs(const std::string& exeDir) {
    const std::string data = InstalledDataDir(exeDir);
    if (!data.empty()) return {data + "themes/"};
    return {std::string(VELLUMAR_SOURCE_DIR) + "/themes/"};
}

std::vector<std::string> ThemeSearchPath(const std::string& exeDir, const char* xdgDataHome,
                                         const char* xdgDataDirs, const char* home) {
    std::vector<std::string> dirs;
    auto add = [&dirs](const std::string& dir) {
        // Compares resolved paths but keeps the spelling and the position of the first one added.
        for (const std::string& d : dirs)
            if (Absolute(d) == Absolute(dir)) return;
        dirs.push_back(dir);
    };
    // An unset or relative XDG_DATA_HOME falls through to HOME. When neither is absolute, the list
    // has no user folder.
    if (xdgDataHome != nullptr && xdgDataHome[0] == '/')
        add(WithSlash(xdgDataHome) + "vellumar/themes/");
    else if (home != nullptr && home[0] == '/')
        add(WithSlash(home) + ".local/share/vellumar/themes/");
    // The program's own before the other data folders: a name it ships means
    // the theme of this version, not an older copy installed elsewhere.
    for (const std::string& own : ThemeSearchDirs(exeDir)) add(own);
    const std::string dataDirs =
        xdgDataDirs != nullptr && xdgDataDirs[0] != '\0' ? xdgDataDirs : "/usr/local/share/:/usr/share/";
    size_t start = 0;
    // With "<=" the piece after the last colon is handled too, and start ends one past the size.
    // For "/a:/b" the pieces start at 0 and 3, then start becomes 6, beyond the size of 5. Empty
    // and relative pieces add nothing.
    while (start <= dataDirs.size()) {
        size_t colon = dataDirs.find(':', start);
        if (colon == std::string::npos) colon = dataDirs.size();
        const std::string base = dataDirs.substr(start, colon - start);
        if (!base.empty() && base[0] == '/') add(WithSlash(base) + "vellumar/themes/");
        start = colon + 1;
    }
    return dirs;
}

std::vector<std::string> CurrentThemeSearchPath() {
    return ThemeSearchPath(ExecutableDir(), std::getenv("XDG_DATA_HOME"), std::getenv("XDG_DATA_DIRS"),
                           std::getenv("HOME"));
}

std::vector<ThemeChoice> ListThemes(const std::vector<std::string>& searchDirs) {
    std::vector<ThemeChoice> themes;
    for (const std::string& dir : searchDirs) {
        std::error_code error;
        std::vector<std::string> names;
        // The error_code forms do not throw on a file system error: a folder that is missing or
        // cannot be read yields no names, and the search goes on with the next one.
        for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end;
             it.increment(error))
            names.push_back(it->path().filename().string());
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            // A name FindTheme takes for a name, and a drop-down can show.
            if (name.empty() || name[0] == '.' || name.find_first_of("/\r\n") != std::string::npos) continue;
            // Names are appended directly, so each entry of searchDirs must end with "/", as those
            // of ThemeSearchPath do. FindTheme relies on the same.
            const std::string folder = dir + name + "/";
            bool complete = IsDirectory(folder);
            for (const char* required : kRequired)
                complete = complete && CanOpenForReading(folder + required);
            const bool taken = std::any_of(themes.begin(), themes.end(),
                                           [&name](const ThemeChoice& t) { return t.name == name; });
            if (complete && !taken) themes.push_back({name, Absolute(folder)});
        }
    }
    std::sort(themes.begin(), themes.end(),
              [](const ThemeChoice& a, const ThemeChoice& b) { return a.name < b.name; });
    return themes;
}

std::string FindTheme(const std::string& nameOrDir, const std::vector<std::string>& searchDirs) {
    if (nameOrDir.empty()) throw ThemeError("No theme named");
    // The slash alone decides: "modern" is looked up by name, while "./modern" is a path and never
    // reaches searchDirs.
    if (nameOrDir.find('/') != std::string::npos) {
        if (!IsDirectory(nameOrDir)) throw ThemeError("Theme folder not found: " + nameOrDir);
        return Absolute(nameOrDir);
    }
    std::string places;
    for (const std::string& dir : searchDirs) {
        // Only the folder's existence is tested here; whether it holds a complete theme is left to
        // ApplyTheme.
        if (IsDirectory(dir + nameOrDir)) return Absolute(dir + nameOrDir);
        places += (places.empty() ? "" : ", ") + dir;
    }
    throw ThemeError("Theme \"" + nameOrDir + "\" not found (looked in " + places + ")");
}

void ApplyTheme(const std::string& themeDir, TGallerySettings& settings) {
    const std::string dir = WithSlash(themeDir);
    for (const char* required : kRequired) {
        if (!CanOpenForReading(dir + required))
            throw ThemeError("Theme " + dir + " has no readable " + required);
    }
    FileBytes bytes;
    int error = 0;
    const std::string templatesPath = dir + "templates.txt";
    const FileRead read = ReadWholeFile(templatesPath, kThemeTemplatesMaxBytes, bytes, {}, &error);
    if (read == FileRead::Refused) {
        throw ThemeError(templatesPath + " is larger than " + std::to_string(kThemeTemplatesMaxBytes) +
                         " bytes");
    }
    if (read != FileRead::Read) throw InOutError("read", templatesPath, error);
    const ThemeTemplates templates = ParseThemeTemplates(
        std::string_view(reinterpret_cast<const char*>(bytes.data.get()), bytes.size), templatesPath);

    // Work goes into a copy from here on, so an exception on the way leaves the caller's settings
    // as they were.
    TGallerySettings themed = settings;
    themed.HeadFile = dir + "header.html";
    themed.FootFile = dir + "footer.html";
    // A missing optional file gives an empty setting, not the old value, so no page part of a
    // previously applied theme lingers.
    auto optional = [&dir](const char* name) {
        return CanOpenForReading(dir + name) ? dir + name : std::string();
    };
    themed.HTMLFileHeader = optional("link-header.html");
    themed.HTMLFileFooter = optional("link-footer.html");
    themed.AlbumHeadFile = optional("album-header.html");
    themed.AlbumFootFile = optional("album-footer.html");
    for (const auto& [name, text] : templates.values) {
        // The dereference holds because ParseThemeTemplates lets through only names that
        // FindSettingExactly knows.
        const SettingName& setting = *FindSettingExactly(name);
        if (IsTemplate(setting))
            themed.*setting.text = text;
        else
            SetSetting(themed, setting, text);  // taken when the file was read
    }
    if (templates.linkToHtmlGiven) themed.LinkToHTML = templates.linkToHtml;
    settings = std::move(themed);
}

void ApplyNamedTheme(const std::string& nameOrDir, const std::vector<std::string>& searchDirs,
                     TGallerySettings& settings) {
    const std::string dir = FindTheme(nameOrDir, searchDirs);
    // A second copy is needed because the length of Theme is checked after ApplyTheme has
    // succeeded; without it, a name that is too long would throw with the new look already in
    // settings.
    TGallerySettings themed = settings;
    ApplyTheme(dir, themed);
    // "modern" is stored as typed and can be looked up again, while "./mine" is stored as its
    // absolute path, so it does not depend on the working directory.
    themed.Theme = nameOrDir.find('/') == std::string::npos ? nameOrDir : dir;
    if (themed.Theme.size() > limits::Path) throw ThemeError("Theme folder name too long: " + dir);
    settings = std::move(themed);
}

}  // namespace vellumar
