#include "gallery/link_pages.h"

#include "base/text_file.h"
#include "gallery/picture_names.h"
#include "gallery/tags.h"
#include "model/log.h"
#include "model/run_context.h"
#include "model/settings.h"

namespace vellumar {

namespace {

// The lines of a link page's header or footer file, expanded; a file that is
// not named or cannot be opened adds nothing.
void CopyExpanded(const std::string& path, const TagContext& tags, TextFileWriter& page) {
    if (path.empty()) return;
    TextLineReader reader;
    if (reader.Open(path) != 0) return;
    std::string line;
    while (reader.ReadLine(line)) page.WriteLine(ExpandTags(line, true, tags));
}

}  // namespace

void WriteLinkPages(RunContext& ctx, const std::string& dir, const std::vector<PictureEntry>& row,
                    const std::string& pageFileName) {
    const TGallerySettings& s = ctx.settings;
    for (const PictureEntry& entry : row) {
        // <PicName> shows the case-changed name; the page's own name and its
        // links keep the name as listed, which is what the file system knows.
        const TagContext tags{s, entry, ApplyTextBoxCase(s, entry.Name), pageFileName};
        ctx.log.CreatingLinkFile(entry.Name);
        TextFileWriter page;
        if (page.Open(LinkPagePath(s, dir, entry), TextFileWriter::Mode::Replace) != 0) continue;
        CopyExpanded(s.HTMLFileHeader, tags, page);
        page.WriteLine(ExpandTags(s.HTMLImageLinkEdit, true, tags));
        CopyExpanded(s.HTMLFileFooter, tags, page);
        page.Close();
    }
}

}  // namespace vellumar
