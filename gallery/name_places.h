// What the pass does about the places of a picture's names: a picture whose
// thumbnail or link-page name is held by something other than a regular file
// is left out, and the name record is kept after every page.
#pragma once

#include <string>

#include "gallery/name_record.h"
#include "gallery/picture_index.h"

namespace vellumar {

struct RunContext;

// True when something that is not a regular file (a directory, a FIFO, a
// socket, a link to nothing) has the picture's thumbnail name or, with
// LinkToHTML on, its link-page name; the picture is then logged as left out.
bool LeaveOutBlocked(RunContext& ctx, const std::string& dir, const PictureEntry& entry);

// Saves the record into the directory's thumbnail place; a failure is logged.
void KeepNameRecord(RunContext& ctx, const std::string& dir, const NameRecord& record);

}  // namespace vellumar
