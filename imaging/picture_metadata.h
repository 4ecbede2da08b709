// What a picture says about itself: the date it was taken, the camera, the
// exposure, its title, caption, keywords and rating, and where it was taken.
// The record is filled from the bytes the decoder already holds (EXIF, IPTC
// and XMP, read with exiv2; a HEIF or AVIF file's EXIF and XMP blocks found
// with libheif), so a file is read once for its pixels and its metadata.
// Decoders with metadata of their own (camera raw, video) fill the same record
// through FillFromExif/FillFromXmp or directly, with every text through
// CleanMetadataText.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "imaging/picture_format.h"

namespace vellumar {

// The longest text a record holds, in bytes; longer texts are cut at a whole
// UTF-8 character.
inline constexpr size_t kMetadataTextLimit = 2000;

// text with every invalid UTF-8 sequence replaced by U+FFFD, every control
// character (C0, DEL, C1) other than a line break dropped, line breaks (CR,
// LF, CRLF) and tabs made single spaces, blanks at either end removed, and the
// result cut to at most limit bytes, never inside a character.
std::string CleanMetadataText(std::string_view text, size_t limit = kMetadataTextLimit);

// A calendar date and time of day as the camera's clock gave it, checked:
// a month of 1-12, a day the month has, 00:00:00-23:59:59 (a leap second 60).
struct TakenTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::optional<int> offsetMinutes;  // east of UTC, when the file says it

    bool operator==(const TakenTime&) const = default;
    auto operator<=>(const TakenTime& other) const {
        return std::tie(year, month, day, hour, minute, second) <=>
               std::tie(other.year, other.month, other.day, other.hour, other.minute, other.second);
    }
};

// "YYYY:MM:DD HH:MM[:SS]" (EXIF) or "YYYY-MM-DD[THH:MM[:SS[.fff]]][Z|+HH:MM]"
// (XMP); none for anything else or an impossible date ("0000:00:00 00:00:00",
// "2024:13:45 99:99:99").
std::optional<TakenTime> ParseTakenTime(std::string_view text);
// "+HH:MM" / "-HH:MM" (EXIF OffsetTime*) as minutes east of UTC.
std::optional<int> ParseTimeOffset(std::string_view text);

// An EXIF rational, as stored (a zero denominator is no value).
struct Fraction {
    int64_t numerator = 0;
    int64_t denominator = 0;
    bool operator==(const Fraction&) const = default;
};

struct PictureMetadata {
    std::optional<TakenTime> taken;
    std::string make, model, lens;
    Fraction exposureTime, fNumber, focalLength;  // seconds, f-number, millimetres
    int64_t iso = 0;                              // 0: none
    std::string title, caption;                   // without camera makers' placeholder texts
    std::vector<std::string> keywords;            // in the file's order, without repeats
    std::optional<int> rating;                    // XMP xmp:Rating, -1..5
    std::optional<double> latitude, longitude;    // degrees, north and east positive

    bool operator==(const PictureMetadata&) const = default;
};

// Reads the metadata of the picture of format held in data; fields the file
// does not have (or that the reading cannot make sense of) stay empty. Never
// throws; safe on several threads at once.
PictureMetadata ReadPictureMetadata(PictureFormat format, const uint8_t* data, size_t size);

// The same for the picture file at path, read ahead of its thumbnail (for an
// order by the date taken, known before the first page is written): exiv2
// reads only the parts of the file that hold metadata, libheif a HEIF or AVIF
// file's boxes and metadata blocks, not the pixels. An empty record for a
// file that cannot be read or of a format without metadata.
PictureMetadata ReadPictureMetadataFile(const std::string& path);

// Adds what an EXIF block (the TIFF header onwards, or with the "Exif\0\0"
// prefix) or an XMP packet holds to the fields of record still empty.
void FillFromExif(const uint8_t* exif, size_t size, PictureMetadata& record);
void FillFromXmp(std::string_view packet, PictureMetadata& record);

// True for the texts cameras write into ImageDescription when the user wrote
// none ("OLYMPUS DIGITAL CAMERA", "SONY DSC", blanks only and the like).
bool IsPlaceholderDescription(std::string_view text);

}  // namespace vellumar
