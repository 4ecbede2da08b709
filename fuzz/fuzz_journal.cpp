// Reads arbitrary bytes as a page commit's journal (a killed run leaves one
// for the next run to replay): a journal that parses names only plain names
// in the known places, and formats back to the very bytes it was read from.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/file_at.h"
#include "gallery/commit_journal.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_journal: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<vellumar::CommitJournal> journal = vellumar::ParseJournal(bytes);
    if (!journal) return 0;
    for (const vellumar::CommitStep& step : journal->steps) {
        if (!vellumar::IsPlainName(step.from) || !vellumar::IsPlainName(step.to))
            Fail("a name that is not plain");
        if (step.toPlace == vellumar::CommitPlace::Work) Fail("a step into the work directory");
    }
    if (vellumar::FormatJournal(*journal) != bytes) Fail("the journal does not format back to its bytes");
    return 0;
}
