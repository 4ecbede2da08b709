// The record of the names each paged picture of a directory was given, kept
// in the thumbnail place so that later runs give every picture the same names.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace vellumar {

// The record's file name; its "_tn." keeps it out of the picture list.
inline constexpr const char* kNameRecordFile = "vellumar-names_tn.txt";

// File names in the thumbnail place.
struct PictureNames {
    std::string thumb;  // ends with "_tn.jpg"
    std::string link;   // ends with "_tn.html"
    bool operator==(const PictureNames&) const = default;
};

// Picture name -> its names.
using NameRecord = std::map<std::string, PictureNames>;

// The record's text: a first line naming the format, then one line per
// picture with its name, thumbnail name and link-page name, tab-separated and
// percent-encoded ("%", blanks, control bytes and bytes from 0x7F on), lines
// ended with CR LF.
std::string FormatNameRecord(const NameRecord& record);
// The entries of a record's text. A text with another first line gives an
// empty record; lines that are not three well-formed names (no "/", the
// right endings, at most 255 bytes) are passed over.
NameRecord ParseNameRecord(std::string_view text);

// The record kept in place (dir + [ThumbDir "/"]); empty when there is none
// or it cannot be read.
NameRecord LoadNameRecord(const std::string& place);
// Replaces the record in place at once (a new file renamed over the old).
// False when the record cannot be created there (something else has its name,
// the place is missing or not writable); throws InOutError when writing fails.
bool SaveNameRecord(const std::string& place, const NameRecord& record);

}  // namespace vellumar
