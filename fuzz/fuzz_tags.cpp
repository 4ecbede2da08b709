// Template expansion over arbitrary templates, names and block templates.
// Beyond ending at all, two properties are checked: a template without "<"
// comes back unchanged, and when no template holds a double quote none appears
// in the result, whatever the picture's name and ThumbDir hold.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/errors.h"
#include "gallery/tags.h"
#include "model/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t flags = data[0];
    // The rest is split at NUL bytes: template, name, PicRezEdit, PicSizeEdit, ThumbDir.
    std::vector<std::string> parts(5);
    size_t part = 0;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0) {
            if (++part == parts.size()) break;
            continue;
        }
        parts[part].push_back(static_cast<char>(data[i]));
    }
    vellumar::TGallerySettings s;
    s.PicRezEdit = parts[2];
    s.PicSizeEdit = parts[3];
    s.ThumbDir = parts[4];
    s.LinkToHTML = flags & 1;
    s.IncludeRes = flags & 2;
    s.IncludeSize = flags & 4;
    s.TextBoxCase = (flags >> 3) & 3;
    vellumar::PictureEntry p;
    p.Name = parts[1];
    p.SizeText = "1k";
    const vellumar::TagContext ctx{s, p, vellumar::ApplyTextBoxCase(s, p.Name), "page00001.html"};

    const std::string out = vellumar::ExpandTags(parts[0], (flags & 32) != 0, ctx);
    if (parts[0].find('<') == std::string::npos && out != parts[0]) std::abort();
    const bool quoteFree = (parts[0] + parts[2] + parts[3]).find('"') == std::string::npos;
    if (quoteFree && out.find('"') != std::string::npos) std::abort();
    return 0;
}
