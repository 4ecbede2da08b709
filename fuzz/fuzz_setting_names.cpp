// Takes arbitrary bytes as the batch program's "--set NAME=VALUE" and
// "--shard K/N" arguments. A value that is taken must be one the window's
// field could hold (its length, its characters, one line, at least its
// minimum) and must leave settings that a configuration file can store; a
// refusal names the setting and changes nothing. A shard that is taken is a
// part of the list, and the parts of one N cover every position once.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/text.h"
#include "cli/batch_options.h"
#include "config/config_file.h"
#include "model/setting_names.h"
#include "model/settings.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_setting_names: %s\n", what);
    std::abort();
}

void CheckSet(const std::string& argument) {
    const size_t equals = argument.find('=');
    if (equals == std::string::npos) return;
    const vellumar::SettingName* setting = vellumar::FindSetting(argument.substr(0, equals));
    if (setting == nullptr) return;
    const std::string value = argument.substr(equals + 1);
    vellumar::TGallerySettings settings;
    const std::optional<std::string> refusal = vellumar::SetSetting(settings, *setting, value);
    if (refusal) {
        if (refusal->rfind(std::string(setting->name) + " accepts ", 0) != 0)
            Fail("refusal without the name");
        if (!(settings == vellumar::TGallerySettings{})) Fail("a refusal changed the settings");
        return;
    }
    if (setting->kind == vellumar::SettingKind::Text) {
        const std::string& held = settings.*setting->text;
        if (held.size() > setting->limit) Fail("longer than the field");
        for (char c : held) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) Fail("a control character");
            if (setting->keyPress != nullptr && !setting->keyPress(c)) Fail("a character the field refuses");
        }
        if (setting->clamp != nullptr && vellumar::StrToInt(held) < setting->clamp->minimum)
            Fail("below the minimum");
    }
    try {
        vellumar::EncodeConfig(settings);
    } catch (const vellumar::VellumarError&) {
        Fail("taken settings that cannot be saved");
    }
}

void CheckShard(const std::string& argument) {
    const std::optional<vellumar::Shard> shard = vellumar::ParseShard(argument);
    if (!shard) return;
    if (shard->index < 1 || shard->index > shard->count) Fail("a shard outside 1..N");
    if (shard->count > 1000) return;  // the cover check below is for small N
    constexpr size_t kList = 50;
    std::vector<int> seen(kList, 0);
    for (int k = 1; k <= shard->count; ++k)
        for (size_t i : vellumar::ShardIndexes(kList, vellumar::Shard{k, shard->count})) {
            if (i >= kList || i % static_cast<size_t>(shard->count) != static_cast<size_t>(k - 1))
                Fail("a position outside its part");
            ++seen[i];
        }
    for (int n : seen)
        if (n != 1) Fail("the parts do not cover the list once");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string argument(reinterpret_cast<const char*>(data), size);
    CheckSet(argument);
    CheckShard(argument);
    return 0;
}
