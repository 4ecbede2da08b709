// The name record's parser over arbitrary bytes. Beyond ending at all: every
// entry it takes is a plain file name with the stem rule's names or with two
// plain names of the right endings, and a record written from the entries
// reads back as the same entries.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "gallery/name_record.h"

namespace {

bool PlainName(const std::string& name) {
    return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const vellumar::NameRecord record = vellumar::ParseNameRecord(text);
    for (const auto& [picture, names] : record) {
        if (!PlainName(picture)) std::abort();
        if (names.IsStemRule()) {
            if (!names.link.empty()) std::abort();
            continue;
        }
        if (!PlainName(names.thumb) || !PlainName(names.link)) std::abort();
        if (!std::string_view(names.thumb).ends_with("_tn.jpg")) std::abort();
        if (!std::string_view(names.link).ends_with("_tn.html")) std::abort();
    }
    if (vellumar::ParseNameRecord(vellumar::FormatNameRecord(record)) != record) std::abort();
    return 0;
}
