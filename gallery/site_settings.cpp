#include "gallery/site_settings.h"

#include <string_view>

#include "base/errors.h"
#include "base/file_io.h"
#include "model/run_plan.h"
#include "model/setting_names.h"
#include "model/settings.h"

namespace vellumar {

namespace {

// Changed whenever what the site writes for the same settings changes, so
// that albums made by another version are made again.
constexpr std::string_view kSiteOutputVersion = "site 1";

// The largest frame file read into the pages' digest.
constexpr size_t kMaxFrameBytes = size_t{64} << 20;

// FNV-1a, 64 bits, over length-prefixed fields, so that no two lists of
// fields give the same bytes.
class Digest {
  public:
    void Add(std::string_view bytes) {
        const std::string length = std::to_string(bytes.size()) + ":";
        Mix(length);
        Mix(bytes);
    }
    void Add(int64_t value) { Add(std::to_string(value)); }
    void AddFile(const std::string& path) {
        FileBytes file;
        if (path.empty() || ReadWholeFile(path, kMaxFrameBytes, file) != FileRead::Read) {
            Add("(none)");
            return;
        }
        Add(std::string_view(reinterpret_cast<const char*>(file.data.get()), file.size));
    }
    uint64_t Value() const { return hash_; }

  private:
    void Mix(std::string_view bytes) {
        for (char c : bytes) {
            hash_ ^= static_cast<unsigned char>(c);
            hash_ *= 0x100000001b3ULL;
        }
    }
    uint64_t hash_ = 0xcbf29ce484222325ULL;
};

}  // namespace

WebCopyRequest WebCopyRequestFor(const RunPlan& plan) {
    WebCopyRequest request;
    request.maxWidth = plan.LargeWidth;
    request.maxHeight = plan.LargeHeight;
    request.jpegQuality = plan.LargeQuality;
    return request;
}

uint64_t PicturesDigest(const RunPlan& plan) {
    const TGallerySettings& s = plan.settings;
    Digest d;
    d.Add(kSiteOutputVersion);
    for (const std::string* text :
         {&s.ThumbWidth, &s.ThumbHeight, &s.JQuality, &s.LargeSize, &s.BrokenThumbSize})
        d.Add(*text);
    for (int64_t value :
         {int64_t{s.SQuality}, int64_t{s.LargeQuality}, int64_t{s.PJPEG}, int64_t{s.Originals}})
        d.Add(value);
    return d.Value();
}

uint64_t PagesDigest(const RunPlan& plan) {
    const TGallerySettings& s = plan.settings;
    Digest d;
    d.Add(kSiteOutputVersion);
    // Every setting the record names, except the run's own places and how a
    // re-run compares; the frame files by their bytes.
    for (const TextSettingRule& rule : TextSettingRules()) {
        const std::string_view name = rule.name;
        if (name == "PicDir" || name == "DirFile" || name == "SiteDir") continue;
        d.Add(name);
        const std::string& value = s.*rule.member;
        if (name == "HeadFile" || name == "FootFile" || name == "HTMLFileHeader" || name == "HTMLFileFooter")
            d.AddFile(value);
        else
            d.Add(value);
    }
    for (const ChoiceSettingRule& rule : ChoiceSettingRules()) {
        d.Add(rule.name);
        d.Add(s.*rule.member);
    }
    for (const FlagSettingRule& rule : FlagSettingRules()) {
        if (std::string_view(rule.name) == "UseDirList" || std::string_view(rule.name) == "VerifyContent")
            continue;
        d.Add(rule.name);
        d.Add(int64_t{s.*rule.member});
    }
    d.Add(int64_t{s.Originals});
    return d.Value();
}

}  // namespace vellumar
