// Arbitrary bytes through the WebP decoder (libwebp, libwebpdemux) and the decoded path's
// glue: orientation, profile, filters and the thumbnail writer.
#include "fuzz/decoded_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return vellumar::fuzz::RunDecodedPath(vellumar::PictureFormat::WebP, "fuzz_webp", data, size);
}
