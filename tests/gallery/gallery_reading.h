// What the naming tests share: pictures of a chosen size under any name, the
// size a thumbnail file really has, and the pictures' lines read back from
// index pages written with LineTemplates.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/text.h"
#include "model/settings.h"
#include "tests/support/gif_encoder.h"
#include "tests/support/pictures.h"
#include "tests/support/temp_dir.h"

namespace vellumar::test {

// A GIF for a name ending in ".gif" (any case), a JPEG for any other.
inline std::string PictureBytes(const std::string& name, int width, int height) {
    const std::string lower = ToLowerAscii(name);
    if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".gif") == 0) {
        GifFile gif;
        gif.globalTable = RampTable(256);
        GifFrame frame;
        frame.width = width;
        frame.height = height;
        frame.indices = PhotoLikeIndices(width, height, 256);
        gif.frames = {frame};
        const std::vector<uint8_t> bytes = EncodeGif(gif);
        return std::string(bytes.begin(), bytes.end());
    }
    const std::vector<uint8_t> bytes = MakeJpeg(width, height);
    return std::string(bytes.begin(), bytes.end());
}

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

// The frame size of a JPEG file's bytes; 0 x 0 when there is none.
inline Size JpegSize(const std::string& bytes) {
    for (size_t i = 2; i + 9 < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) != 0xFF) return {};
        const auto marker = static_cast<unsigned char>(bytes[i + 1]);
        const auto at = [&](size_t k) { return static_cast<int>(static_cast<unsigned char>(bytes[k])); };
        if (marker >= 0xC0 && marker <= 0xC2)
            return Size{at(i + 7) * 256 + at(i + 8), at(i + 5) * 256 + at(i + 6)};
        i += 2 + static_cast<size_t>(at(i + 2) * 256 + at(i + 3));
    }
    return {};
}

// The picture box shows, between "|", the picture's link, the thumbnail's
// address and the link page's address; ThumbDir stays empty, so the picture's
// link is its name as an address.
inline void UseLineTemplates(TGallerySettings& s) {
    s.BlockStart = "";
    s.PictureEdit = "P|<PicLink>|<ThumbName>|<DisplayLink>|";
    s.PicEmptyEdit = "";
    s.BlockSep = "";
    s.TextBoxEdit = "";
    s.TextEmptyEdit = "";
    s.BlockEnd = "";
    s.LinkToHTML = true;
    s.HTMLImageLinkEdit = "<IMG SRC=\"<PicLink>\">";
    s.TextBoxCase = CaseUnchanged;
}

inline std::string HtmlUnescape(const std::string& text) {
    static const std::pair<const char*, char> kRefs[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto& [ref, c] : kRefs) {
            if (text.compare(i, std::char_traits<char>::length(ref), ref) == 0) {
                out.push_back(c);
                i += std::char_traits<char>::length(ref);
                replaced = true;
                break;
            }
        }
        if (!replaced) out.push_back(text[i++]);
    }
    return out;
}

inline std::string PercentDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// A picture's line of an index page, addresses turned back into file names.
struct PagedLine {
    std::string page;
    std::string picture;
    std::string thumb;
    std::string link;
    std::string rawLine;
};

// Every "P|" line of the index pages page00001.html, page00002.html, ... of dir.
inline std::vector<PagedLine> ReadPagedLines(const std::string& dir) {
    std::vector<PagedLine> lines;
    for (int n = 1;; ++n) {
        std::string number = std::to_string(n);
        const std::string page = "page" + std::string(5 - number.size(), '0') + number + ".html";
        if (!FileExists(dir + page)) break;
        const std::string text = ReadFile(dir + page);
        for (size_t at = text.find("P|"); at != std::string::npos; at = text.find("P|", at + 2)) {
            const size_t end = text.find("|\r\n", at);
            std::vector<std::string> fields;
            size_t from = at + 2;
            while (from <= end) {
                const size_t bar = text.find('|', from);
                fields.push_back(text.substr(from, bar - from));
                from = bar + 1;
            }
            if (fields.size() != 3) continue;
            lines.push_back(PagedLine{page, PercentDecode(HtmlUnescape(fields[0])),
                                      PercentDecode(HtmlUnescape(fields[1])),
                                      PercentDecode(HtmlUnescape(fields[2])), text.substr(at, end - at + 1)});
            at = end;
        }
    }
    return lines;
}

}  // namespace vellumar::test
