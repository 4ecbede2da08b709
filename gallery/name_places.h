// What the pass does about the places of a picture's names: a picture whose
// thumbnail or link-page name is held by something other than a regular file
// is left out, and the name record is kept after every page.
#pragma once

#include <optional>
#include <string>

#include "gallery/name_record.h"
#include "gallery/picture_index.h"

namespace vellumar {

struct RunContext;
class PageCommit;

// True when something that is not a regular file (a directory, a FIFO, a
// socket, a link to nothing) has the picture's thumbnail name or, with
// LinkToHTML on, its link-page name; the picture is then logged as left out.
bool LeaveOutBlocked(RunContext& ctx, const std::string& dir, const PictureEntry& entry);

// With the page in hand: when the record must be written whole (no record
// there yet, or the first page of a run that changed it), stages it so that
// it reaches its place with the page's commit, and returns the ticket; none
// otherwise, and the page's lines are added after the commit.
std::optional<size_t> StageNameRecord(NameRecordKeeper& keeper, PageCommit& commit);
// After the commit: adds the page's lines to the record when it was not
// staged; a record that did not reach its place, or lines that could not be
// added, are logged, and the next page writes the record whole.
void ReportNameRecord(RunContext& ctx, const PageCommit& commit, std::optional<size_t> ticket,
                      NameRecordKeeper& keeper);

}  // namespace vellumar
