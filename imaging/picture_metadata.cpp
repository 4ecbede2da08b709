/*
 * Gathers a picture's date, camera, exposure, place and words from its EXIF, XMP and IPTC blocks
 * into one record. The blocks come from exiv2, or from libheif for HEIF and AVIF, and the Take
 * functions copy them into fields that are still empty, so the order of the calls decides which
 * source wins. Text passes through CleanMetadataText on its way into the record. The entry points
 * run StartExiv2Once before they parse, and they catch what exiv2 throws, so damaged metadata
 * means fewer fields, not a failed picture.
 */
#include "imaging/picture_metadata.h"

#include <libheif/heif.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "base/text.h"

// exiv2 0.27 still hands out std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#include <exiv2/jpgimage.hpp>
#include <exiv2/pngimage.hpp>
#include <exiv2/tiffimage.hpp>
#include <exiv2/webpimage.hpp>
#pragma GCC diagnostic pop

namespace vellumar {

namespace {

// ---- Texts ----

void AppendUtf8(uint32_t c, std::string& out) {
    // Takes a valid code point only, which is what DecodeUtf8 and the replacement character give
    // it. U+00E9 becomes 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The character at text[at] and its length; length 0 for a byte that begins
// no valid sequence (a stray continuation byte, an overlong form, a
// surrogate, a value past U+10FFFF or a sequence cut short).
uint32_t DecodeUtf8(std::string_view text, size_t at, size_t& length) {
    // Bytes are compared as unsigned values; a plain char may be negative from 0x80 on.
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t b0 = byte(at);
    length = 0;
    if (b0 < 0x80) {
        length = 1;
        return b0;
    }
    size_t need = 0;
    uint32_t c = 0, minimum = 0;
    // The lead bytes C0 and C1 could only begin overlong forms, and F5 and up only values past
    // U+10FFFF, so they match no branch.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1, c = b0 & 0x1F, minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2, c = b0 & 0x0F, minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3, c = b0 & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    // The lead byte and its need continuation bytes must all be there. The caller keeps at below
    // the text's size, so the subtraction cannot wrap.
    if (text.size() - at <= need) return 0;
    for (size_t i = 1; i <= need; ++i) {
        const uint8_t b = byte(at + i);
        if ((b & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b & 0x3F);
    }
    // The lead byte alone does not rule out every overlong form: E0 80 80 decodes to 0, below the
    // minimum of 0x800 for three bytes.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    length = need + 1;
    return c;
}

// A blank between words: line breaks, tabs and the Unicode line separators.
bool IsBreak(uint32_t c) { return c == '\t' || c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }
// Tabs and line breaks are in this range too, so a caller that wants them as blanks must test
// IsBreak first.
bool IsControl(uint32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F); }

// The text of an EXIF ASCII value ends at its first NUL byte.
std::string UpToNul(const std::string& text) { return text.substr(0, text.find('\0')); }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ToLowerAscii(a) == ToLowerAscii(b);
}

// ---- Numbers ----

int Digits(std::string_view text, size_t at, size_t count) {
    // The -1 for missing or wrong digits lies outside every range the callers test, so they can
    // check the parsed numbers together later.
    if (at + count > text.size()) return -1;
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// 2000 is a leap year by the 400 rule, 1900 is not.
bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysIn(int year, int month) {
    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12, as it indexes the table; IsValid tests it before it calls this.
    return month == 2 && IsLeapYear(year) ? 29 : kDays[static_cast<size_t>(month - 1)];
}

// A year of at least 1 turns away the all-zero date "0000:00:00 00:00:00". Second 60 is let
// through for a leap second.
bool IsValid(const TakenTime& t) {
    return t.year >= 1 && t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= DaysIn(t.year, t.month) &&
           t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 60;
}

std::optional<Fraction> FractionOf(const Exiv2::Value& value, long n = 0) {
    if (value.count() <= n) return std::nullopt;
    const Exiv2::Rational r = value.toRational(n);
    // A zero denominator marks an empty field in the record (see Empty), so such a value must not
    // get in. Negative values are turned away as well, since no field filled from here has a use
    // for a sign.
    if (r.second == 0 || r.first < 0 || r.second < 0) return std::nullopt;
    return Fraction{r.first, r.second};
}

bool Empty(const Fraction& f) { return f.denominator == 0; }

// ---- exiv2 ----

std::mutex xmpToolkitMutex;

// The XMP toolkit asks for the lock and gives it back in two separate calls, so a scoped guard
// cannot hold it.
void LockXmpToolkit(void* /*data*/, bool lock) {
    if (lock)
        xmpToolkitMutex.lock();
    else
        xmpToolkitMutex.unlock();
}

// exiv2 logs what it finds odd in a file to stderr, which is the batch
// program's; the XMP toolkit is not thread-safe without a lock of its own.
void StartExiv2Once() {
    static std::once_flag once;
    // These settings are for the whole process. Threads that arrive during the first call wait for
    // it to end, so none parses before the toolkit has its lock.
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::LogMsg::setHandler(nullptr);
        Exiv2::XmpParser::initialize(LockXmpToolkit, nullptr);
    });
}

template <typename Data, typename Key>
const Exiv2::Value* Find(const Data& data, const char* key) {
    // The key's constructor throws for a name exiv2 does not know, so it stands inside the try and
    // counts as a missing value. The pointer returned points into data and is good only while data
    // lives unchanged.
    try {
        const auto it = data.findKey(Key(key));
        if (it == data.end()) return nullptr;
        return &it->value();
    } catch (const std::exception&) {
        return nullptr;
    }
}

const Exiv2::Value* ExifValue(const Exiv2::ExifData& data, const char* key) {
    return Find<Exiv2::ExifData, Exiv2::ExifKey>(data, key);
}
const Exiv2::Value* XmpValue(const Exiv2::XmpData& data, const char* key) {
    return Find<Exiv2::XmpData, Exiv2::XmpKey>(data, key);
}

std::string ExifText(const Exiv2::ExifData& data, const char* key) {
    const Exiv2::Value* v = ExifValue(data, key);
    // A missing tag and an empty text look the same to the caller: both leave the field for the
    // next source.
    return v == nullptr ? std::string() : CleanMetadataText(UpToNul(v->toString()));
}

// An XMP text, or the default-language entry of a language alternative.
std::string XmpText(const Exiv2::XmpData& data, const char* key) {
    const Exiv2::Value* v = XmpValue(data, key);
    if (v == nullptr) return {};
    if (const auto* alt = dynamic_cast<const Exiv2::LangAltValue*>(v)) {
        std::string text = alt->toString("x-default");
        // Without a default entry the first language in the map's order is used, so a title given
        // in one language only is not lost.
        if (text.empty() && !alt->value_.empty()) text = alt->value_.begin()->second;
        return CleanMetadataText(text);
    }
    // For a list only the first item is taken; toString() without an index would join them all.
    if (v->count() > 1) return CleanMetadataText(v->toString(0));
    return CleanMetadataText(v->toString());
}

void AddKeyword(const std::string& raw, std::vector<std::string>& keywords) {
    std::string word = CleanMetadataText(raw, 200);
    // Duplicates are found after the cleaning, so " sea  side" and "sea side" are one keyword,
    // while "Sea side" is another. The list stops at 100 words.
    if (word.empty() || keywords.size() >= 100) return;
    for (const std::string& known : keywords)
        if (known == word) return;
    keywords.push_back(std::move(word));
}

// Adds degrees, minutes and seconds, dividing by 1, 60 and 3600: 52/1, 30/1, 36/1 gives 52 + 0.5 +
// 0.01 = 52.51. All three parts must be usable fractions.
std::optional<double> Coordinate(const Exiv2::ExifData& data, const char* key, const char* refKey,
                                 char negative, double limit) {
    const Exiv2::Value* v = ExifValue(data, key);
    if (v == nullptr || v->count() < 3) return std::nullopt;
    double degrees = 0;
    double unit = 1;
    for (long i = 0; i < 3; ++i) {
        const std::optional<Fraction> f = FractionOf(*v, i);
        if (!f) return std::nullopt;
        degrees += static_cast<double>(f->numerator) / static_cast<double>(f->denominator) / unit;
        unit *= 60;
    }
    if (!(degrees <= limit)) return std::nullopt;
    const std::string ref = ExifText(data, refKey);
    // The value itself has no sign; the reference letter gives it, in either case. With no letter
    // the coordinate stays positive, north or east.
    return !ref.empty() && (ref[0] == negative || ref[0] == negative + ('a' - 'A')) ? -degrees : degrees;
}

// What EXIF says, into the empty fields of record.
void TakeExif(const Exiv2::ExifData& data, PictureMetadata& r) {
    if (data.empty()) return;
    if (!r.taken) {
        // The offset tag is read only when the EXIF date itself was usable, so it is not joined to
        // a date from another source.
        r.taken = ParseTakenTime(ExifText(data, "Exif.Photo.DateTimeOriginal"));
        if (r.taken)
            r.taken->offsetMinutes = ParseTimeOffset(ExifText(data, "Exif.Photo.OffsetTimeOriginal"));
    }
    // Make and model are taken as a pair, and only when both are empty, so that one source's make
    // never stands beside another's model.
    if (r.make.empty() && r.model.empty()) {
        r.make = ExifText(data, "Exif.Image.Make");
        r.model = ExifText(data, "Exif.Image.Model");
    }
    if (r.lens.empty()) r.lens = ExifText(data, "Exif.Photo.LensModel");
    const auto fraction = [&](const char* key, Fraction& into) {
        if (!Empty(into)) return;
        if (const Exiv2::Value* v = ExifValue(data, key))
            if (const std::optional<Fraction> f = FractionOf(*v)) into = *f;
    };
    fraction("Exif.Photo.ExposureTime", r.exposureTime);
    fraction("Exif.Photo.FNumber", r.fNumber);
    fraction("Exif.Photo.FocalLength", r.focalLength);
    // 0 means no ISO value is known, and a negative one is raised to 0 so that it counts as
    // unknown.
    if (r.iso == 0)
        if (const Exiv2::Value* v = ExifValue(data, "Exif.Photo.ISOSpeedRatings");
            v != nullptr && v->count() > 0)
            r.iso = std::max<int64_t>(0, v->toLong(0));
    if (r.caption.empty()) {
        const std::string description = ExifText(data, "Exif.Image.ImageDescription");
        // A camera's stock text is not stored, which leaves the caption empty for a later source.
        if (!IsPlaceholderDescription(description)) r.caption = description;
    }
    if (!r.latitude && !r.longitude) {
        r.latitude = Coordinate(data, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", 'S', 90);
        r.longitude = Coordinate(data, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef", 'W', 180);
        // One coordinate without the other gives no place, so both are dropped.
        if (!r.latitude || !r.longitude) r.latitude.reset(), r.longitude.reset();
    }
}

void TakeXmp(const Exiv2::XmpData& data, PictureMetadata& r) {
    if (data.empty()) return;
    // The time the picture was taken goes before the time its file was created, which is only the
    // second choice.
    if (!r.taken) r.taken = ParseTakenTime(XmpText(data, "Xmp.exif.DateTimeOriginal"));
    if (!r.taken) r.taken = ParseTakenTime(XmpText(data, "Xmp.xmp.CreateDate"));
    if (r.make.empty() && r.model.empty()) {
        r.make = XmpText(data, "Xmp.tiff.Make");
        r.model = XmpText(data, "Xmp.tiff.Model");
    }
    if (r.lens.empty()) r.lens = XmpText(data, "Xmp.exifEX.LensModel");
    if (r.lens.empty()) r.lens = XmpText(data, "Xmp.aux.Lens");
    if (r.title.empty()) r.title = XmpText(data, "Xmp.dc.title");
    if (r.caption.empty()) {
        const std::string description = XmpText(data, "Xmp.dc.description");
        if (!IsPlaceholderDescription(description)) r.caption = description;
    }
    // Keywords are added to those already there instead of taken from the first source only, and
    // AddKeyword drops the repeats.
    if (const Exiv2::Value* v = XmpValue(data, "Xmp.dc.subject"))
        for (long i = 0; i < v->count(); ++i) AddKeyword(v->toString(i), r.keywords);
    if (!r.rating) {
        const std::string rating = XmpText(data, "Xmp.xmp.Rating");
        // XMP uses -1 for a rejected picture and 0 to 5 for stars. Other texts, such as "6" or
        // "3.5", leave the rating unset.
        if (rating == "-1") r.rating = -1;
        if (rating.size() == 1 && rating[0] >= '0' && rating[0] <= '5') r.rating = rating[0] - '0';
    }
}

void TakeIptc(const Exiv2::IptcData& data, PictureMetadata& r) {
    if (data.empty()) return;
    for (const Exiv2::Iptcdatum& datum : data) {
        // IPTC tag numbers have their meaning only within a record, so the record is tested before
        // the tag.
        if (datum.record() != Exiv2::IptcDataSets::application2) continue;
        const std::string text = datum.value().toString();
        switch (datum.tag()) {
            case Exiv2::IptcDataSets::ObjectName:
                if (r.title.empty()) r.title = CleanMetadataText(text);
                break;
            case Exiv2::IptcDataSets::Caption:
                // The stock text test cleans its own copy, so the raw text can be given to it.
                if (r.caption.empty() && !IsPlaceholderDescription(text)) r.caption = CleanMetadataText(text);
                break;
            case Exiv2::IptcDataSets::Keywords:
                AddKeyword(text, r.keywords);
                break;
            default:
                break;
        }
    }
}

// Each field from its first source: the date, camera and exposure from EXIF
// before XMP; title and caption from XMP, then IPTC, then (the caption) EXIF;
// the keywords of XMP and IPTC together.
PictureMetadata Combine(const Exiv2::ExifData& exif, const Exiv2::IptcData& iptc, const Exiv2::XmpData& xmp) {
    // Two records are filled because the sources rank differently. With an EXIF caption "A" and an
    // XMP caption "B", words takes "B" first and keeps it; r takes "A" from EXIF, and the moves at
    // the end replace it with "B".
    PictureMetadata r;
    PictureMetadata words;  // title, caption and keywords, in their own order
    TakeXmp(xmp, words);
    TakeIptc(iptc, words);
    TakeExif(exif, words);
    TakeExif(exif, r);
    TakeXmp(xmp, r);
    r.title = std::move(words.title);
    r.caption = std::move(words.caption);
    r.keywords = std::move(words.keywords);
    return r;
}

// exiv2's own reader of the format the bytes were sniffed as. exiv2 could
// guess the kind itself, but it would then take bytes that also look like
// another kind (a TIFF header before an "ftyp" box) for a video container,
// whose readers can spend minutes on a few hostile kilobytes.
Exiv2::Image::AutoPtr OpenAs(PictureFormat format, Exiv2::BasicIo::AutoPtr io) {
    // The reader made here takes over io. The false argument tells exiv2 to open what is there and
    // not to create a new image. Formats without a reader here give a null pointer, which the
    // callers must test before they use it.
    switch (format) {
        case PictureFormat::Jpeg:
            return Exiv2::Image::AutoPtr(new Exiv2::JpegImage(io, false));
        case PictureFormat::Png:
            return Exiv2::Image::AutoPtr(new Exiv2::PngImage(io, false));
        case PictureFormat::WebP:
            return Exiv2::Image::AutoPtr(new Exiv2::WebPImage(io));
        case PictureFormat::Tiff:
            return Exiv2::Image::AutoPtr(new Exiv2::TiffImage(io, false));
        default:
            return Exiv2::Image::AutoPtr();
    }
}

// A HEIF or AVIF file's EXIF block (its first four bytes give the TIFF
// header's offset) and XMP packet, found with libheif.
// From data, or with path given from the file (its boxes are read, not its pixels).
void ReadHeifBlocks(const uint8_t* data, size_t size, Exiv2::ExifData& exif, Exiv2::XmpData& xmp,
                    const std::string& path = {}) {
    // Runs once, on the first call, and its outcome is kept: if libheif could not start, later
    // calls find no blocks either.
    static const bool initialised = heif_init(nullptr).code == heif_error_Ok;
    if (!initialised) return;
    std::unique_ptr<heif_context, void (*)(heif_context*)> ctx(heif_context_alloc(), heif_context_free);
    // libheif works on the caller's bytes without a copy, so they must stay in place until ctx is
    // freed on return.
    if (!ctx ||
        heif_context_read_from_memory_without_copy(ctx.get(), data, size, nullptr).code != heif_error_Ok)
        return;
    heif_image_handle* primary = nullptr;
    if (heif_context_get_primary_image_handle(ctx.get(), &primary).code != heif_error_Ok) return;
    const std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> handle(
        primary, heif_image_handle_release);
    // Room for 16 block IDs; the count returned is of those written, so further blocks are not
    // looked at.
    std::array<heif_item_id, 16> ids{};
    const int count =
        heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), nullptr, ids.data(), ids.size());
    for (int i = 0; i < count; ++i) {
        const heif_item_id id = ids[static_cast<size_t>(i)];
        const size_t blockSize = heif_image_handle_get_metadata_size(handle.get(), id);
        // The size is the file's own claim, so it is tested before memory is allocated for it; a
        // block of more than 64 MiB is passed over.
        if (blockSize == 0 || (path.empty() && blockSize > size) || blockSize > (size_t{64} << 20)) continue;
        const std::string type = heif_image_handle_get_metadata_type(handle.get(), id);
        const char* content = heif_image_handle_get_metadata_content_type(handle.get(), id);
        // XMP has no item type of its own here: it is a "mime" item known by its content type.
        const bool isXmp =
            type == "mime" && content != nullptr && std::strcmp(content, "application/rdf+xml") == 0;
        if (type != "Exif" && !isXmp) continue;
        std::vector<uint8_t> block(blockSize);
        if (heif_image_handle_get_metadata(handle.get(), id, block.data()).code != heif_error_Ok) continue;
        if (isXmp) {
            // The first block that yields data wins; later ones of the same kind are not decoded
            // over it.
            if (xmp.empty()) Exiv2::XmpParser::decode(xmp, std::string(block.begin(), block.end()));
        } else if (exif.empty() && blockSize > 4) {
            // The offset is big-endian and counts from the end of its own four bytes. With
            // "Exif\0\0" before the TIFF header it is 6, and decoding starts at byte 4 + 6 = 10.
            const size_t offset =
                (size_t{block[0]} << 24) | (size_t{block[1]} << 16) | (size_t{block[2]} << 8) | block[3];
            // At least one byte must be left after the offset. blockSize is above 4 here, so
            // neither subtraction can wrap.
            if (offset < blockSize - 4)
                Exiv2::ExifParser::decode(exif, block.data() + 4 + offset,
                                          static_cast<uint32_t>(blockSize - 4 - offset));
        }
    }
}

}  // namespace

// Works in one pass: decodes each character, folds runs of blanks into one space, drops control
// characters and writes the rest back as UTF-8. "  a \r\n b " becomes "a b".
std::string CleanMetadataText(std::string_view text, size_t limit) {
    std::string out;
    out.reserve(std::min(text.size(), limit + 4));
    bool pendingBlank = false;
    // Reading stops once the output passes the limit by up to one character's length, so a huge
    // text costs little and Utf8Prefix still has a whole character to cut at.
    for (size_t at = 0; at < text.size() && out.size() < limit + 4;) {
        size_t length = 0;
        uint32_t c = DecodeUtf8(text, at, length);
        if (length == 0) {
            c = 0xFFFD;  // one replacement per byte that begins nothing valid
            length = 1;
        }
        if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++length;
        at += length;
        if (IsBreak(c) || c == ' ') {
            // A blank is only noted, and written when another character follows. So blanks at the
            // start and at the end never reach the output.
            if (!out.empty()) pendingBlank = true;
            continue;
        }
        // Dropped without leaving a blank, so a control character inside a word does not split it.
        if (IsControl(c)) continue;
        if (pendingBlank) out.push_back(' ');
        pendingBlank = false;
        AppendUtf8(c, out);
    }
    // A cut may end on the blank between two words.
    std::string cut = Utf8Prefix(out, limit);
    while (!cut.empty() && cut.back() == ' ') cut.pop_back();
    return cut;
}

std::optional<TakenTime> ParseTakenTime(std::string_view text) {
    // "YYYY:MM:DD" or "YYYY-MM-DD", then " " or "T" and "HH:MM" with ":SS".
    if (text.size() < 10) return std::nullopt;
    // The same separator must stand in both places: "2021:07-04" is not a date.
    const char sep = text[4];
    if ((sep != ':' && sep != '-') || text[7] != sep) return std::nullopt;
    TakenTime t;
    // The -1 that Digits gives for a part that is no number is not tested here; IsValid turns it
    // away at the end.
    t.year = Digits(text, 0, 4);
    t.month = Digits(text, 5, 2);
    t.day = Digits(text, 8, 2);
    size_t at = 10;
    if (at < text.size()) {
        // A time needs at least its separator and "HH:MM", six characters. A date alone, without a
        // time, is accepted.
        if ((text[at] != ' ' && text[at] != 'T') || text.size() < at + 6 || text[at + 3] != ':')
            return std::nullopt;
        t.hour = Digits(text, at + 1, 2);
        t.minute = Digits(text, at + 4, 2);
        at += 6;
        if (at < text.size() && text[at] == ':') {
            t.second = Digits(text, at + 1, 2);
            // May move past the end when fewer than two digits are left; second is -1 then, and
            // the size tests below keep the text from being read there.
            at += 3;
            if (at < text.size() && text[at] == '.') {
                // Fractions of a second are skipped, not kept, so that an offset after them can
                // still be read.
                ++at;
                while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
            }
        }
        if (at < text.size()) {
            if (text.substr(at) == "Z") {
                t.offsetMinutes = 0;
            } else {
                // What is left must be an offset and nothing else. One stray character turns away
                // the whole date, not just the offset.
                t.offsetMinutes = ParseTimeOffset(text.substr(at));
                if (!t.offsetMinutes) return std::nullopt;
            }
        }
    }
    // Also catches days the month does not have: "2021:02:29" gives nothing, "2020:02:29" is a
    // date.
    if (!IsValid(t)) return std::nullopt;
    return t;
}

std::optional<int> ParseTimeOffset(std::string_view text) {
    if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':') return std::nullopt;
    const int hours = Digits(text, 1, 2);
    const int minutes = Digits(text, 4, 2);
    // UTC+14 is the furthest offset in use, and the same bound is applied to negative ones.
    if (hours < 0 || hours > 14 || minutes < 0 || minutes > 59) return std::nullopt;
    const int offset = hours * 60 + minutes;
    // The sign covers hours and minutes together: "-03:30" is -(3 * 60 + 30) = -210 minutes.
    return text[0] == '-' ? -offset : offset;
}

bool IsPlaceholderDescription(std::string_view text) {
    static constexpr std::array<const char*, 14> kPlaceholders = {"OLYMPUS DIGITAL CAMERA",
                                                                  "SONY DSC",
                                                                  "DIGITAL CAMERA",
                                                                  "KONICA MINOLTA DIGITAL CAMERA",
                                                                  "MINOLTA DIGITAL CAMERA",
                                                                  "SAMSUNG DIGITAL CAMERA",
                                                                  "KODAK DIGITAL STILL CAMERA",
                                                                  "LEICA DIGITAL CAMERA",
                                                                  "PENTAX DIGITAL CAMERA",
                                                                  "DCF 1.0",
                                                                  "DEFAULT",
                                                                  "UNTITLED",
                                                                  "IMAGE",
                                                                  "DIGITAL STILL CAMERA"};
    // Cleaned first, so a stock text padded with blanks still matches. The whole text must match,
    // so "Image of the sea" is kept although it begins with a stock word. An empty text also
    // counts as a placeholder.
    const std::string clean = CleanMetadataText(text);
    if (clean.empty()) return true;
    for (const char* placeholder : kPlaceholders)
        if (EqualsIgnoringCase(clean, placeholder)) return true;
    return false;
}

void FillFromExif(const uint8_t* exif, size_t size, PictureMetadata& record) {
    if (exif == nullptr || size == 0 || size > UINT32_MAX) return;
    StartExiv2Once();
    // The decoder expects the TIFF header first, so the JPEG segment's prefix is stepped over.
    if (size >= 6 && std::memcmp(exif, "Exif\0\0", 6) == 0) exif += 6, size -= 6;
    try {
        Exiv2::ExifData data;
        Exiv2::ExifParser::decode(data, exif, static_cast<uint32_t>(size));
        // Reached only when the whole block was decoded; if decoding throws, record stays as it
        // was. Fields already filled by the caller are kept.
        TakeExif(data, record);
    } catch (...) {
        // A damaged block adds nothing.
    }
}

void FillFromXmp(std::string_view packet, PictureMetadata& record) {
    if (packet.empty()) return;
    StartExiv2Once();
    try {
        Exiv2::XmpData data;
        // A result other than 0 means the packet could not be parsed, so nothing from a half-read
        // one gets into record.
        if (Exiv2::XmpParser::decode(data, std::string(packet)) != 0) return;
        TakeXmp(data, record);
    } catch (...) {
        // A damaged packet adds nothing.
    }
}

PictureMetadata ReadPictureMetadata(PictureFormat format, const uint8_t* data, size_t size) {
    // exiv2's memory reader takes its size as a long, hence the upper bound before the cast below.
    if (data == nullptr || size == 0 || size > static_cast<size_t>(LONG_MAX)) return {};
    StartExiv2Once();
    try {
        Exiv2::ExifData exif;
        Exiv2::IptcData iptc;
        Exiv2::XmpData xmp;
        if (format == PictureFormat::Heif || format == PictureFormat::Avif) {
            // No IPTC is looked for in these formats, so iptc goes to Combine empty.
            ReadHeifBlocks(data, size, exif, xmp);
            return Combine(exif, iptc, xmp);
        }
        Exiv2::Image::AutoPtr image =
            OpenAs(format, Exiv2::BasicIo::AutoPtr(new Exiv2::MemIo(data, static_cast<long>(size))));
        // Formats OpenAs has no reader for, RAW and the videos among them, give an empty record.
        if (image.get() == nullptr) return {};
        // The three blocks are empty until this call has filled them, so it must come before
        // Combine.
        image->readMetadata();
        return Combine(image->exifData(), image->iptcData(), image->xmpData());
    } catch (...) {
        // exiv2 throws on damaged files; what it could not read is not there.
        return {};
    }
}

PictureMetadata ReadPictureMetadataFile(const std::string& path) {
    const PictureFormat format = SniffPictureFile(path);
    // Ends before exiv2 is started, as no metadata is read from a GIF or from bytes of no known
    // format.
    if (format == PictureFormat::Unknown || format == PictureFormat::Gif) return {};
    StartExiv2Once();
    try {
        if (format == PictureFormat::Heif || format == PictureFormat::Avif) {
            Exiv2::ExifData exif;
            Exiv2::XmpData xmp;
            ReadHeifBlocks(nullptr, 0, exif, xmp, path);
            return Combine(exif, Exiv2::IptcData(), xmp);
        }
        // A file, whatever its name looks like: exiv2 would fetch "http://..." names.
        Exiv2::Image::AutoPtr image = OpenAs(format, Exiv2::BasicIo::AutoPtr(new Exiv2::FileIo(path)));
        if (image.get() == nullptr) return {};
        image->readMetadata();
        return Combine(image->exifData(), image->iptcData(), image->xmpData());
    } catch (...) {
        // As with the bytes in memory, a damaged file gives an empty record, and the caller sees
        // no exception.
        return {};
    }
}

}  // namespace vellumar
