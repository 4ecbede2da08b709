// Themes: a folder that gives a gallery its look in one step. It holds the
// index pages' header and footer ("header.html", "footer.html", required),
// the link pages' header and footer ("link-header.html", "link-footer.html",
// optional), the album indexes' header and footer ("album-header.html",
// "album-footer.html", optional) and "templates.txt", the templates of the Advanced dialog:
//
//   ; a comment (lines starting with ";" or "#", and empty lines, are skipped)
//   PictureEdit=<figure>...</figure>
//   LinkToHTML=on
//
// Each line names a setting, then "=", then its text to the end of the line,
// taken as it stands. The settings a theme may give are the schema's rows
// marked Theme::May (setting_names.h): the ten templates, EntryPage (the name
// of the page that leads to the first index page), LinkToHTML ("on" or
// "off", as every flag here), and the picture settings (ThumbWidth,
// ThumbHeight, TextBoxHeight, TextFontSize, ThumbLine, RowsPerPage,
// TextBoxCase, IncludeRes, IncludeSize, ...), each held to what its field
// takes; a setting the file leaves out keeps its value.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "model/settings.h"

namespace vellumar {

// A theme that cannot be found or read, with the reason in its text.
class ThemeError : public VellumarError {
  public:
    using VellumarError::VellumarError;
};

// The values of a templates file, in file order.
struct ThemeTemplates {
    // Setting name and text, every setting given but LinkToHTML.
    std::vector<std::pair<std::string, std::string>> values;
    bool linkToHtmlGiven = false;
    bool linkToHtml = false;
};

// The longest templates file read.
inline constexpr size_t kThemeTemplatesMaxBytes = 64 * 1024;

// Reads a templates file's bytes (lines end at CR, CR LF or LF; character 26
// ends the file). source names the file in messages. Throws ThemeError for an
// unknown or repeated setting, a setting a theme may not give, a line without
// "=", a text longer than its field (255 bytes for a template), a flag other
// than "on" or "off", or a value its setting refuses.
ThemeTemplates ParseThemeTemplates(std::string_view bytes, const std::string& source);

// The program's own themes: the installed themes (exeDir +
// "../share/vellumar/themes/") for an installed program, otherwise the themes
// of the source tree the program was built from. Each ends with "/".
std::vector<std::string> ThemeSearchDirs(const std::string& exeDir);

// Where a theme name is looked up, first to last: the user's themes
// ($XDG_DATA_HOME/vellumar/themes/, by default ~/.local/share/...), the
// program's own (ThemeSearchDirs), then those of the XDG data folders
// ($XDG_DATA_DIRS, by default /usr/local/share and /usr/share, each +
// "/vellumar/themes/"). Relative XDG folders are ignored; a folder comes once.
// The arguments are the environment's values, null when unset.
std::vector<std::string> ThemeSearchPath(const std::string& exeDir, const char* xdgDataHome,
                                         const char* xdgDataDirs, const char* home);
// ThemeSearchPath of the running program, from its environment.
std::vector<std::string> CurrentThemeSearchPath();

// A theme that can be chosen: its name and its folder (ending with "/").
struct ThemeChoice {
    std::string name;
    std::string dir;
    bool operator==(const ThemeChoice&) const = default;
};

// Every theme of searchDirs by name (a folder holding header.html,
// footer.html and templates.txt), sorted by name; of two of one name, the
// first folder's, as FindTheme finds it.
std::vector<ThemeChoice> ListThemes(const std::vector<std::string>& searchDirs);

// The theme folder (absolute, ending with "/") for nameOrDir: a path to a
// folder when it holds a "/" ("./mine" for one in the working directory),
// otherwise a name looked up in searchDirs in order. Throws ThemeError naming
// the places looked in.
std::string FindTheme(const std::string& nameOrDir, const std::vector<std::string>& searchDirs);

// Puts the theme in themeDir into settings: HeadFile and FootFile name its
// index header and footer, HTMLFileHeader and HTMLFileFooter its link-page
// header and footer, AlbumHeadFile and AlbumFootFile its album indexes'
// (each empty when it has none), and its templates file's values
// replace those settings. Throws ThemeError, leaving settings unchanged.
void ApplyTheme(const std::string& themeDir, TGallerySettings& settings);

// FindTheme, then ApplyTheme, and Theme set to the theme as named: the name,
// or for a folder its absolute path. What --theme and the window's Theme
// choice do. Throws ThemeError, leaving settings unchanged.
void ApplyNamedTheme(const std::string& nameOrDir, const std::vector<std::string>& searchDirs,
                     TGallerySettings& settings);

}  // namespace vellumar
