// Reads arbitrary bytes as a list or header file and compares the lines with
// a plain model of the rules: a line ends at CR, CR LF or LF, character 26
// ends the file, and a last line without its end still counts when not empty.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/text_file.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_text_lines: %s\n", what);
    std::abort();
}

std::vector<std::string> ModelLines(const uint8_t* data, size_t size) {
    std::vector<std::string> lines;
    std::string line;
    size_t i = 0;
    for (; i < size && data[i] != 26; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < size && data[i + 1] == '\n') ++i;
        } else {
            line.push_back(c);
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Removed when the process ends.
struct InputFile {
    std::string path;
    ~InputFile() { ::unlink(path.c_str()); }
};

const std::string& InputPath() {
    static const InputFile file{[] {
        // TMPDIR=/dev/shm keeps the file system out of the measured speed.
        const char* tmp = std::getenv("TMPDIR");
        std::string templ =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fuzz_text_lines-XXXXXX";
        const int fd = ::mkstemp(templ.data());
        if (fd < 0) Fail("mkstemp");
        ::close(fd);
        return templ;
    }()};
    return file.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = InputPath();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0)
        Fail("cannot write input");

    vellumar::TextLineReader reader;
    if (reader.Open(path) != 0) Fail("cannot open input");
    std::vector<std::string> lines;
    std::string line;
    while (reader.ReadLine(line)) {
        if (lines.size() > size) Fail("more lines than bytes");
        lines.push_back(line);
    }
    if (reader.ReadLine(line) || !line.empty()) Fail("a line after the end");
    if (lines != ModelLines(data, size)) Fail("lines differ from the model");
    return 0;
}
