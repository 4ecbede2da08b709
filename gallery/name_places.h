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

// Stages the record for the directory's thumbnail place with the page in
// hand (it reaches its place with the page's commit); the ticket, or none
// when there is nothing to keep.
std::optional<size_t> StageNameRecord(RunContext& ctx, const std::string& dir, const NameRecord& record,
                                      PageCommit& commit);
// After the commit: a record that did not reach its place is logged.
void ReportNameRecord(RunContext& ctx, const std::string& dir, const PageCommit& commit,
                      std::optional<size_t> ticket);

}  // namespace vellumar
