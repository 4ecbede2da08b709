/*
 * Renders the settings schema as three texts: a terminal listing, roff entries and a Markdown
 * table. Each walks SettingNames() in its order and takes kind, accepted values and default from
 * the same helpers, so the three agree. Only the listing also reads a live settings object.
 */
#include "cli/settings_listing.h"

#include "model/setting_names.h"

namespace vellumar {

namespace {

std::string Quoted(const std::string& value) { return "\"" + value + "\""; }

std::string Where(const SettingName& s) {
    std::string text = s.store == SettingStore::Layout ? "configuration file layout" : "settings block";
    if (s.themeMaySet) text += "; a theme may set it";
    return text;
}

// roff text: backslashes and hyphens escaped, no line taken for a request.
std::string Roff(const std::string& text) {
    // Escaping goes character by character into a new string, so a backslash added for a hyphen is
    // not escaped again: "a-b" becomes "a\-b".
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // A dot or apostrophe opening a line would make roff read it as a request; the zero-width "\&"
    // in front prevents that. Only the start of the text is checked, so callers pass a single
    // line.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

// Markdown table cell text: the bars escaped.
std::string Cell(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '|') out += '\\';
        out += c;
    }
    return out;
}

// Inline code for a table cell. An empty value gets words instead, as an empty pair of backticks
// would not show as code.
std::string Code(const std::string& value) {
    if (value.empty()) return "(empty)";
    // A value holding a backtick needs the longer fence, with blanks inside to keep it apart from
    // the value: a`b gives `` a`b ``.
    const std::string fence = value.find('`') == std::string::npos ? "`" : "`` ";
    const std::string close = fence == "`" ? "`" : " ``";
    // Bars are escaped even inside the code span, because the table is split into cells first.
    return fence + Cell(value) + close;
}

}  // namespace

std::string SettingsListing(const TGallerySettings& current) {
    std::string text =
        "Every setting, by the name --set NAME=VALUE takes (any case), with its default and the value\n"
        "this run would use (after -c/--no-config, --theme, --header, --footer, --dir-list and --set):\n";
    for (const SettingName& s : SettingNames()) {
        text += "\n" + std::string(s.name) + "\n";
        text += "  about:    " + std::string(s.about) + "\n";
        text += "  kind:     " + std::string(KindName(s)) + " (" + Where(s) + ")\n";
        text += "  accepts:  " + AcceptedValues(s) + "\n";
        text += "  default:  " + Quoted(DefaultSettingValue(s)) + "\n";
        text += "  current:  " + Quoted(SettingValue(current, s)) + "\n";
    }
    return text;
}

std::string SettingsManualEntries() {
    std::string text;
    for (const SettingName& s : SettingNames()) {
        text += ".TP\n.B " + std::string(s.name) + "\n";
        // The sentence is joined before escaping, so hyphens in values and defaults are covered
        // too.
        text += Roff(std::string(s.about) + ". " + KindName(s) + " (" + Where(s) + "): " + AcceptedValues(s) +
                     ". Default: " + Quoted(DefaultSettingValue(s)) + ".") +
                "\n";
    }
    return text;
}

std::string SettingsReadmeTable() {
    std::string text = "| Name | Kind | Accepts | Default | What it is |\n|---|---|---|---|---|\n";
    for (const SettingName& s : SettingNames()) {
        text += "| `" + std::string(s.name) + "` | " + KindName(s) + " (" + Where(s) + ") | " +
                Cell(AcceptedValues(s)) + " | " + Code(DefaultSettingValue(s)) + " | " + Cell(s.about) +
                " |\n";
    }
    return text;
}

}  // namespace vellumar
