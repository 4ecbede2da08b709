/*
 * Tells a file's format by comparing its leading bytes with known signatures, and settles by name
 * what the bytes leave open. The signature tests run from the specific to the general, and the
 * first match wins, so their order is part of the result. Callers sniff first and then pass that
 * format with the name to FormatOfFile or ClaimsToBePicture. Extension tests work on the
 * lower-case text after the last dot.
 */
#include "imaging/picture_format.h"

#include <algorithm>
#include <cstring>

#include "base/file_io.h"
#include "base/text.h"

namespace vellumar {

namespace {

// The length is tested before the bytes are read, so a head too short for a signature simply does
// not match.
bool StartsWith(const uint8_t* bytes, size_t size, const char* text, size_t length, size_t at = 0) {
    return size >= at + length && std::memcmp(bytes + at, text, length) == 0;
}

bool IsHeifBrand(const uint8_t* brand) {
    for (const char* known : {"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs", "mif1", "msf1"})
        if (std::memcmp(brand, known, 4) == 0) return true;
    return false;
}

bool IsAvifBrand(const uint8_t* brand) {
    return std::memcmp(brand, "avif", 4) == 0 || std::memcmp(brand, "avis", 4) == 0;
}

// A QuickTime file may begin with one of these boxes instead of "ftyp".
bool IsQuickTimeStart(const uint8_t* bytes, size_t size) {
    if (size < 8) return false;
    for (const char* box : {"moov", "mdat", "wide", "free", "skip"})
        if (StartsWith(bytes, size, box, 4, 4)) return true;
    return false;
}

// An "ftyp" box: its size, then the major brand, a version and compatible brands.
PictureFormat SniffIsoMedia(const uint8_t* bytes, size_t size) {
    if (IsQuickTimeStart(bytes, size)) return PictureFormat::IsoVideo;
    if (!StartsWith(bytes, size, "ftyp", 4, 4) || size < 16) return PictureFormat::Unknown;
    // Tested before the brand loop, which does not know this brand and would call the file a
    // video.
    if (StartsWith(bytes, size, "crx ", 4, 8)) return PictureFormat::Raw;
    const uint32_t boxSize =
        (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
    if (boxSize < 16) return PictureFormat::Unknown;
    // The box may be longer than the bytes at hand, so only brands that lie wholly inside both are
    // read. A box of 24 bytes has brands at 8, 16 and 20.
    const size_t end = std::min<size_t>(boxSize, size);
    bool heif = false;
    for (size_t at = 8; at + 4 <= end; at += 4) {
        if (at == 12) continue;  // the minor version
        if (IsAvifBrand(bytes + at)) return PictureFormat::Avif;
        // A HEIF brand is only remembered, as an AVIF brand may still follow: "mif1" and then
        // "avif" gives Avif.
        heif = heif || IsHeifBrand(bytes + at);
    }
    return heif ? PictureFormat::Heif : PictureFormat::IsoVideo;
}

// An EBML header (Matroska); its DocType element (ID 0x4282) names "webm" for WebM.
PictureFormat SniffEbml(const uint8_t* bytes, size_t size) {
    if (!StartsWith(bytes, size, "\x1A\x45\xDF\xA3", 4)) return PictureFormat::Unknown;
    // 0x84 is the element's length, four bytes, so the text starts at + 3 and the whole match
    // takes 7 bytes. A DocType beyond the given bytes is not found, and the file then counts as
    // Matroska.
    for (size_t at = 4; at + 7 <= size; ++at)
        if (bytes[at] == 0x42 && bytes[at + 1] == 0x82 && bytes[at + 2] == 0x84 &&
            StartsWith(bytes, size, "webm", 4, at + 3))
            return PictureFormat::WebM;
    return PictureFormat::Matroska;
}

// Lower case, without the dot.
constexpr const char* kPictureExtensions[] = {
    "jpg", "jpeg", "jpe", "jfif", "gif", "png", "apng", "webp", "tif", "tiff", "heic", "heif", "hif", "avif",
    "bmp", "dib", "jp2", "j2k", "jpx", "jxl", "ico", "tga", "pcx", "ppm", "pgm", "pbm", "pnm", "pam", "psd",
    "xcf", "svg", "exr", "hdr", "qoi",
    // RAW formats the RAW path does not take
    "crw", "raw", "rwl", "3fr", "erf", "kdc", "dcr", "mrw", "x3f", "iiq"};

constexpr const char* kRawExtensions[] = {"cr2", "cr3", "nef", "nrw", "arw", "srf", "sr2",
                                          "dng", "raf", "orf", "rw2", "pef", "srw"};

// Lower case, without the dot; empty for a name without one.
std::string ExtensionOf(const std::string& name) {
    // The last dot counts: "a.tar.PNG" gives "png", and a name that ends in a dot gives an empty
    // extension.
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : ToLowerAscii(name.substr(dot + 1));
}

}  // namespace

PictureFormat SniffPictureFormat(const uint8_t* bytes, size_t size) {
    if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return PictureFormat::Jpeg;
    if (StartsWith(bytes, size, "GIF87a", 6) || StartsWith(bytes, size, "GIF89a", 6))
        return PictureFormat::Gif;
    if (StartsWith(bytes, size, "\x89PNG\r\n\x1a\n", 8)) return PictureFormat::Png;
    if (StartsWith(bytes, size, "RIFF", 4) && StartsWith(bytes, size, "WEBP", 4, 8))
        return PictureFormat::WebP;
    if (StartsWith(bytes, size, "RIFF", 4) && StartsWith(bytes, size, "AVI ", 4, 8))
        return PictureFormat::Avi;
    // Must come before the TIFF test below, which matches the same first four bytes and would hide
    // the RAW file.
    if (StartsWith(bytes, size, "II*\0", 4) && StartsWith(bytes, size, "CR", 2, 8)) return PictureFormat::Raw;
    if (StartsWith(bytes, size, "IIRO", 4) || StartsWith(bytes, size, "IIRS", 4) ||
        StartsWith(bytes, size, "MMOR", 4) || StartsWith(bytes, size, "IIU\0", 4) ||
        StartsWith(bytes, size, "FUJIFILMCCD-RAW", 15))
        return PictureFormat::Raw;
    if (PictureFormat ebml = SniffEbml(bytes, size); ebml != PictureFormat::Unknown) return ebml;
    if (StartsWith(bytes, size, "II*\0", 4) || StartsWith(bytes, size, "MM\0*", 4) ||
        StartsWith(bytes, size, "II+\0", 4) || StartsWith(bytes, size, "MM\0+", 4))
        return PictureFormat::Tiff;
    // Last, because this format's marks stand at byte 4, behind a box size that can be nearly any
    // value.
    return SniffIsoMedia(bytes, size);
}

PictureFormat SniffPictureFile(const std::string& path) {
    uint8_t bytes[kSniffBytes];
    size_t size = 0;
    // A file that cannot be read is reported like one of unknown format; the caller cannot tell
    // them apart here.
    if (ReadFileHead(path, bytes, sizeof bytes, size) != FileRead::Read) return PictureFormat::Unknown;
    return SniffPictureFormat(bytes, size);
}

bool IsDecodedPathFormat(PictureFormat format) {
    switch (format) {
        case PictureFormat::Png:
        case PictureFormat::WebP:
        case PictureFormat::Tiff:
        case PictureFormat::Heif:
        case PictureFormat::Avif:
        case PictureFormat::Raw:
            return true;
        default:
            return false;
    }
}

PictureFormat FormatOfFile(const std::string& name, PictureFormat sniffed) {
    // Only an open answer is overruled by the name: a TIFF header in "a.nef" becomes Raw, while
    // JPEG bytes under that name stay Jpeg.
    if ((sniffed == PictureFormat::Tiff || sniffed == PictureFormat::Unknown) && HasRawExtension(name))
        return PictureFormat::Raw;
    return sniffed;
}

bool IsVideoFormat(PictureFormat format) {
    return format == PictureFormat::IsoVideo || format == PictureFormat::Matroska ||
           format == PictureFormat::WebM || format == PictureFormat::Avi;
}

bool HasRawExtension(const std::string& name) {
    const std::string extension = ExtensionOf(name);
    for (const char* known : kRawExtensions)
        if (extension == known) return true;
    return false;
}

bool HasPictureExtension(const std::string& name) {
    const std::string extension = ExtensionOf(name);
    for (const char* known : kPictureExtensions)
        if (extension == known) return true;
    return HasRawExtension(name);
}

bool ClaimsToBePicture(const std::string& name, PictureFormat sniffed) {
    if ((sniffed != PictureFormat::Unknown && !IsVideoFormat(sniffed)) || HasPictureExtension(name))
        return true;
    // Searched in the whole name, not just at its end, so "photo.jpg.part" still counts although
    // its extension is "part".
    const std::string lower = ToLowerAscii(name);
    for (const char* part : {".jpg", ".jpeg", ".gif"})
        if (lower.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace vellumar
