#include "config/theme.h"

#include <climits>
#include <cstdlib>

#include "base/file_io.h"
#include "base/file_system.h"
#include "model/settings_place.h"

namespace vellumar {

namespace {

using TemplateField = std::string TGallerySettings::*;

struct TemplateName {
    const char* name;
    TemplateField field;
};

constexpr TemplateName kTemplates[] = {
    {"PictureEdit", &TGallerySettings::PictureEdit},
    {"TextBoxEdit", &TGallerySettings::TextBoxEdit},
    {"PicEmptyEdit", &TGallerySettings::PicEmptyEdit},
    {"TextEmptyEdit", &TGallerySettings::TextEmptyEdit},
    {"PicRezEdit", &TGallerySettings::PicRezEdit},
    {"PicSizeEdit", &TGallerySettings::PicSizeEdit},
    {"BlockStart", &TGallerySettings::BlockStart},
    {"BlockSep", &TGallerySettings::BlockSep},
    {"BlockEnd", &TGallerySettings::BlockEnd},
    {"HTMLImageLinkEdit", &TGallerySettings::HTMLImageLinkEdit},
    {"EntryPage", &TGallerySettings::EntryPage},
};

constexpr const char* kLinkToHtml = "LinkToHTML";

const TemplateName* FindTemplate(std::string_view name) {
    for (const TemplateName& t : kTemplates) {
        if (name == t.name) return &t;
    }
    return nullptr;
}

// The lines of bytes, as the text files of the program are read.
std::vector<std::string_view> Lines(std::string_view bytes) {
    const size_t end = bytes.find('\x1a');
    if (end != std::string_view::npos) bytes = bytes.substr(0, end);
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n') continue;
        lines.push_back(bytes.substr(start, i - start));
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < bytes.size()) lines.push_back(bytes.substr(start));
    return lines;
}

std::string WithSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

std::string Absolute(const std::string& dir) {
    char buffer[PATH_MAX];
    return ::realpath(dir.c_str(), buffer) != nullptr ? WithSlash(buffer) : WithSlash(dir);
}

}  // namespace

ThemeTemplates ParseThemeTemplates(std::string_view bytes, const std::string& source) {
    ThemeTemplates result;
    std::vector<std::string_view> seen;
    int number = 0;
    for (const std::string_view line : Lines(bytes)) {
        ++number;
        const std::string where = source + " line " + std::to_string(number) + ": ";
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) throw ThemeError(where + "no \"=\" after the setting's name");
        const std::string_view name = line.substr(0, equals);
        const std::string_view text = line.substr(equals + 1);
        for (const std::string_view earlier : seen) {
            if (earlier == name) throw ThemeError(where + std::string(name) + " is given twice");
        }
        seen.push_back(name);
        if (name == kLinkToHtml) {
            if (text != "on" && text != "off") throw ThemeError(where + "LinkToHTML is \"on\" or \"off\"");
            result.linkToHtmlGiven = true;
            result.linkToHtml = text == "on";
            continue;
        }
        if (FindTemplate(name) == nullptr)
            throw ThemeError(where + "\"" + std::string(name) + "\" is not a template a theme can set");
        if (text.size() > limits::Template) {
            throw ThemeError(where + std::string(name) + " is longer than " +
                             std::to_string(limits::Template) + " bytes");
        }
        result.values.emplace_back(std::string(name), std::string(text));
    }
    return result;
}

std::vector<std::string> ThemeSearchDirs(const std::string& exeDir) {
    const std::string data = InstalledDataDir(exeDir);
    if (!data.empty()) return {data + "themes/"};
    return {std::string(VELLUMAR_SOURCE_DIR) + "/themes/"};
}

std::string FindTheme(const std::string& nameOrDir, const std::vector<std::string>& searchDirs) {
    if (nameOrDir.empty()) throw ThemeError("No theme named");
    if (nameOrDir.find('/') != std::string::npos) {
        if (!IsDirectory(nameOrDir)) throw ThemeError("Theme folder not found: " + nameOrDir);
        return Absolute(nameOrDir);
    }
    std::string places;
    for (const std::string& dir : searchDirs) {
        if (IsDirectory(dir + nameOrDir)) return Absolute(dir + nameOrDir);
        places += (places.empty() ? "" : ", ") + dir;
    }
    throw ThemeError("Theme \"" + nameOrDir + "\" not found (looked in " + places + ")");
}

void ApplyTheme(const std::string& themeDir, TGallerySettings& settings) {
    const std::string dir = WithSlash(themeDir);
    for (const char* required : {"header.html", "footer.html", "templates.txt"}) {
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

    TGallerySettings themed = settings;
    themed.HeadFile = dir + "header.html";
    themed.FootFile = dir + "footer.html";
    auto optional = [&dir](const char* name) {
        return CanOpenForReading(dir + name) ? dir + name : std::string();
    };
    themed.HTMLFileHeader = optional("link-header.html");
    themed.HTMLFileFooter = optional("link-footer.html");
    for (const auto& [name, text] : templates.values) themed.*FindTemplate(name)->field = text;
    if (templates.linkToHtmlGiven) themed.LinkToHTML = templates.linkToHtml;
    settings = std::move(themed);
}

}  // namespace vellumar
