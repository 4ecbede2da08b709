// The site manifest's parser over arbitrary bytes. Beyond ending at all:
// every picture it takes has a plain file name, sizes that a picture can
// have and a hash of the right form, and a manifest written from what it
// took reads back as the same, in the same bytes when written again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>

#include "gallery/site_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<vellumar::SiteManifest> manifest = vellumar::ParseSiteManifest(text);
    if (!manifest) return 0;
    std::unordered_set<std::string> names;
    for (const vellumar::ManifestPicture& p : manifest->pictures) {
        if (p.name.empty() || p.name.size() > 255 || p.name == "." || p.name == ".." ||
            p.name.find('/') != std::string::npos || p.name.find('\0') != std::string::npos)
            std::abort();
        if (!names.insert(p.name).second) std::abort();
        if (p.size < 0 || (!p.hash.empty() && p.hash.size() != 64)) std::abort();
        if (p.broken && (p.reason < 0 || p.reason > 2)) std::abort();
        if (!p.broken && (p.width < 1 || p.height < 1 || p.thumbWidth < 1 || p.copyWidth < 1)) std::abort();
    }
    const std::string written = vellumar::FormatSiteManifest(*manifest);
    const std::optional<vellumar::SiteManifest> again = vellumar::ParseSiteManifest(written);
    if (!again || *again != *manifest) std::abort();
    if (vellumar::FormatSiteManifest(*again) != written) std::abort();
    return 0;
}
