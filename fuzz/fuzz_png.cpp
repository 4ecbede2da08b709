// Arbitrary bytes through the PNG decoder (libspng) and the decoded path's
// glue: orientation, profile, filters and the thumbnail writer.
#include "fuzz/decoded_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return vellumar::fuzz::RunDecodedPath(vellumar::PictureFormat::Png, "fuzz_png", data, size);
}
