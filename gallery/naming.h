// Every name Vellumar gives a picture's files, in one place: the suffixes of
// thumbnails and link pages, the "_tn." every such name holds (and no
// picture's may), the stem rule, the parts of the whole-name rule (the cut
// and the hash) and the name record's file name and first line. The rule that
// chooses between them for a directory is NameBook's (picture_names.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vellumar {

inline constexpr std::string_view kThumbSuffix = "_tn.jpg";
inline constexpr std::string_view kLinkSuffix = "_tn.html";
// Held by every thumbnail, link page and the name record; a name holding it
// (in this case) is never taken for a picture.
inline constexpr std::string_view kNameMarker = "_tn.";
// What one file name may hold here.
inline constexpr size_t kMaxNameBytes = 255;

// The record of the names given (name_record.h): its file name, whose "_tn."
// keeps it out of the picture list, and the first line of its text.
inline constexpr const char* kNameRecordFile = "vellumar-names_tn.txt";
inline constexpr std::string_view kNameRecordHeader = "Vellumar picture names 1";

// A picture's file names in the thumbnail place; both empty: the names of the
// stem rule (NameStem + "_tn.jpg" and "_tn.html").
struct PictureNames {
    std::string thumb;  // ends with "_tn.jpg"
    std::string link;   // ends with "_tn.html"
    bool operator==(const PictureNames&) const = default;
    bool IsStemRule() const { return thumb.empty(); }
};

// The characters of name before its first "." (empty when there is none).
std::string NameStem(const std::string& name);
// The same without a copy.
std::string_view NameStemView(const std::string& name);

// base + "_tn.jpg" and base + "_tn.html".
PictureNames NamesFromBase(const std::string& base);
// The names of the stem rule, which a picture without a clash keeps.
PictureNames StemRuleNames(const std::string& picture);

// True when name holds "_tn." (exact case).
bool HoldsNameMarker(std::string_view name);

// The whole-name rule's hash of a name: FNV-1a over its bytes, as eight
// lower-case hex digits.
std::string NameHashText(std::string_view name);

}  // namespace vellumar
