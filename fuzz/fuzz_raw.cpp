// Arbitrary bytes through the RAW decoder (LibRaw: the embedded preview or
// the half-size demosaic) and the decoded path's glue: orientation, profile,
// filters and the thumbnail writer.
#include "fuzz/decoded_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return vellumar::fuzz::RunDecodedPath(vellumar::PictureFormat::Raw, "fuzz_raw", data, size);
}
