// Arbitrary bytes through the metadata reading: as a picture of the format
// its first bytes name (exiv2, or libheif's blocks for HEIF and AVIF), and
// bytes of no known format as a bare EXIF block and an XMP packet. Every text
// of the record must be clean: within the limit, valid UTF-8, no control
// characters, and every date a possible one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "imaging/picture_format.h"
#include "imaging/picture_metadata.h"

namespace {

void CheckText(const std::string& text) {
    if (text.size() > vellumar::kMetadataTextLimit) std::abort();
    // Cleaning clean text changes nothing.
    if (vellumar::CleanMetadataText(text) != text) std::abort();
}

void Check(const vellumar::PictureMetadata& m) {
    for (const std::string* text : {&m.make, &m.model, &m.lens, &m.title, &m.caption}) CheckText(*text);
    for (const std::string& word : m.keywords) {
        CheckText(word);
        if (word.empty()) std::abort();
    }
    if (m.taken && (m.taken->month < 1 || m.taken->month > 12 || m.taken->day < 1 || m.taken->day > 31 ||
                    m.taken->hour > 23 || m.taken->minute > 59 || m.taken->second > 60))
        std::abort();
    if (m.rating && (*m.rating < -1 || *m.rating > 5)) std::abort();
    if (m.latitude.has_value() != m.longitude.has_value()) std::abort();
    if (m.latitude &&
        !(*m.latitude >= -90 && *m.latitude <= 90 && *m.longitude >= -180 && *m.longitude <= 180))
        std::abort();
    for (const vellumar::Fraction* f : {&m.exposureTime, &m.fNumber, &m.focalLength})
        if (f->denominator < 0 || f->numerator < 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const vellumar::PictureFormat format = vellumar::SniffPictureFormat(data, size);
    if (format != vellumar::PictureFormat::Unknown) {
        Check(vellumar::ReadPictureMetadata(format, data, size));
        return 0;
    }
    vellumar::PictureMetadata record;
    vellumar::FillFromExif(data, size, record);
    vellumar::FillFromXmp(std::string_view(reinterpret_cast<const char*>(data), size), record);
    Check(record);
    return 0;
}
