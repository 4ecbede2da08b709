// The record of the names each paged picture of a directory was given, kept
// in the thumbnail place so that later runs give every picture the same names.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "gallery/naming.h"

namespace vellumar {

// Picture name -> its names.
using NameRecord = std::unordered_map<std::string, PictureNames>;

// The record's text: a first line naming the format, then one line per
// picture in name order: its name alone when it has the names of the stem
// rule, otherwise its name, thumbnail name and link-page name, tab-separated.
// Fields are percent-encoded ("%", blanks, control bytes and bytes from 0x7F
// on); lines end with CR LF.
std::string FormatNameRecord(const NameRecord& record);
// The picture lines alone, for adding to a record.
std::string FormatNameLines(const NameRecord& record);
// The entries of a record's text; a later line for a picture wins. A text
// with another first line gives an empty record. Lines that are not
// well-formed names (no "/", the right endings, at most 255 bytes) are passed
// over, and so is a last line without its line end (one that a crash cut
// short). *readable (when given): the text is a record and was not cut short.
NameRecord ParseNameRecord(std::string_view text, bool* readable = nullptr);

// The record kept in place (dir + [ThumbDir "/"]); empty when there is none
// or it cannot be read. *readable (when given): a whole record was read.
NameRecord LoadNameRecord(const std::string& place, bool* readable = nullptr);
// Keeps the record of one directory's pass up to date, page by page: the
// record is written whole when there is none yet, and at the first page of a
// run whose listing changed it (pictures adopted, entries dropped, a record
// it cannot read); after any other page the lines of its pictures are
// appended, so that a pass over many pages writes each line once.
class NameRecordKeeper {
  public:
    // place: where the record is; kept: what it must hold now; rewrite: kept
    // differs from what the file holds.
    void Start(std::string place, NameRecord kept, bool rewrite);
    void Add(const std::string& picture, const PictureNames& names);

    // The record must be written whole now (and not only added to).
    bool NeedsWholeRecord() const;
    // The whole record's text, with every picture added so far.
    std::string TakeWholeRecord();
    // Appends the lines of the pictures added since the last call; false
    // when the record could not be added to (it is gone, is a link, or was
    // cut short).
    bool AppendAdded();
    // After a failure: the next page writes the record whole.
    void WriteWholeNextTime() { rewrite_ = true; }

    const NameRecord& Kept() const { return kept_; }
    const std::string& Place() const { return place_; }

  private:
    void MergeAdded();

    std::string place_;
    NameRecord kept_;
    NameRecord added_;
    bool rewrite_ = false;
};

}  // namespace vellumar
