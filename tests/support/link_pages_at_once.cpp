#include "tests/support/link_pages_at_once.h"

#include "gallery/link_pages.h"
#include "gallery/page_commit.h"
#include "gallery/work_area.h"
#include "model/log.h"
#include "model/run_context.h"
#include "model/run_plan.h"

namespace vellumar {

void WriteLinkPages(RunContext& ctx, const std::string& dir, const std::vector<PictureEntry>& row,
                    const std::string& pageFileName) {
    WorkArea area(ctx, dir);
    if (area.Acquire() != WorkArea::Result::Ready) {
        // As a link page that cannot be created: the log line, no page.
        for (const PictureEntry& entry : row) ctx.log.CreatingLinkFile(entry.Name);
        return;
    }
    PageCommit commit(area, ctx.plan.settings);
    WriteLinkPages(ctx, commit, row, pageFileName);
    commit.Commit();
}

}  // namespace vellumar
