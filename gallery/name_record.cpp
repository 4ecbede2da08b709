#include "gallery/name_record.h"

#include <cstdint>

#include "base/file_io.h"

namespace vellumar {

namespace {

constexpr std::string_view kThumbSuffix = "_tn.jpg";
constexpr std::string_view kLinkSuffix = "_tn.html";
constexpr std::string_view kRecordHeader = "Vellumar picture names 1";
constexpr size_t kMaxNameBytes = 255;
// No record of real names comes near this; a larger file is not read.
constexpr size_t kMaxRecordBytes = size_t{64} << 20;

// Record fields: "%", blanks, control bytes and bytes from 0x7F on as "%XX",
// so that a field holds no tab, line end or character 26.
std::string EncodeField(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7F || c == '%') {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool DecodeField(std::string_view field, std::string& out) {
    out.clear();
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '%') {
            out.push_back(field[i]);
            continue;
        }
        if (i + 2 >= field.size()) return false;
        const int hi = HexValue(field[i + 1]);
        const int lo = HexValue(field[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return true;
}

bool IsFileName(const std::string& name) {
    return !name.empty() && name.size() <= kMaxNameBytes && name != "." && name != ".." &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

bool ParseLine(std::string_view line, std::string& picture, PictureNames& names) {
    const size_t tab1 = line.find('\t');
    if (tab1 == std::string_view::npos) return false;
    const size_t tab2 = line.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos || line.find('\t', tab2 + 1) != std::string_view::npos) return false;
    if (!DecodeField(line.substr(0, tab1), picture) ||
        !DecodeField(line.substr(tab1 + 1, tab2 - tab1 - 1), names.thumb) ||
        !DecodeField(line.substr(tab2 + 1), names.link))
        return false;
    return IsFileName(picture) && IsFileName(names.thumb) && IsFileName(names.link) &&
           std::string_view(names.thumb).ends_with(kThumbSuffix) &&
           std::string_view(names.link).ends_with(kLinkSuffix);
}

}  // namespace

std::string FormatNameRecord(const NameRecord& record) {
    std::string out(kRecordHeader);
    out += "\r\n";
    for (const auto& [picture, names] : record) {
        out += EncodeField(picture);
        out += '\t';
        out += EncodeField(names.thumb);
        out += '\t';
        out += EncodeField(names.link);
        out += "\r\n";
    }
    return out;
}

NameRecord ParseNameRecord(std::string_view text) {
    const size_t end = text.find('\x1A');
    if (end != std::string_view::npos) text = text.substr(0, end);
    NameRecord record;
    bool first = true;
    size_t at = 0;
    std::string picture;
    PictureNames names;
    while (at < text.size()) {
        const size_t stop = text.find_first_of("\r\n", at);
        const std::string_view line =
            text.substr(at, stop == std::string_view::npos ? text.size() - at : stop - at);
        if (stop == std::string_view::npos)
            at = text.size();
        else
            at = stop + (text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n' ? 2 : 1);
        if (first) {
            if (line != kRecordHeader) return record;
            first = false;
            continue;
        }
        if (ParseLine(line, picture, names)) record[picture] = names;
    }
    return record;
}

NameRecord LoadNameRecord(const std::string& place) {
    FileBytes bytes;
    if (ReadWholeFile(place + kNameRecordFile, kMaxRecordBytes, bytes) != FileRead::Read) return {};
    return ParseNameRecord(std::string_view(reinterpret_cast<const char*>(bytes.data.get()), bytes.size));
}

bool SaveNameRecord(const std::string& place, const NameRecord& record) {
    const std::string text = FormatNameRecord(record);
    // A new file that a crash leaves behind is passed over as one of the program's own ("_tn.").
    return ReplaceFileAtomically(place + kNameRecordFile, reinterpret_cast<const uint8_t*>(text.data()),
                                 text.size(), "vellumar-names_tn.");
}

}  // namespace vellumar
