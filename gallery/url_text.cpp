/*
 * Percent-encodes file names for page addresses, byte by byte. UrlPath cuts a path at each "/" and
 * hands the pieces to UrlSegment, so a space beside a slash counts as an edge space: "a b/ c#"
 * becomes "a b/%20c%23".
 */
#include "gallery/url_text.h"

namespace vellumar {

namespace {

bool NeedsEncoding(unsigned char c) {
    return c < 0x20 || c >= 0x7F || c == '%' || c == '#' || c == '?' || c == '\\' || c == ':';
}

void AppendEncoded(std::string& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.push_back('%');
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0x0F]);
}

}  // namespace

std::string UrlSegment(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        // Unsigned, so that bytes from 0x80 on pass the >= 0x7F test and give hex indexes from 0
        // to 15: 0xE9 becomes "%E9".
        const auto c = static_cast<unsigned char>(name[i]);
        // A browser strips blanks at either end of an address; a segment that
        // ends the address (or starts it) must keep its own.
        const bool edgeSpace = c == ' ' && (i == 0 || i + 1 == name.size());
        if (edgeSpace || NeedsEncoding(c))
            AppendEncoded(out, c);
        else
            out.push_back(static_cast<char>(c));
    }
    return out;
}

std::string UrlPath(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    size_t from = 0;
    for (;;) {
        const size_t slash = path.find('/', from);
        const std::string_view segment =
            path.substr(from, slash == std::string_view::npos ? std::string_view::npos : slash - from);
        out += UrlSegment(segment);
        if (slash == std::string_view::npos) break;
        out.push_back('/');
        // May equal path.size(), which substr accepts: "a/" ends with an empty segment and keeps
        // its slash.
        from = slash + 1;
    }
    return out;
}

}  // namespace vellumar
