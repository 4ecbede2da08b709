/*
 * Turns a directory's album file into an AlbumFile. ReadAlbumChoices fetches the bytes,
 * ParseAlbumFile cuts them into lines, and TakeLine applies each line to the one result, so a
 * later line overrides an earlier one with the same key. The ".nomedia" check comes last and can
 * only add a skip.
 */
#include "gallery/album_file.h"

#include <cstdint>
#include <vector>

#include "base/file_io.h"
#include "base/file_system.h"
#include "base/text.h"

namespace vellumar {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool EqualsFolded(std::string_view a, std::string_view lower) {
    return a.size() == lower.size() && ToLowerAscii(a) == lower;
}

// The cover is compared with names inside one directory, so anything that could lead elsewhere is
// turned down.
bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
    for (char c : name)
        if (c == '/' || c == '\0') return false;
    return true;
}

// An empty value counts as yes because a bare "skip" has none. Any other word, such as "no", gives
// false and so undoes an earlier skip line.
bool IsYes(std::string_view value) {
    return value.empty() || EqualsFolded(value, "yes") || EqualsFolded(value, "on") ||
           EqualsFolded(value, "true") || value == "1";
}

void TakeLine(std::string_view line, AlbumFile& out) {
    line = Trimmed(line);
    if (line.empty() || line.front() == '#' || line.front() == ';') return;
    const size_t eq = line.find('=');
    // Without "=", eq is npos and substr takes the whole line as the key.
    const std::string_view key = Trimmed(line.substr(0, eq));
    const std::string_view value =
        eq == std::string_view::npos ? std::string_view() : Trimmed(line.substr(eq + 1));
    if (EqualsFolded(key, "skip")) {
        out.skip = IsYes(value);
    } else if (EqualsFolded(key, "title") && eq != std::string_view::npos) {
        // Cleaning comes before cutting, since a replaced byte grows to the three bytes of U+FFFD
        // and the limit must hold for the final text.
        out.title = Utf8Prefix(CleanDisplayText(value), kAlbumTitleMaxBytes);
    } else if (EqualsFolded(key, "cover") && eq != std::string_view::npos) {
        out.cover = IsPlainFileName(value) ? std::string(value) : std::string();
    }
}

}  // namespace

AlbumFile ParseAlbumFile(std::string_view bytes) {
    if (const size_t eof = bytes.find('\x1A'); eof != std::string_view::npos) bytes = bytes.substr(0, eof);
    AlbumFile out;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = bytes.size();
        TakeLine(bytes.substr(start, end - start), out);
        start = end + 1;
        // CR LF is one line end: in "a\r\nb" end is 1, start becomes 2, and this step moves it on
        // to 3, the "b".
        if (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n') ++start;
    }
    return out;
}

AlbumFile ReadAlbumChoices(const std::string& dir) {
    AlbumFile choices;
    FileBytes bytes;
    const FileRead read = ReadWholeFile(dir + kAlbumFileName, kAlbumFileMaxBytes, bytes);
    if (read == FileRead::Read) {
        choices =
            ParseAlbumFile(std::string_view(reinterpret_cast<const char*>(bytes.data.get()), bytes.size));
    } else if (read == FileRead::Refused) {
        // Longer than any album file needs: its first part is what counts.
        std::vector<uint8_t> head(kAlbumFileMaxBytes);
        size_t size = 0;
        if (ReadFileHead(dir + kAlbumFileName, head.data(), head.size(), size) == FileRead::Read)
            choices = ParseAlbumFile(std::string_view(reinterpret_cast<const char*>(head.data()), size));
    }
    // Set after parsing, so the marker wins even over "skip=no"; title and cover stay as read.
    if (CanOpenForReading(dir + kNoMediaFileName)) choices.skip = true;
    return choices;
}

}  // namespace vellumar
