// Reads arbitrary bytes as a directory's album file. Whatever it takes is
// a title fit to show (valid UTF-8, no control characters, within its
// length) and a cover that is a plain file name.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text.h"
#include "gallery/album_file.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_album_file: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const vellumar::AlbumFile file = vellumar::ParseAlbumFile(bytes);
    if (file.title.size() > vellumar::kAlbumTitleMaxBytes) Fail("title beyond its length");
    if (vellumar::CleanDisplayText(file.title) != file.title) Fail("title not clean text");
    if (file.cover.find('/') != std::string::npos || file.cover == "." || file.cover == "..")
        Fail("cover that is not a plain name");
    if (!file.cover.empty() && bytes.find(file.cover) == std::string_view::npos) Fail("cover not as written");
    if (vellumar::ParseAlbumFile(bytes) != file) Fail("the same bytes read two ways");
    return 0;
}
