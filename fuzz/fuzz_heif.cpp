// Arbitrary bytes through the HEIF and AVIF decoder (libheif) and the decoded path's
// glue: orientation, profile, filters and the thumbnail writer.
#include "fuzz/decoded_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return vellumar::fuzz::RunDecodedPath(vellumar::PictureFormat::Heif, "fuzz_heif", data, size);
}
