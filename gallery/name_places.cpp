/*
 * Keeps pictures off names that a directory, a pipe or a dangling link holds, and carries the name
 * record along with each page: StageNameRecord runs before the commit, ReportNameRecord after it
 * with the ticket it gave.
 */
#include "gallery/name_places.h"

#include <sys/stat.h>

#include "gallery/page_commit.h"
#include "gallery/picture_names.h"
#include "model/log.h"
#include "model/pass_observer.h"
#include "model/run_context.h"
#include "model/run_plan.h"
#include "model/settings.h"

namespace vellumar {

namespace {

// Something is at path, and it is not (a link to) a regular file.
bool HeldByOther(const std::string& path) {
    struct stat st;
    // A link to nothing passes this lstat and is caught by the failing stat below; a path that
    // cannot be looked up counts as free.
    if (::lstat(path.c_str(), &st) != 0) return false;
    return ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode);
}

}  // namespace

bool LeaveOutBlocked(RunContext& ctx, const std::string& dir, const PictureEntry& entry) {
    std::string blocked = ThumbnailPath(ctx.plan.settings, dir, entry);
    if (!HeldByOther(blocked)) {
        blocked = LinkPagePath(ctx.plan.settings, dir, entry);
        if (!ctx.plan.settings.LinkToHTML || !HeldByOther(blocked)) return false;
    }
    ctx.log.NotAFile(entry.Name, blocked);
    ctx.Report().PictureLeftOut(dir, LeftOutPicture{entry.Name, blocked});
    return true;
}

std::optional<size_t> StageNameRecord(NameRecordKeeper& keeper, PageCommit& commit) {
    if (!keeper.NeedsWholeRecord()) return std::nullopt;
    return commit.StageFile(keeper.TakeWholeRecord(), kNameRecordFile);
}

void ReportNameRecord(RunContext& ctx, const PageCommit& commit, std::optional<size_t> ticket,
                      NameRecordKeeper& keeper) {
    // The ticket must be read before another commit replaces the results. AppendAdded merges its
    // lines even when it fails, so the later whole write holds them.
    const bool placed = ticket ? commit.StepResult(*ticket) == 0 : keeper.AppendAdded();
    if (placed) return;
    keeper.WriteWholeNextTime();
    ctx.log.NameRecordNotSaved(keeper.Place() + kNameRecordFile);
}

}  // namespace vellumar
