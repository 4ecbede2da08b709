// Why a picture gave no thumbnail, as exactly as its decoder or the external
// converter can tell: what the report of a run shows beside "unreadable".
#pragma once

#include <string>

namespace vellumar {

enum class FailureKind {
    None,
    Truncated,        // the file ends before the picture does
    Unsupported,      // a variant of the format the decoder does not take
    OverLimit,        // over a limit of the decoders (pixels, memory, file size)
    BadData,          // damaged, or not the format it claims
    ReadError,        // the file could not be read (code: the errno value)
    ConverterFailed,  // the converter ended with a status other than 0 (code; -1: by a signal)
    TimedOut,         // the converter ran past its time limit
};

struct FailureReason {
    FailureKind kind = FailureKind::None;
    int code = 0;        // see FailureKind
    std::string detail;  // the decoder's own words, when it has some (may be empty)

    bool operator==(const FailureReason&) const = default;
};

// The report's key: "truncated", "unsupported", "over_limit", "bad_data",
// "read_error", "converter_failed", "timed_out" ("" for None).
const char* FailureKindKey(FailureKind kind);

// A short text for people: "cut short", "unsupported variant", "over a
// decoder's limit", "bad data", "read error: <strerror>", "the converter
// failed with status N" (or "was ended by a signal"), "the converter timed
// out"; the detail follows in brackets when there is one.
std::string FailureReasonText(const FailureReason& reason);

}  // namespace vellumar
