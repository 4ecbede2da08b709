// Loads arbitrary bytes as a configuration record. Whatever loads must save
// and load again to the same settings and the same bytes; whatever does not
// load must leave the settings untouched.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/errors.h"
#include "config/config_file.h"
#include "model/message_boxes.h"
#include "model/settings.h"

namespace {

using vellumar::ConfigLoad;
using vellumar::TGallerySettings;

class CountingBoxes : public vellumar::MessageBoxes {
  public:
    void Warning(const std::string& text) override {
        if (text.rfind("The configuration file holds values that the fields do not take", 0) == 0) {
            ++refusals;
            return;
        }
        if (text.rfind("The configuration file's settings block ", 0) == 0) {
            ++blockWarnings;
            return;
        }
        if (text != "Old configuration file, it is ignored.") Fail("unexpected warning");
        ++warnings;
    }
    void Error(const std::string&) override { Fail("error box"); }
    bool Confirm(const std::string&) override {
        Fail("confirm box");
        return false;
    }
    void ErrorBox(const std::string&) override { Fail("error box"); }
    int warnings = 0;
    int refusals = 0;       // loads that kept settings whose file values no field takes
    int blockWarnings = 0;  // a settings block after the layout not read, or not taken whole

    [[noreturn]] static void Fail(const char* what) {
        std::fprintf(stderr, "fuzz_config: %s\n", what);
        std::abort();
    }
};

void Check(bool ok, const char* what) {
    if (!ok) CountingBoxes::Fail(what);
}

bool ChoiceOk(int32_t index, int32_t items) { return index >= -1 && index < items; }

// A directory of our own for the file round trip, made once per process.
// Removed with what it holds when the process ends.
struct WorkDirectory {
    std::string path;
    ~WorkDirectory() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

const std::string& WorkDir() {
    static const WorkDirectory dir{[] {
        // TMPDIR=/dev/shm keeps the file system out of the measured speed.
        const char* tmp = std::getenv("TMPDIR");
        std::string templ =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fuzz_config-XXXXXX";
        if (::mkdtemp(templ.data()) == nullptr) CountingBoxes::Fail("mkdtemp");
        return templ + "/";
    }()};
    return dir.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TGallerySettings before;
    TGallerySettings settings = before;
    CountingBoxes boxes;
    const int32_t version = size >= 4
                                ? static_cast<int32_t>(uint32_t{data[0]} | uint32_t{data[1]} << 8 |
                                                       uint32_t{data[2]} << 16 | uint32_t{data[3]} << 24)
                                : 0;
    ConfigLoad result;
    try {
        result = vellumar::ParseConfig(data, size, settings, boxes);
    } catch (const vellumar::ReadError&) {
        Check(size < 4 || (version == vellumar::kConfigVersion && size < vellumar::kConfigFileSize),
              "read error on a long file");
        Check(settings == before && boxes.warnings == 0, "a failed load changed something");
        return 0;
    }
    if (result == ConfigLoad::OldVersion) {
        Check(size >= 4 && version != vellumar::kConfigVersion, "warning for the current version");
        Check(settings == before && boxes.warnings == 1, "an ignored file changed something");
        return 0;
    }
    Check(result == ConfigLoad::Loaded, "unexpected result");
    Check(version == vellumar::kConfigVersion && size >= vellumar::kConfigFileSize && boxes.warnings == 0,
          "loaded a bad file");
    Check(ChoiceOk(settings.SQuality, 5) && ChoiceOk(settings.TextBoxCase, 4) &&
              ChoiceOk(settings.SEQuality, 4),
          "choice outside its list");
    Check(settings.HTMLBaseName.size() <= 50 && settings.ThumbDir.size() <= 50 &&
              settings.HeadFile.size() <= 255 && settings.HTMLFileFooter.size() <= 255,
          "text beyond its capacity");
    // Whatever the file held, every text is one its field could have been typed with.
    for (const vellumar::TextSettingRule& rule : vellumar::TextSettingRules())
        Check(vellumar::TextSettingAccepts(rule, settings.*rule.member), "a loaded text its field refuses");
    const int refusals = boxes.refusals;

    // Every integer arrives as decimal text, so saving cannot fail to convert.
    const std::vector<uint8_t> encoded = vellumar::EncodeConfig(settings);
    Check(encoded.size() >= vellumar::kConfigFileSize, "encoded size");
    const int blockWarnings = boxes.blockWarnings;
    TGallerySettings again;
    Check(vellumar::ParseConfig(encoded.data(), encoded.size(), again, boxes) == ConfigLoad::Loaded,
          "own record not loaded");
    Check(again == settings, "round trip changed the settings");
    Check(boxes.refusals == refusals && boxes.blockWarnings == blockWarnings,
          "the program's own record refused");
    Check(vellumar::EncodeConfig(again) == encoded, "round trip changed the bytes");

    // The last padding byte picks the inputs that also go through a real file.
    if (data[vellumar::kConfigFileSize - 1] & 1) {
        const std::string path = WorkDir() + "vellumar.cfg";
        Check(vellumar::SaveConfig(path, settings), "save failed");
        TGallerySettings fromFile;
        Check(vellumar::LoadConfig(path, fromFile, boxes) == ConfigLoad::Loaded && fromFile == settings,
              "file round trip");
        ::unlink(path.c_str());
    }
    return 0;
}
