/*
 * Gives the fallback observer and the report's fixed words for the enum values; the words are
 * string literals, so callers never free them.
 */
#include "model/pass_observer.h"

namespace vellumar {

PassObserver& NoPassObserver() {
    // Made on the first call, which C++ guards against concurrent first calls, and shared by later
    // ones.
    static PassObserver none;
    return none;
}

const char* BrokenReasonText(BrokenReason reason) {
    switch (reason) {
        case BrokenReason::Unreadable:
            return "unreadable";
        case BrokenReason::ThumbnailTooSmall:
            return "thumbnail too small";
        case BrokenReason::UnknownFormat:
            return "unknown format";
    }
    // Reached only by a value outside the enum; without it the function would end with no return
    // value.
    return "unreadable";
}

const char* BrokenPlaceText(BrokenPlace place) {
    switch (place) {
        case BrokenPlace::MovedToBroken:
            return "moved to broken";
        case BrokenPlace::NameTakenInBroken:
            return "name taken in broken";
        case BrokenPlace::MoveFailed:
            return "move failed";
        case BrokenPlace::MoveBrokenOff:
            return "MoveBroken off";
    }
    return "MoveBroken off";
}

const char* UnreadReasonText(UnreadReason reason) {
    switch (reason) {
        case UnreadReason::ReadError:
            return "read error";
        case UnreadReason::Removed:
            return "removed during the run";
        case UnreadReason::TooLarge:
            return "too large";
    }
    return "read error";
}

}  // namespace vellumar
