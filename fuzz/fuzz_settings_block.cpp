// Takes arbitrary bytes as what follows a configuration file's layout. A
// block that is read must save and read again to the same settings and the
// same bytes; one that is not read (absent, damaged, newer) must leave every
// block setting at its default; the layout's settings never change.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/settings_block.h"
#include "model/message_boxes.h"
#include "model/setting_names.h"
#include "model/settings.h"

namespace {

using vellumar::TGallerySettings;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_settings_block: %s\n", what);
    std::abort();
}

void Check(bool ok, const char* what) {
    if (!ok) Fail(what);
}

class QuietBoxes : public vellumar::MessageBoxes {
  public:
    void Warning(const std::string& text) override {
        if (text.rfind("The configuration file's settings block ", 0) != 0) Fail("unexpected warning");
        ++warnings;
    }
    void Error(const std::string&) override { Fail("error box"); }
    bool Confirm(const std::string&) override { Fail("confirm box"); }
    void ErrorBox(const std::string&) override { Fail("error box"); }
    int warnings = 0;
};

// The settings with every block setting at its default and no other entries.
TGallerySettings BlockDefaults(TGallerySettings s) {
    const TGallerySettings defaults;
    for (const vellumar::SettingName& n : vellumar::SettingNames())
        if (n.store == vellumar::SettingStore::Block) vellumar::CopySetting(defaults, s, n);
    s.OtherBlockEntries.clear();
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Settings of the layout that are not the defaults, with a theme before the read.
    TGallerySettings before;
    before.ThumbWidth = "240";
    before.Theme = "before";
    TGallerySettings settings = before;
    const vellumar::SettingsBlockResult result = vellumar::ParseSettingsBlock(data, size, settings);
    const bool magic = size >= 4 && std::memcmp(data, vellumar::kSettingsBlockMagic, 4) == 0;
    Check((result.read == vellumar::SettingsBlockRead::Absent) == !magic, "absent when the magic is there");
    Check(BlockDefaults(settings) == BlockDefaults(before), "a layout setting changed");
    if (result.read != vellumar::SettingsBlockRead::Read) {
        Check(settings == BlockDefaults(before), "a block that is not read changed a setting");
        Check(result.refused.empty(), "refusals from a block that is not read");
        Check(result.read == vellumar::SettingsBlockRead::Absent || !result.problem.empty(),
              "no problem named");
    }
    // Every block setting holds a value the setting takes.
    for (const vellumar::SettingName& n : vellumar::SettingNames()) {
        if (n.store != vellumar::SettingStore::Block) continue;
        TGallerySettings again = settings;
        Check(!vellumar::SetSetting(again, n, vellumar::StoredSettingValue(settings, n)) && again == settings,
              "a block setting holds a value it does not take");
    }

    // The program's own block of what was read.
    const std::vector<uint8_t> encoded = vellumar::EncodeSettingsBlock(settings);
    Check(encoded.size() <= vellumar::kSettingsBlockHeaderSize + vellumar::kSettingsBlockMaxEntryBytes,
          "own block too long");
    TGallerySettings reread = before;
    const vellumar::SettingsBlockResult second =
        vellumar::ParseSettingsBlock(encoded.data(), encoded.size(), reread);
    Check(second.read ==
              (encoded.empty() ? vellumar::SettingsBlockRead::Absent : vellumar::SettingsBlockRead::Read),
          "own block not read");
    Check(second.refused.empty(), "own block refused");
    Check(reread == settings, "round trip changed the settings");
    Check(vellumar::EncodeSettingsBlock(reread) == encoded, "round trip changed the bytes");

    // As a whole file: the layout, then these bytes.
    std::vector<uint8_t> file = vellumar::EncodeConfig(BlockDefaults(before));
    file.insert(file.end(), data, data + size);
    TGallerySettings loaded;
    QuietBoxes boxes;
    Check(vellumar::ParseConfig(file.data(), file.size(), loaded, boxes) == vellumar::ConfigLoad::Loaded,
          "the layout did not load");
    Check(loaded == settings, "the file gave other settings than the block");
    std::vector<uint8_t> saved = vellumar::EncodeConfig(loaded);
    Check(saved.size() == vellumar::kConfigFileSize + encoded.size() &&
              std::equal(encoded.begin(), encoded.end(), saved.begin() + vellumar::kConfigFileSize) &&
              std::equal(file.begin(), file.begin() + vellumar::kConfigFileSize, saved.begin()),
          "a save changed the layout's bytes or wrote another block");
    return 0;
}
