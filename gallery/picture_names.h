// Thumbnail and link-page names: every picture of a directory gets names of
// its own, and keeps them from run to run.
//
// The rule. A picture whose stem (NameStem) no other picture of the directory
// shares, and whose link-page name fits the 255 bytes a file name may have,
// is named as it always was: stem + "_tn.jpg" and stem + "_tn.html". Every
// other picture is named from its whole name: name + "_tn.jpg" (a name
// without a "." gets one appended, so that its names never look like those of
// the stem rule); when that is too long or taken, the name cut to 234 bytes
// (never inside a UTF-8 sequence), "~" and eight hex digits of the FNV-1a
// hash of the whole name, and then "-2", "-3", ... until the names are free.
// Names once given are kept in a record in the thumbnail place
// (kNameRecordFile), so that pictures that come and go later never change the
// names of the pictures already paged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gallery/name_record.h"
#include "gallery/naming.h"
#include "gallery/picture_index.h"

namespace vellumar {

struct TGallerySettings;

// The entry's names: those it was given, or those of the stem rule when it was given none.
std::string ThumbFileName(const PictureEntry& entry);
std::string LinkFileName(const PictureEntry& entry);

// dir (ending with "/") + [ThumbDir "/"]: where thumbnails, link pages and the record go.
std::string ThumbnailPlace(const TGallerySettings& settings, const std::string& dir);
std::string ThumbnailPath(const TGallerySettings& settings, const std::string& dir,
                          const PictureEntry& entry);
std::string LinkPagePath(const TGallerySettings& settings, const std::string& dir, const PictureEntry& entry);

// The names of every candidate picture of one directory. Only the pictures
// named otherwise than by the stem rule are held; the others cost nothing.
class NameBook {
  public:
    // dir: the picture directory; place: its thumbnail place; placeNames:
    // the names listed in place that hold "_tn." (the only ones the book asks
    // about), or nullptr when it could not be listed (every name is then
    // looked up on its own); record: the record loaded from place;
    // candidates: every picture of dir that the candidate filter takes, with
    // or without a thumbnail.
    NameBook(std::string dir, std::string place, const std::unordered_set<std::string>* placeNames,
             NameRecord record, const std::vector<std::string>& candidates);

    // Both names, filled in.
    PictureNames NamesOf(const std::string& picture) const;
    // The names for a PictureEntry or the record: empty for the stem rule.
    PictureNames OwnNamesOf(const std::string& picture) const;
    // True when the picture's thumbnail is a regular file that can be read.
    bool HasThumbnail(const std::string& picture) const;
    // What the record must hold before this run pages anything: the entries
    // loaded whose picture is still a candidate or whose thumbnail or link
    // page is still there, and the pictures withThumbnail (those counted as
    // done). *changed: that differs from the entries loaded.
    NameRecord RecordToKeep(const std::vector<std::string>& withThumbnail, bool* changed) const;

  private:
    bool Listed(const std::string& name) const;
    bool Occupied(const std::string& name) const;     // anything at all has the name
    bool RegularFile(const std::string& name) const;  // a regular file that can be read
    bool Claimed(const PictureNames& names) const;
    void Give(const std::string& picture, PictureNames names);
    // The stems of the candidates, with how many have each.
    using StemCount = std::unordered_map<std::string_view, uint32_t>;
    std::string LegacyOwner(const std::vector<std::string>& group, const PictureNames& stemNames) const;
    void NameFromWholeName(const std::string& picture, const StemCount& stemsInUse);

    std::string dir_;
    std::string place_;
    const std::unordered_set<std::string>* placeNames_;
    NameRecord loaded_;
    std::unordered_map<std::string, PictureNames> own_;  // named otherwise than by the stem rule
    std::unordered_set<std::string> candidates_;         // held only when a record was loaded
    std::unordered_set<std::string> taken_;              // every name a recorded or named picture has
};

}  // namespace vellumar
