/*
 * Byte-wise text helpers that return new strings and keep no state. The case changes and the
 * number parser look at ASCII bytes alone, so the locale plays no part. The two UTF-8 functions
 * differ in strictness: Utf8Prefix looks just for continuation bytes at the cut, while
 * CleanDisplayText checks each sequence in full through Utf8SequenceLength.
 */
#include "base/text.h"

#include <limits>

#include "base/errors.h"

namespace vellumar {

std::string ToLowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string ToUpperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

int32_t StrToInt(const std::string& text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Refuses empty text and a sign with no digits after it.
    if (i == text.size()) throw ConversionError(text);
    int64_t value = 0;
    // The negative limit is one larger: "-2147483648" passes, "2147483648" throws.
    const int64_t limit = negative ? -int64_t{std::numeric_limits<int32_t>::min()}
                                   : int64_t{std::numeric_limits<int32_t>::max()};
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') throw ConversionError(text);
        value = value * 10 + (c - '0');
        // Checking after each digit also keeps value far below the int64_t range, however long the
        // text.
        if (value > limit) throw ConversionError(text);
    }
    return static_cast<int32_t>(negative ? -value : value);
}

std::string Utf8Prefix(std::string_view s, size_t maxBytes) {
    // For "a" followed by C3 A9 and maxBytes 2, s[2] is the continuation byte A9, so cut moves
    // back to 1 and "a" is returned.
    if (s.size() <= maxBytes) return std::string(s);
    // s[cut] is the first byte left out; while it continues a sequence, that
    // sequence would be split, so leave out its earlier bytes too.
    size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    return std::string(s.substr(0, cut));
}

namespace {

// The length of the valid UTF-8 sequence at the start of s, or 0.
size_t Utf8SequenceLength(std::string_view s) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    size_t n = 0;
    uint32_t min = 0;
    if (b0 < 0x80) return 1;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (s.size() < n) return 0;
    // Keeps the payload bits of the lead byte: the mask is 0x1F for n = 2, 0x0F for 3 and 0x07 for
    // 4.
    uint32_t cp = b0 & (0xFF >> (n + 1));
    for (size_t i = 1; i < n; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Refuses overlong forms, values above U+10FFFF and surrogates: E0 80 80 decodes to 0, below
    // the 0x800 a three-byte form needs.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

std::string CleanDisplayText(std::string_view s) {
    std::string out;
    while (!s.empty()) {
        const size_t n = Utf8SequenceLength(s);
        if (n == 0) {
            // Just one byte is dropped, so a valid sequence starting at the next byte is still
            // found.
            out += "\xEF\xBF\xBD";
            s.remove_prefix(1);
            continue;
        }
        const auto b0 = static_cast<unsigned char>(s[0]);
        // C1 controls are U+0080 to U+009F, encoded as C2 80 to C2 9F.
        const bool control =
            b0 < 0x20 || b0 == 0x7F || (n == 2 && b0 == 0xC2 && static_cast<unsigned char>(s[1]) < 0xA0);
        if (!control) out.append(s.substr(0, n));
        s.remove_prefix(n);
    }
    return out;
}

}  // namespace vellumar
