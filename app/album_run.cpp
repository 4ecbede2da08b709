#include "app/album_run.h"

#include <cerrno>

#include "base/errors.h"
#include "base/file_io.h"
#include "base/text_file.h"
#include "gallery/album_index.h"
#include "gallery/album_tree.h"
#include "model/log.h"
#include "model/run_context.h"
#include "model/run_plan.h"
#include "model/status_view.h"

namespace vellumar {

namespace {

// An album header or footer file is a page part like the index pages' ones,
// never larger than this.
constexpr size_t kAlbumPartMaxBytes = 1024 * 1024;

std::string WithSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

// The file's lines joined by CR LF, read as every text file is: lines end at
// CR, CR LF or LF, character 26 ends the file.
std::string ReadPart(const std::string& path, const char* what) {
    FileBytes bytes;
    int err = 0;
    const FileRead read = ReadWholeFile(path, kAlbumPartMaxBytes, bytes, {}, &err);
    if (read != FileRead::Read)
        throw VellumarError(std::string(what) + " \"" + path + "\" cannot be read" +
                            (read == FileRead::Refused ? ": larger than 1 MiB" : ""));
    std::string_view text(reinterpret_cast<const char*>(bytes.data.get()), bytes.size);
    if (const size_t eof = text.find('\x1A'); eof != std::string_view::npos) text = text.substr(0, eof);
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        if (!out.empty()) out += "\r\n";
        out.append(text.substr(start, end - start));
        start = end + 1;
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++start;
    }
    return out;
}

}  // namespace

std::vector<std::string> RunRoots(const RunPlan& plan, const std::vector<std::string>* given) {
    std::vector<std::string> roots;
    if (given != nullptr) {
        for (const std::string& dir : *given) roots.push_back(WithSlash(dir));
        return roots;
    }
    const TGallerySettings& s = plan.settings;
    if (!s.UseDirList) {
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
    const int32_t count = std::max<int32_t>(1, plan.options.ShardCount);
    if (count == 1) return all;
    std::vector<std::string> mine;
    for (size_t i = static_cast<size_t>(plan.options.ShardIndex - 1); i < all.size();
         i += static_cast<size_t>(count))
        mine.push_back(std::move(all[i]));
    return mine;
}

AlbumTemplates AlbumTemplatesOf(const RunPlan& plan) {
    const TGallerySettings& s = plan.settings;
    AlbumTemplates t = BuiltInAlbumTemplates(s);
    t.perLine = plan.ThumbLine;
    t.boxWidth = plan.ThumbWidth;
    t.boxHeight = plan.ThumbHeight;
    if (!s.AlbumHeadFile.empty()) t.header = ReadPart(s.AlbumHeadFile, "album header file");
    if (!s.AlbumFootFile.empty()) t.footer = ReadPart(s.AlbumFootFile, "album footer file");
    return t;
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
