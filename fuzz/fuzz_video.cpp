// Arbitrary bytes through the video poster decoder (FFmpeg's demuxers and
// decoders behind this program's own reader): the first byte picks the
// container, the rest is the file. The decode into a whole stored frame and
// the one into the thumbnail builder must succeed or fail together, with the
// sizes the frame's orientation gives.
#include <cstdlib>

#include "fuzz/decoded_fuzz.h"
#include "imaging/video_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vellumar;
    if (size < 2) return 0;
    static constexpr PictureFormat kContainers[] = {PictureFormat::IsoVideo, PictureFormat::Matroska,
                                                    PictureFormat::WebM, PictureFormat::Avi};
    const PictureFormat container = kContainers[data[0] % 4];
    VideoLimits limits;
    limits.maxPixels = uint64_t{1} << 20;  // larger frames would only measure the machine
    limits.timeLimitMs = 5000;
    fuzz::WholeStoredPicture whole;
    VideoFacts facts;
    const bool decoded = DecodeVideoPoster(data + 1, size - 1, container, whole, limits, &facts);
    ThumbnailRequest request;
    request.boxWidth = 1 + data[size - 1] % 97;
    request.boxHeight = 1 + data[size - 2] % 89;
    ThumbnailBuilder builder(request);
    const bool built = DecodeVideoPoster(data + 1, size - 1, container, builder, limits) && builder.Finish();
    if (decoded != built) std::abort();
    if (!built) return 0;
    if (whole.done != whole.layout.height) std::abort();
    const bool swapped = whole.layout.orientation >= 5 && whole.layout.orientation <= 8;
    if (facts.width != (swapped ? whole.layout.height : whole.layout.width)) std::abort();
    if (builder.Result().PictureWidth != facts.width || builder.Result().PictureHeight != facts.height)
        std::abort();
    return 0;
}
