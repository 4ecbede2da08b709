// The texts the metadata tags put into pages (<DateTaken>, <Camera>,
// <Exposure> and the rest; gallery/tags.h replaces them), the picture's
// sidecar text file, and whether a run needs the metadata at all.
#pragma once

#include <string>

#include "imaging/picture_metadata.h"

namespace vellumar {

struct TGallerySettings;

// The date and time as pattern says, strftime-like and the same in every
// locale: %Y %y %m %d %e %H %I %M %S %p %b %B %a %A %j %z (+HHMM, empty
// without an offset) %Z (+HH:MM, empty without) %%; another character after %
// is written as it stands.
std::string FormatTakenTime(const TakenTime& taken, const std::string& pattern);

// "Canon EOS 5D" from "Canon" and "Canon EOS 5D": the make is not repeated
// when the model begins with it or with its first word ("NIKON CORPORATION",
// "NIKON D50"), in any letter case.
std::string CameraText(const std::string& make, const std::string& model);

std::string ShutterText(const Fraction& seconds);  // "1/250 s", "0.3 s", "2 s", "1.5 s"
std::string ApertureText(const Fraction& f);       // "f/8", "f/2.8"
std::string IsoText(int64_t iso);                  // "ISO 200"
std::string FocalLengthText(const Fraction& mm);   // "35 mm", "4.5 mm"
// The four above that the picture has, joined by " · ".
std::string ExposureText(const PictureMetadata& m);
std::string KeywordsText(const PictureMetadata& m);  // "sea, boats"
std::string RatingText(const PictureMetadata& m);    // "4"; "-1" for rejected
std::string GpsText(const PictureMetadata& m);       // "52.500000, -13.250000"
std::string GpsMapLink(const PictureMetadata& m);    // an OpenStreetMap address for the place

// The sidecar text file of a picture: its name with the last extension
// replaced by ".txt" ("beach.jpg" -> "beach.txt").
std::string SidecarName(const std::string& pictureName);

// Puts what the sidecar beside the picture says over the record's title and
// caption: its first line is the title, the lines after it the caption; an
// empty part leaves the record's own. The file is read as UTF-8 (a byte-order
// mark dropped), at most its first 64 KiB, lines ending at CR, CRLF or LF and
// character 26 ending the text. A missing or unreadable sidecar changes nothing.
void ApplySidecar(const std::string& dir, const std::string& pictureName, PictureMetadata& record);

// True when a template of the settings (or a link page's header or footer
// file, with link pages on) holds a metadata tag, or the order is by the
// date taken: only then is the metadata read.
bool RunNeedsMetadata(const TGallerySettings& settings);
// True when a template holds <PicTitle> or <PicCaption>: only then are the
// sidecars read.
bool RunNeedsSidecars(const TGallerySettings& settings);

}  // namespace vellumar
