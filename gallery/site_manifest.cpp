/*
 * Writes a site album's manifest as text and reads it back, refusing text that strays from the
 * format instead of repairing it. Reading goes from lines to fields to one ManifestPicture a line;
 * the first bad line, field or name makes the whole result none, so a caller gets a full manifest
 * or nothing. Names are escaped and unescaped around the same byte test, which keeps spaces and
 * line ends out of them. The writer checks nothing and relies on its caller for values the reader
 * will take.
 */
#include "gallery/site_manifest.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <unordered_set>

namespace vellumar {

namespace {

constexpr std::string_view kFirstLine = "vellumar-site-manifest 1";
constexpr size_t kMaxNameBytes = 255;  // a file name's most
constexpr size_t kHashDigits = 64;

// Covers the space, CR and LF that the reader splits on. The parameter is unsigned because bytes
// from 0x80 up, as in UTF-8 names, would be negative in a signed char and count as below 0x21.
bool NeedsEscape(unsigned char c) { return c < 0x21 || c == 0x7F || c == '%'; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsLowerHex(std::string_view text) {
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Leading zeros are kept, since Digest takes exactly 16 digits.
std::string Hex16(uint64_t value) {
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(value));
    return out;
}

// The fields of a line, split at single spaces; an empty field is an error.
bool SplitFields(std::string_view line, std::vector<std::string_view>& fields) {
    // The fields are views into line and last only as long as the bytes being parsed. After a
    // trailing space substr gives an empty field, so such a line is refused.
    fields.clear();
    size_t from = 0;
    while (true) {
        const size_t space = line.find(' ', from);
        const std::string_view field =
            line.substr(from, space == std::string_view::npos ? line.npos : space - from);
        if (field.empty()) return false;
        fields.push_back(field);
        if (space == std::string_view::npos) return true;
        from = space + 1;
    }
}

template <typename Int>
bool Number(std::string_view text, Int& out, Int minimum) {
    // Twenty characters hold the longest int64_t, "-9223372036854775808". "0" is taken, "07" is
    // not.
    if (text.empty() || text.size() > 20 || (text.size() > 1 && text[0] == '0')) return false;
    const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), out);
    // The whole field must be used up: "12x" stops at the x and is refused. A value too big for
    // Int is an error and does not wrap.
    return err == std::errc() && end == text.data() + text.size() && out >= minimum;
}

bool Digest(std::string_view line, std::string_view key, uint64_t& out) {
    if (line.size() != key.size() + 17 || line.substr(0, key.size()) != key || line[key.size()] != ' ')
        return false;
    const std::string_view digits = line.substr(key.size() + 1);
    if (!IsLowerHex(digits)) return false;
    const auto [end, err] = std::from_chars(digits.data(), digits.data() + digits.size(), out, 16);
    return err == std::errc() && end == digits.data() + digits.size();
}

bool Hash(std::string_view text, std::string& out) {
    // An empty hash needs this mark, as SplitFields refuses an empty field.
    if (text == "-") {
        out.clear();
        return true;
    }
    if (text.size() != kHashDigits || !IsLowerHex(text)) return false;
    out.assign(text);
    return true;
}

std::optional<ManifestPicture> PictureLine(const std::vector<std::string_view>& f) {
    ManifestPicture p;
    // The field count is checked before f is indexed further. P and G have 11 fields: letter,
    // size, time, hash, six dimensions and name.
    if ((f[0] == "P" || f[0] == "G") && f.size() == 11) {
        p.copyIsPicture = f[0] == "G";
        if (!Number(f[4], p.width, 1) || !Number(f[5], p.height, 1) || !Number(f[6], p.thumbWidth, 1) ||
            !Number(f[7], p.thumbHeight, 1) || !Number(f[8], p.copyWidth, 1) ||
            !Number(f[9], p.copyHeight, 1))
            return std::nullopt;
    } else if (f[0] == "B" && f.size() == 6) {
        p.broken = true;
        if (!Number(f[4], p.reason, 0) || p.reason > 2) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!Number(f[1], p.size, int64_t{0}) || !Number(f[2], p.mtimeNs, std::numeric_limits<int64_t>::min()) ||
        !Hash(f[3], p.hash))
        return std::nullopt;
    std::optional<std::string> name = UnescapeManifestName(f.back());
    // Checked after unescaping, so the limit counts the real name's bytes and a NUL written as
    // "%00" is seen. What passes names one entry of a directory, never a path.
    if (!name || name->empty() || name->size() > kMaxNameBytes || name->find('/') != std::string::npos ||
        name->find('\0') != std::string::npos || *name == "." || *name == "..")
        return std::nullopt;
    p.name = std::move(*name);
    return p;
}

}  // namespace

std::string EscapeManifestName(std::string_view name) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // "a b%.jpg" becomes "a%20b%25.jpg".
        if (NeedsEscape(byte)) {
            out.push_back('%');
            out.push_back(kDigits[byte >> 4]);
            out.push_back(kDigits[byte & 15]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::optional<std::string> UnescapeManifestName(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte != '%') {
            if (NeedsEscape(byte)) return std::nullopt;
            out.push_back(text[i]);
            continue;
        }
        // Two characters must follow the "%": for "%2" alone, i + 2 equals the size and the text
        // is refused.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = HexValue(text[i + 1]);
        const int low = HexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        const auto decoded = static_cast<unsigned char>(high * 16 + low);
        // One spelling per name: a byte that needs no escape is never escaped.
        if (!NeedsEscape(decoded)) return std::nullopt;
        out.push_back(static_cast<char>(decoded));
        i += 2;
    }
    return out;
}

std::string FormatSiteManifest(const SiteManifest& m) {
    std::string out;
    out += kFirstLine;
    out += "\r\npictures " + Hex16(m.picturesDigest) + "\r\npages " + Hex16(m.pagesDigest) + "\r\n";
    for (const ManifestPicture& p : m.pictures) {
        out += p.broken ? "B " : p.copyIsPicture ? "G " : "P ";
        out +=
            std::to_string(p.size) + " " + std::to_string(p.mtimeNs) + " " + (p.hash.empty() ? "-" : p.hash);
        // A broken picture's line has the reason in place of the dimensions, so dimensions or
        // copyIsPicture set on one do not survive being written and read.
        if (p.broken) {
            out += " " + std::to_string(p.reason);
        } else {
            for (int32_t v : {p.width, p.height, p.thumbWidth, p.thumbHeight, p.copyWidth, p.copyHeight})
                out += " " + std::to_string(v);
        }
        out += " " + EscapeManifestName(p.name) + "\r\n";
    }
    return out;
}

std::optional<SiteManifest> ParseSiteManifest(std::string_view bytes) {
    SiteManifest m;
    std::vector<std::string_view> fields;
    size_t from = 0;
    size_t number = 0;
    std::unordered_set<std::string> names;
    while (from < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", from);
        if (end == std::string_view::npos) return std::nullopt;  // every line ends
        const std::string_view line = bytes.substr(from, end - from);
        // CR LF is stepped over as one line end; taken as two it would leave an empty line, which
        // is refused.
        from = end + (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1);
        ++number;
        if (number == 1) {
            if (line != kFirstLine) return std::nullopt;
        } else if (number == 2) {
            if (!Digest(line, "pictures", m.picturesDigest)) return std::nullopt;
        } else if (number == 3) {
            if (!Digest(line, "pages", m.pagesDigest)) return std::nullopt;
        } else {
            if (!SplitFields(line, fields)) return std::nullopt;
            std::optional<ManifestPicture> p = PictureLine(fields);
            // A second picture of the same name makes the manifest unreadable.
            if (!p || !names.insert(p->name).second) return std::nullopt;
            m.pictures.push_back(std::move(*p));
        }
    }
    // The three header lines must be there; a manifest with no pictures after them is valid.
    if (number < 3) return std::nullopt;
    return m;
}

}  // namespace vellumar
