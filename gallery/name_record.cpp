#include "gallery/name_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "base/file_io.h"

namespace vellumar {

namespace {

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
    if (tab1 == std::string_view::npos) {
        names = PictureNames{};
        return DecodeField(line, picture) && IsFileName(picture);
    }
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

bool FileThere(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Adds text to the end of the regular file at path, which must end with a
// line end and have no other name, and syncs it; false when that cannot be
// done (the file is gone, or hard linked, say), and the caller then writes
// the whole record anew.
bool AppendToFile(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    // A file of more than one name (a hard link to it elsewhere) is not ours to grow.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_size > 0;
    // Lines go after a whole line only; a record cut short is rewritten instead.
    char last = 0;
    if (ok && (::pread(fd, &last, 1, st.st_size - 1) != 1 || last != '\n')) ok = false;
    size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        if (n > 0) done += static_cast<size_t>(n);
    }
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    return ok;
}

}  // namespace

std::string FormatNameLines(const NameRecord& record) {
    std::vector<const NameRecord::value_type*> entries;
    entries.reserve(record.size());
    for (const auto& entry : record) entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(),
              [](const auto* a, const auto* b) { return a->first < b->first; });
    std::string out;
    for (const auto* entry : entries) {
        out += EncodeField(entry->first);
        if (!entry->second.IsStemRule()) {
            out += '\t';
            out += EncodeField(entry->second.thumb);
            out += '\t';
            out += EncodeField(entry->second.link);
        }
        out += "\r\n";
    }
    return out;
}

std::string FormatNameRecord(const NameRecord& record) {
    std::string out(kNameRecordHeader);
    out += "\r\n";
    out += FormatNameLines(record);
    return out;
}

NameRecord ParseNameRecord(std::string_view text, bool* readable) {
    if (readable != nullptr) *readable = false;
    const size_t end = text.find('\x1A');
    if (end != std::string_view::npos) text = text.substr(0, end);
    NameRecord record;
    bool first = true;
    size_t at = 0;
    std::string picture;
    PictureNames names;
    while (at < text.size()) {
        const size_t stop = text.find_first_of("\r\n", at);
        if (stop == std::string_view::npos) {
            if (readable != nullptr) *readable = false;  // cut short: to be written anew
            break;
        }
        const std::string_view line = text.substr(at, stop - at);
        at = stop + (text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n' ? 2 : 1);
        if (first) {
            if (line != kNameRecordHeader) return record;
            if (readable != nullptr) *readable = true;
            first = false;
            continue;
        }
        if (ParseLine(line, picture, names)) record[picture] = names;
    }
    return record;
}

NameRecord LoadNameRecord(const std::string& place, bool* readable) {
    if (readable != nullptr) *readable = false;
    FileBytes bytes;
    if (ReadWholeFile(place + kNameRecordFile, kMaxRecordBytes, bytes) != FileRead::Read) return {};
    return ParseNameRecord(std::string_view(reinterpret_cast<const char*>(bytes.data.get()), bytes.size),
                           readable);
}

void NameRecordKeeper::Start(std::string place, NameRecord kept, bool rewrite) {
    place_ = std::move(place);
    kept_ = std::move(kept);
    added_.clear();
    rewrite_ = rewrite;
}

void NameRecordKeeper::Add(const std::string& picture, const PictureNames& names) { added_[picture] = names; }

bool NameRecordKeeper::NeedsWholeRecord() const {
    if (place_.empty()) return false;
    if (rewrite_) return true;
    // A directory where nothing was ever paged gets no record.
    return !added_.empty() && !FileThere(place_ + kNameRecordFile);
}

std::string NameRecordKeeper::TakeWholeRecord() {
    MergeAdded();
    rewrite_ = false;
    return FormatNameRecord(kept_);
}

bool NameRecordKeeper::AppendAdded() {
    if (place_.empty() || added_.empty()) return true;
    const bool appended = AppendToFile(place_ + kNameRecordFile, FormatNameLines(added_));
    MergeAdded();
    return appended;
}

void NameRecordKeeper::MergeAdded() {
    for (auto& [picture, names] : added_) kept_[picture] = std::move(names);
    added_.clear();
}

}  // namespace vellumar
