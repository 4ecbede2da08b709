// Themes: a folder that gives a gallery its look in one step. It holds the
// index pages' header and footer ("header.html", "footer.html", required),
// the link pages' header and footer ("link-header.html", "link-footer.html",
// optional) and "templates.txt", the templates of the Advanced dialog:
//
//   ; a comment (lines starting with ";" or "#", and empty lines, are skipped)
//   PictureEdit=<figure>...</figure>
//   LinkToHTML=on
//
// Each line names a setting, then "=", then its text to the end of the line,
// taken as it stands. The settings a theme may give are the ten templates,
// EntryPage (the name of the page that leads to the first index page) and
// LinkToHTML ("on" or "off"); a setting the file leaves out keeps its value.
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
    std::vector<std::pair<std::string, std::string>> values;  // setting name, text
    bool linkToHtmlGiven = false;
    bool linkToHtml = false;
};

// The longest templates file read.
inline constexpr size_t kThemeTemplatesMaxBytes = 64 * 1024;

// Reads a templates file's bytes (lines end at CR, CR LF or LF; character 26
// ends the file). source names the file in messages. Throws ThemeError for an
// unknown or repeated setting, a line without "=", a text longer than a
// template may be (255 bytes) or a LinkToHTML other than "on" or "off".
ThemeTemplates ParseThemeTemplates(std::string_view bytes, const std::string& source);

// Where a theme name is looked up: the installed themes (exeDir +
// "../share/vellumar/themes/") for an installed program, otherwise the themes
// of the source tree the program was built from. Each ends with "/".
std::vector<std::string> ThemeSearchDirs(const std::string& exeDir);

// The theme folder (absolute, ending with "/") for nameOrDir: a path to a
// folder when it holds a "/" ("./mine" for one in the working directory),
// otherwise a name looked up in searchDirs in order. Throws ThemeError naming
// the places looked in.
std::string FindTheme(const std::string& nameOrDir, const std::vector<std::string>& searchDirs);

// Puts the theme in themeDir into settings: HeadFile and FootFile name its
// index header and footer, HTMLFileHeader and HTMLFileFooter its link-page
// header and footer (empty when it has none), and its templates file's values
// replace those settings. Throws ThemeError, leaving settings unchanged.
void ApplyTheme(const std::string& themeDir, TGallerySettings& settings);

}  // namespace vellumar
