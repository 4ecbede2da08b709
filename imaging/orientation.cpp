/*
 * Reads the orientation tag out of an EXIF block and builds the picture turned that way, row by
 * row. Start must succeed before the first PlaceRow, since it allocates the upright picture and
 * keeps the stored sizes each row is placed by. Rows carry their own y, so they may come in any
 * order.
 */
#include "imaging/orientation.h"

#include <libexif/exif-data.h>

#include <cstring>
#include <memory>
#include <vector>

namespace vellumar {

namespace {

constexpr uint8_t kExifPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};

struct ExifDataFree {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};

}  // namespace

int ExifOrientation(const uint8_t* exif, size_t size) {
    if (exif == nullptr || size < 8) return 1;
    // libexif looks for the prefix; PNG's eXIf and WebP's EXIF chunks hold the
    // TIFF header without it.
    std::vector<uint8_t> block;
    if (size < sizeof kExifPrefix || std::memcmp(exif, kExifPrefix, sizeof kExifPrefix) != 0) {
        block.assign(kExifPrefix, kExifPrefix + sizeof kExifPrefix);
        block.insert(block.end(), exif, exif + size);
        exif = block.data();
        size += sizeof kExifPrefix;
    }
    // libexif takes the length as an unsigned int; a longer block would be cut by the cast.
    if (size > UINT32_MAX) return 1;
    std::unique_ptr<ExifData, ExifDataFree> data(exif_data_new());
    if (!data) return 1;
    // Only the orientation is wanted: maker notes are neither read nor checked.
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
    exif_data_load_data(data.get(), exif, static_cast<unsigned int>(size));
    ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    // The type and size are tested first because exif_get_short reads two bytes from the entry's
    // data.
    if (entry == nullptr || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 ||
        entry->data == nullptr || entry->size < 2)
        return 1;
    const int value = exif_get_short(entry->data, exif_data_get_byte_order(data.get()));
    return value >= 1 && value <= 8 ? value : 1;
}

bool UprightPicture::Start(int32_t width, int32_t height, int orientation) {
    width_ = width;
    height_ = height;
    orientation_ = orientation >= 1 && orientation <= 8 ? orientation : 1;
    return SwapsSides(orientation_) ? upright_.Allocate(height, width) : upright_.Allocate(width, height);
}

void UprightPicture::PlaceRow(int32_t y, const uint8_t* row) {
    const int32_t w = width_, h = height_;
    // Stored pixel (x, y) goes to upright (dx, dy) = (dx0 + x * dxStep, dy0 + x * dyStep).
    int32_t dx0 = 0, dy0 = 0, dxStep = 0, dyStep = 0;
    // A 4 x 3 picture with orientation 6 becomes 3 x 4: stored row 0 starts at dx0 = 3 - 1 - 0 =
    // 2, dy0 = 0 and runs down the right column.
    switch (orientation_) {
        case 2:
            dx0 = w - 1, dy0 = y, dxStep = -1;
            break;
        case 3:
            dx0 = w - 1, dy0 = h - 1 - y, dxStep = -1;
            break;
        case 4:
            dx0 = 0, dy0 = h - 1 - y, dxStep = 1;
            break;
        case 5:
            dx0 = y, dy0 = 0, dyStep = 1;
            break;
        case 6:
            dx0 = h - 1 - y, dy0 = 0, dyStep = 1;
            break;
        case 7:
            dx0 = h - 1 - y, dy0 = w - 1, dyStep = -1;
            break;
        case 8:
            dx0 = y, dy0 = w - 1, dyStep = -1;
            break;
        default:
            std::memcpy(upright_.Row(y), row, 3 * static_cast<size_t>(w));
            return;
    }
    // Bytes from one upright pixel to the next, negative when the row runs left or up. For that 3
    // pixel wide upright picture a step down is (1 * 3 + 0) * 3 = 9 bytes, which relies on rows
    // lying without padding.
    const ptrdiff_t step = (static_cast<ptrdiff_t>(dyStep) * upright_.width + dxStep) * 3;
    uint8_t* out = upright_.Row(dy0) + 3 * static_cast<size_t>(dx0);
    for (int32_t x = 0; x < w; ++x, row += 3, out += step) {
        out[0] = row[0];
        out[1] = row[1];
        out[2] = row[2];
    }
}

}  // namespace vellumar
