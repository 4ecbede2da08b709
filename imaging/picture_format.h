// What kind of picture a file holds, told from its first bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vellumar {

// The videos (IsoVideo: MP4, MOV, M4V, 3GP; Matroska and WebM; Avi) are read
// for their poster frames; Raw is a camera's RAW file told by its bytes.
enum class PictureFormat {
    Unknown,
    Jpeg,
    Gif,
    Png,
    WebP,
    Tiff,
    Heif,
    Avif,
    IsoVideo,
    Matroska,
    WebM,
    Avi,
    Raw
};

// The most leading bytes SniffPictureFormat looks at.
inline constexpr size_t kSniffBytes = 64;

// The format the bytes begin like: the JPEG SOI marker, "GIF87a"/"GIF89a",
// the PNG signature, a RIFF "WEBP" file, a TIFF header (either byte order,
// classic or BigTIFF), or an ISO media file whose "ftyp" box names a HEIF
// brand (AVIF when it names an AVIF brand). Videos: an ISO media file of any
// other brand (or a QuickTime file that begins with a "moov", "mdat", "wide",
// "free" or "skip" box), an EBML header (WebM when its DocType says "webm"),
// a RIFF "AVI " file. RAW: a Canon CR2 (a TIFF header with "CR" at byte 8) or
// CR3 ("ftyp" brand "crx "), Olympus ORF, Panasonic RW2 and Fujifilm RAF
// headers; the other RAW formats are TIFF files told apart by their names.
PictureFormat SniffPictureFormat(const uint8_t* bytes, size_t size);

// The same for a file's first kSniffBytes bytes; Unknown when it cannot be read.
PictureFormat SniffPictureFile(const std::string& path);

// PNG, WebP, TIFF, HEIF, AVIF and RAW: the formats read by the decoded-picture path.
bool IsDecodedPathFormat(PictureFormat format);

// The format a file is read as: its sniffed format, or RAW for a TIFF file
// (or bytes of no known format) under a RAW extension (HasRawExtension), as
// most RAW formats are TIFF files that only their names tell apart.
PictureFormat FormatOfFile(const std::string& name, PictureFormat sniffed);

// IsoVideo, Matroska, WebM and Avi.
bool IsVideoFormat(PictureFormat format);

// True when the name's extension (any case) is one of the RAW formats read
// by the RAW path: CR2, CR3, NEF, NRW, ARW, SRF, SR2, DNG, RAF, ORF, RW2,
// PEF, SRW.
bool HasRawExtension(const std::string& name);

// True when the name's extension (from its last "." on, any case) is one that
// picture files use: the formats read here, the external converter's usual
// ones (BMP, JPEG 2000, ...) and the cameras' RAW formats. Video extensions
// are not among them.
bool HasPictureExtension(const std::string& name);

// True when a file claims to be a picture, by its name or by its bytes: a
// picture extension, a name the JPEG and GIF paths take (".jpg", ".jpeg" or
// ".gif" anywhere in it, any case), or bytes sniffed as a picture format
// (a video's bytes do not count).
// Only such a file is broken when it cannot be read; any other is not a
// picture and is left where it is.
bool ClaimsToBePicture(const std::string& name, PictureFormat sniffed);

}  // namespace vellumar
