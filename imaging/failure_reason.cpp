/*
 * Turns a failure's kind into text in two forms: a fixed key for the report, and a phrase for
 * people that also draws on the code and the decoder's detail. Both functions switch over the same
 * enum, so a new kind needs a case in each.
 */
#include "imaging/failure_reason.h"

#include <cstring>

namespace vellumar {

const char* FailureKindKey(FailureKind kind) {
    switch (kind) {
        case FailureKind::None:
            return "";
        case FailureKind::Truncated:
            return "truncated";
        case FailureKind::Unsupported:
            return "unsupported";
        case FailureKind::OverLimit:
            return "over_limit";
        case FailureKind::BadData:
            return "bad_data";
        case FailureKind::ReadError:
            return "read_error";
        case FailureKind::ConverterFailed:
            return "converter_failed";
        case FailureKind::TimedOut:
            return "timed_out";
    }
    // Reached only by a value outside the enumerators; having no default case lets a compiler warn
    // about one left out.
    return "";
}

std::string FailureReasonText(const FailureReason& reason) {
    std::string text;
    switch (reason.kind) {
        case FailureKind::None:
            // Returns before the detail is looked at, so None gives no text even with a detail
            // set.
            return "";
        case FailureKind::Truncated:
            text = "cut short";
            break;
        case FailureKind::Unsupported:
            text = "unsupported variant";
            break;
        case FailureKind::OverLimit:
            text = "over a decoder's limit";
            break;
        case FailureKind::BadData:
            text = "bad data";
            break;
        case FailureKind::ReadError:
            text = std::string("read error: ") + std::strerror(reason.code);
            break;
        case FailureKind::ConverterFailed:
            // A code of -1 gives the signal text, 3 gives "the converter failed with status 3".
            text = reason.code < 0 ? "the converter was ended by a signal"
                                   : "the converter failed with status " + std::to_string(reason.code);
            break;
        case FailureKind::TimedOut:
            text = "the converter timed out";
            break;
    }
    if (!reason.detail.empty()) text += " [" + reason.detail + "]";
    return text;
}

}  // namespace vellumar
