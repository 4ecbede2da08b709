// Reads arbitrary bytes as a theme's templates file. Whatever is accepted
// names only settings a theme may give, each once, within a template's length;
// whatever is refused says where.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "config/theme.h"
#include "model/setting_names.h"
#include "model/settings.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_theme: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    vellumar::ThemeTemplates templates;
    try {
        // The name given here is what the handler below looks for at the start of the message; any
        // exception other than ThemeError leaves the function and ends the run.
        templates = vellumar::ParseThemeTemplates(bytes, "fuzz.txt");
    } catch (const vellumar::ThemeError& e) {
        if (std::string_view(e.what()).rfind("fuzz.txt line ", 0) != 0) Fail("error without its place");
        return 0;
    }
    std::set<std::string> names;
    for (const auto& [name, text] : templates.values) {
        // The values are walked as pairs, so a repeated name would show up here, and the insert
        // into the set is what detects it.
        if (!names.insert(name).second) Fail("a setting taken twice");
        if (text.size() > vellumar::limits::Template) Fail("text beyond a template's length");
        if (text.find_first_of("\r\n") != std::string::npos) Fail("a line end inside a text");
        // Name, "=" and text are searched for as one run of bytes, so a parser that trimmed,
        // unescaped or changed the letter case of either side would fail here.
        if (bytes.find(name + "=" + text) == std::string_view::npos) Fail("text not as written");
    }
    size_t themeSettings = 0;
    for (const vellumar::SettingName& s : vellumar::SettingNames()) themeSettings += s.themeMaySet ? 1 : 0;
    if (names.size() >= themeSettings) Fail("more settings than a theme may give");  // LinkToHTML is apart
    for (const auto& [name, text] : templates.values) {
        const vellumar::SettingName* s = vellumar::FindSettingExactly(name);
        if (s == nullptr || !s->themeMaySet) Fail("a setting a theme may not give");
        vellumar::TGallerySettings probe;
        // Free text without a key filter is left out of the trial, its length having been checked
        // above; a number, a choice or a filtered text must also be accepted by SetSetting, which
        // returns something true on refusal.
        const bool isTemplate = s->kind == vellumar::SettingKind::Text && s->keyPress == nullptr;
        if (!isTemplate && vellumar::SetSetting(probe, *s, text)) Fail("a value its setting refuses");
    }
    return 0;
}
