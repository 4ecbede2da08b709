/*
 * Works out which directories a run pages and writes the album indexes. RunRoots takes the roots
 * from a single source, TreeRunDirectories expands them into their trees and keeps one shard's
 * part, and WriteTreeIndexes takes the roots themselves, not the sharded list.
 */
#include "app/album_run.h"

#include <cerrno>

#include "base/errors.h"
#include "base/text_file.h"
#include "gallery/album_index.h"
#include "gallery/album_tree.h"
#include "model/log.h"
#include "model/run_context.h"
#include "model/run_plan.h"
#include "model/status_view.h"

namespace vellumar {

namespace {

std::string WithSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

}  // namespace

std::vector<std::string> RunRoots(const RunPlan& plan, const std::vector<std::string>* given) {
    std::vector<std::string> roots;
    if (given != nullptr) {
        // Names given to the run are not filtered: one that starts with ";" stays, unlike in the
        // list file.
        for (const std::string& dir : *given) roots.push_back(WithSlash(dir));
        return roots;
    }
    const TGallerySettings& s = plan.settings;
    if (!s.UseDirList) {
        // Without this test WithSlash would turn an empty PicDir into the root "/".
        if (!s.PicDir.empty()) roots.push_back(WithSlash(s.PicDir));
        return roots;
    }
    TextLineReader reader;
    if (const int err = reader.Open(s.DirFile); err != 0) throw InOutError("open", s.DirFile, err);
    std::string line;
    while (reader.ReadLine(line))
        if (!line.empty() && line.front() != ';') roots.push_back(WithSlash(line));
    return roots;
}

std::vector<std::string> TreeRunDirectories(const RunPlan& plan, const std::vector<std::string>& roots) {
    std::vector<std::string> all = AlbumTreeDirectories(plan.settings, roots);
    // A count of 0 or less means no sharding, and the loop's step below can never be 0.
    const int32_t count = std::max<int32_t>(1, plan.options.ShardCount);
    if (count == 1) return all;
    std::vector<std::string> mine;
    // ShardIndex counts from 1: shard 2 of 3 over seven directories takes indexes 1 and 4.
    for (size_t i = static_cast<size_t>(plan.options.ShardIndex - 1); i < all.size();
         i += static_cast<size_t>(count))
        mine.push_back(std::move(all[i]));
    return mine;
}

void WriteTreeIndexes(RunContext& ctx, const std::vector<std::string>& roots) {
    ctx.status.SetMessage("Writing album indexes");
    ctx.status.ProcessMessages();
    const AlbumIndexOutcome outcome = WriteAlbumIndexes(ctx.plan.settings, AlbumTemplatesOf(ctx.plan), roots);
    for (const std::string& path : outcome.written) ctx.Report().AlbumIndexWritten(path);
    for (const std::string& path : outcome.refused) ctx.Report().AlbumIndexRefused(path);
    ctx.status.SetMessage(std::to_string(outcome.written.size()) + " album index(es) written.");
}

}  // namespace vellumar
