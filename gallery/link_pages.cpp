#include "gallery/link_pages.h"

#include "base/errors.h"
#include "base/text_file.h"
#include "gallery/album_index.h"
#include "gallery/page_commit.h"
#include "gallery/picture_names.h"
#include "gallery/tags.h"
#include "gallery/url_text.h"
#include "gallery/work_area.h"
#include "model/log.h"
#include "model/run_context.h"
#include "model/run_plan.h"
#include "model/settings.h"

namespace vellumar {

namespace {

// The lines of a link page's header or footer file, expanded; a file that is
// not named or cannot be opened adds nothing.
// A line of a link page: the template tags, then the links to the pictures
// around it (their values hold no tag of either kind).
std::string ExpandLine(const std::string& line, const TagContext& tags, const PictureNeighbours& around,
                       const std::string& pageLink) {
    const std::string text = ExpandTags(line, true, tags);
    return UsesPictureTags(text) ? ExpandPictureTags(text, around, pageLink) : text;
}

// The lines of a link page's header or footer file, expanded; a file that is
// not named or cannot be opened adds nothing.
void CopyExpanded(const std::string& path, const TagContext& tags, const TreePlace* place,
                  const PictureNeighbours& around, const std::string& pageLink, TextFileWriter& page) {
    if (path.empty()) return;
    TextLineReader reader;
    if (reader.Open(path) != 0) return;
    // A link page in the thumbnail sub-directory is one level further down.
    const std::string up = tags.settings.ThumbDir.empty() ? std::string() : std::string("../");
    std::string line;
    while (reader.ReadLine(line)) {
        line = ExpandTreeTags(line, place != nullptr ? *place : TreePlace{}, up);
        page.WriteLine(ExpandLine(line, tags, around, pageLink));
    }
}

// A site's link to the original file it carries beside the web-size copy.
std::string OriginalLinkLine(const TGallerySettings& s, const PictureEntry& entry) {
    const std::string up = s.ThumbDir.empty() ? std::string() : std::string("../");
    return "<P><A HREF=\"" + EscapeHtml(up + UrlPath(entry.OriginalFile)) + "\">original</A></P>";
}

bool FileUsesPictureTags(const std::string& path) {
    if (path.empty()) return false;
    TextLineReader reader;
    if (reader.Open(path) != 0) return false;
    std::string line;
    while (reader.ReadLine(line))
        if (UsesPictureTags(line)) return true;
    return false;
}

}  // namespace

bool LinkPagesUsePictureTags(const TGallerySettings& s) {
    return s.LinkToHTML && (UsesPictureTags(s.HTMLImageLinkEdit) || FileUsesPictureTags(s.HTMLFileHeader) ||
                            FileUsesPictureTags(s.HTMLFileFooter));
}

void WriteLinkPage(RunContext& ctx, PageCommit& commit, const PictureEntry& entry,
                   const std::string& pageFileName, const PictureNeighbours& around) {
    const TGallerySettings& s = ctx.plan.settings;
    // <PicName> shows the case-changed name; the page's own name and its
    // links keep the name as listed, which is what the file system knows.
    const TagContext tags{s, entry, ApplyTextBoxCase(s, entry.Name), pageFileName};
    const std::string pageLink = EscapeHtml((s.ThumbDir.empty() ? "" : "../") + UrlSegment(pageFileName));
    ctx.log.CreatingLinkFile(entry.Name);
    TextFileWriter page;
    // A link page whose place is missing is dropped at the commit; a work
    // file that cannot be made is a failure of the disk.
    const std::string shown = LinkPagePath(s, commit.Dir(), entry);
    if (const int err = commit.OpenLinkPageWork(LinkFileName(entry), shown, page))
        throw InOutError("create", shown, err);
    CopyExpanded(s.HTMLFileHeader, tags, ctx.treePlace, around, pageLink, page);
    // A video's page plays it (or offers it for download) instead of
    // showing a picture.
    page.WriteLine(
        ExpandLine(entry.Video ? std::string("<VideoPlayer>") : s.HTMLImageLinkEdit, tags, around, pageLink));
    if (!entry.OriginalFile.empty()) page.WriteLine(OriginalLinkLine(s, entry));
    // A JPEG shown for its RAW file links the RAW, where the RAW lies beside
    // the pages (in place; a site holds no RAW files).
    if (!entry.RawPartner.empty() && entry.ShownFile.empty())
        page.WriteLine(ExpandTags("<RawLink>", true, tags));
    CopyExpanded(s.HTMLFileFooter, tags, ctx.treePlace, around, pageLink, page);
    page.Close();  // made durable with the page's commit
}

void WriteLinkPages(RunContext& ctx, PageCommit& commit, const std::vector<PictureEntry>& row,
                    const std::string& pageFileName) {
    const TGallerySettings& s = ctx.plan.settings;
    for (size_t i = 0; i < row.size(); ++i) {
        PictureNeighbours around;
        if (i > 0) around.prev = LinkTargetOf(s, row[i - 1]);
        if (i + 1 < row.size()) around.next = LinkTargetOf(s, row[i + 1]);
        WriteLinkPage(ctx, commit, row[i], pageFileName, around);
    }
}

}  // namespace vellumar
