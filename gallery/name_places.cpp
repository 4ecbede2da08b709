#include "gallery/name_places.h"

#include <sys/stat.h>

#include "gallery/picture_names.h"
#include "model/log.h"
#include "model/pass_observer.h"
#include "model/run_context.h"
#include "model/settings.h"

namespace vellumar {

namespace {

// Something is at path, and it is not (a link to) a regular file.
bool HeldByOther(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return false;
    return ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode);
}

}  // namespace

bool LeaveOutBlocked(RunContext& ctx, const std::string& dir, const PictureEntry& entry) {
    std::string blocked = ThumbnailPath(ctx.settings, dir, entry);
    if (!HeldByOther(blocked)) {
        blocked = LinkPagePath(ctx.settings, dir, entry);
        if (!ctx.settings.LinkToHTML || !HeldByOther(blocked)) return false;
    }
    ctx.log.NotAFile(entry.Name, blocked);
    ctx.Report().PictureLeftOut(dir, LeftOutPicture{entry.Name, blocked});
    return true;
}

void KeepNameRecord(RunContext& ctx, const std::string& dir, const NameRecord& record) {
    const std::string place = ThumbnailPlace(ctx.settings, dir);
    // A directory where nothing was ever paged gets no record.
    struct stat st;
    if (record.empty() && ::lstat((place + kNameRecordFile).c_str(), &st) != 0) return;
    if (!SaveNameRecord(place, record)) ctx.log.NameRecordNotSaved(place + kNameRecordFile);
}

}  // namespace vellumar
