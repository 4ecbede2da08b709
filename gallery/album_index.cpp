/*
 * Writes the index pages that link the albums of a picture tree. WriteAlbumIndexes starts a
 * TreeIndexer at each root; Visit goes depth first and hands back a summary from which the
 * directory above makes its cell, so the pages below are written before those above.
 * RenderAlbumIndex turns a view into bytes, and Write puts them on disk only over a file the
 * program recognises as its own. AlbumPlaces decides where pages and thumbnails lie, so the same
 * walk serves different layouts. The set of visited directories and the outcome are shared by the
 * whole run.
 */
#include "gallery/album_index.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <set>
#include <string_view>

#include "base/errors.h"
#include "base/file_io.h"
#include "base/text.h"
#include "gallery/album_file.h"
#include "gallery/album_tree.h"
#include "gallery/page_navigation.h"
#include "gallery/pages.h"
#include "gallery/picture_index.h"
#include "gallery/tags.h"
#include "gallery/url_text.h"
#include "imaging/jpeg_codec.h"
#include "model/run_plan.h"
#include "model/settings.h"

namespace vellumar {

namespace {

constexpr const char* kLineEnd = "\r\n";

// The built-in frame of the index pages' table; its cells are AlbumCellEdit.
constexpr const char* kBuiltInHeader =
    "<!DOCTYPE html>\r\n"
    "<HTML LANG=\"en\"><HEAD><META charset=\"utf-8\">"
    "<META name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
    "<TITLE><AlbumTitle></TITLE></HEAD>\r\n"
    "<BODY>\r\n"
    "<P><Breadcrumbs></P>\r\n"
    "<H1><AlbumTitle></H1>\r\n"
    "<TABLE>";
constexpr const char* kBuiltInFooter =
    "</TABLE>\r\n"
    "<PicturesLink>\r\n"
    "</BODY></HTML>";
// Only a failed conversion gives the fallback; a number that converts is returned as it is, even
// zero or negative, so callers needing a range must clamp it.
int NumberOr(const std::string& text, int fallback) {
    try {
        return StrToInt(text);
    } catch (const ConversionError&) {
        return fallback;
    }
}

// The path is encoded as a URL first and escaped for HTML second, because the result stands inside
// an attribute; the other order would encode the escapes themselves.
std::string Link(const std::string& path) { return EscapeHtml(UrlPath(path)); }

// The tags every part of an album index knows.
std::string ExpandFrame(std::string text, const AlbumIndexView& view, const std::string& picturesLine) {
    // The tags are replaced one after another over the same text, so whatever one step inserts is
    // seen by the next. Escaping the title keeps a directory called "<owncount>" from being
    // expanded as a tag.
    text = ReplaceEveryTag(text, "<albumtitle>", EscapeHtml(view.title));
    text = ReplaceEveryTag(text, "<albumcount>", std::to_string(view.allPictures));
    text = ReplaceEveryTag(text, "<owncount>", std::to_string(view.ownPictures));
    text = ReplaceEveryTag(text, "<breadcrumbs>", BreadcrumbsHtml(view.crumbs));
    text = ReplaceEveryTag(text, "<parentlink>", view.parentLink.empty() ? "" : Link(view.parentLink));
    // Replaced last, because the line has already been through this function on its own and should
    // not be expanded twice.
    return ReplaceEveryTag(text, "<pictureslink>", picturesLine);
}

std::string ExpandCell(std::string text, const AlbumCell& cell, const AlbumTemplates& t) {
    text = ReplaceEveryTag(text, "<albumname>", EscapeHtml(cell.title));
    text = ReplaceEveryTag(text, "<albumlink>", Link(cell.link));
    text = ReplaceEveryTag(text, "<coverthumb>", Link(cell.coverThumb));
    text = ReplaceEveryTag(text, "<albumcount>", std::to_string(cell.pictures));
    text = ReplaceEveryTag(text, "<albumdates>", EscapeHtml(cell.dates));
    // An unknown size is 0 and gives an empty text rather than a "0" that would make a browser
    // hide the picture.
    text = ReplaceEveryTag(text, "<coverwidth>", cell.coverWidth > 0 ? std::to_string(cell.coverWidth) : "");
    text =
        ReplaceEveryTag(text, "<coverheight>", cell.coverHeight > 0 ? std::to_string(cell.coverHeight) : "");
    text = ReplaceEveryTag(text, "<thumbboxwidth>", std::to_string(t.boxWidth));
    return ReplaceEveryTag(text, "<thumbboxheight>", std::to_string(t.boxHeight));
}

// The size of a thumbnail, from its header.
std::optional<JpegSize> ThumbnailSize(const std::string& path) {
    uint8_t head[64 * 1024];
    size_t size = 0;
    // Only the first 64 KiB are read, which keeps the cost of a cell small; a thumbnail that
    // cannot be read just leaves its cell without a size.
    if (ReadFileHead(path, head, sizeof head, size) != FileRead::Read) return std::nullopt;
    return ReadJpegSize(head, size);
}

// What one directory of the tree shows, for the index above it.
struct AlbumSummary {
    std::string title;
    int64_t pictures = 0;
    std::string cover;  // the cover's thumbnail, relative to the directory
    // Either the first page of the directory's own pictures or its album index, depending on
    // whether any album below it has pictures.
    std::string entry;  // the directory's entry page, relative to it
};

// Device and inode name a directory whatever path leads to it, which is how Visit notices a
// symbolic link back into the tree.
struct DirectoryId {
    dev_t dev;
    ino_t ino;
    bool operator<(const DirectoryId& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

class TreeIndexer {
  public:
    TreeIndexer(const TGallerySettings& settings, const AlbumTemplates& templates, const AlbumPlaces& places,
                AlbumIndexOutcome& outcome)
        : settings_(settings), templates_(templates), places_(places), outcome_(outcome) {}

    // crumbs: the albums above dir, each linked relative to dir's parent.
    // Every path of the summary is relative to the place of dir's index.
    AlbumSummary Visit(const std::string& dir, const std::string& name, std::vector<Crumb> crumbs) {
        AlbumSummary summary;
        const AlbumFile choices = ReadAlbumChoices(dir);
        summary.title = choices.title.empty() ? name : choices.title;
        const std::vector<std::string> subs = AlbumSubdirectories(settings_, dir);

        const AlbumPictures own = places_.PicturesOf(dir, subs);
        // A chosen cover counts only when it is among the pictures shown; otherwise the first
        // shown picture is taken below, and failing that the cover of the first album that has
        // pictures.
        for (const ShownPicture& p : own.shown)
            if (p.name == choices.cover) summary.cover = own.thumbPrefix + p.thumbFile;
        if (summary.cover.empty() && !own.shown.empty())
            summary.cover = own.thumbPrefix + own.shown.front().thumbFile;

        // Links of the albums above, now seen from dir.
        for (Crumb& c : crumbs) c.link = "../" + c.link;
        // The empty link marks the current page, which BreadcrumbsHtml writes as plain text
        // instead of a link.
        crumbs.push_back({summary.title, ""});

        AlbumIndexView view;
        for (const std::string& sub : subs) {
            const std::string subDir = dir + sub + "/";
            struct stat st;
            // stat follows links, so a linked directory is known by its target. Inserting before
            // the descent ends cycles and makes a directory reachable by two paths appear only
            // under the first.
            if (::stat(subDir.c_str(), &st) != 0 || !seen_.insert({st.st_dev, st.st_ino}).second) continue;
            std::vector<Crumb> below = crumbs;
            // The child's Visit puts "../" before every crumb, so this bare file name becomes
            // "../" plus the name there, and "../../" plus the name one level further down.
            below.back().link = kAlbumIndexName;
            const AlbumSummary child = Visit(subDir, sub, std::move(below));
            // A subtree without pictures gets no cell, and as its own view had no cells either, no
            // index was written for it.
            if (child.pictures == 0) continue;
            AlbumCell cell{child.title, sub + "/" + child.entry, sub + "/" + child.cover, child.pictures, ""};
            // The child's cover is relative to the place of the child's index, so it is opened
            // from there, while the cell links it with the sub directory in front.
            if (const std::optional<JpegSize> size = ThumbnailSize(places_.IndexDir(subDir) + child.cover)) {
                cell.coverWidth = size->width;
                cell.coverHeight = size->height;
            }
            view.cells.push_back(std::move(cell));
            view.allPictures += child.pictures;
            if (summary.cover.empty()) summary.cover = sub + "/" + child.cover;
        }
        view.ownPictures = static_cast<int32_t>(own.shown.size());
        view.allPictures += view.ownPictures;
        summary.pictures = view.allPictures;
        // Only the directory's own pictures are added, since each child has added its own during
        // its visit. With 3 here and albums of 4 and 5 below, the view says 12 and the outcome
        // grows by 3.
        outcome_.pictures += view.ownPictures;

        // Without albums below there is nothing to index: the directory above links straight to
        // the first picture page, and no file is written here.
        if (view.cells.empty()) {
            summary.entry = own.firstPage;
            return summary;
        }
        summary.entry = kAlbumIndexName;
        view.title = summary.title;
        view.crumbs = std::move(crumbs);
        // The first crumb is the root, so a single crumb means there is no index above to link to.
        view.parentLink = view.crumbs.size() > 1 ? std::string("../") + kAlbumIndexName : std::string();
        if (view.ownPictures > 0) view.firstPage = own.firstPage;
        Write(places_.IndexDir(dir) + kAlbumIndexName, RenderAlbumIndex(view, templates_));
        return summary;
    }

    // Called for a root before its visit, because Visit records only the directories it descends
    // into; without it a link back to the root would index the whole tree again.
    void MarkSeen(const std::string& dir) {
        struct stat st;
        if (::stat(dir.c_str(), &st) == 0) seen_.insert({st.st_dev, st.st_ino});
    }

    // Writes page at path when its bytes change and the file there is one of ours.
    void WriteIndex(const std::string& path, const std::string& page) { Write(path, page); }

  private:
    void Write(const std::string& path, const std::string& page) {
        struct stat st;
        // lstat looks at the entry itself, so a symbolic link is refused even when it points to a
        // regular file.
        if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            outcome_.refused.push_back(path);  // a link or anything else: never written through
            return;
        }
        FileBytes old;
        // An entry page (a copy of a directory's first index page) may be
        // much larger than the album index that takes its place.
        const FileRead read =
            ReadWholeFile(path, std::max<size_t>(page.size() + 4096, size_t{64} << 20), old);
        // A file that was read is compared first, so an unchanged page keeps its time stamp. One
        // that could not be opened leads to writing only if nothing exists at the path.
        if (read == FileRead::Read) {
            const std::string_view have(reinterpret_cast<const char*>(old.data.get()), old.size);
            if (have == page) {
                outcome_.unchanged.push_back(path);
                return;
            }
            // The entry page a gallery of linked pages gets is the program's
            // own too; a directory with albums has its album index there.
            if (have.find(kAlbumIndexMark) == std::string_view::npos && !IsOwnEntryPage(have)) {
                // Neither the index mark nor an entry page of the program was found, so the page
                // is taken for the user's own and stays as it is; the path is reported instead.
                outcome_.refused.push_back(path);
                return;
            }
        } else if (read != FileRead::NotOpened || ::access(path.c_str(), F_OK) == 0) {
            // Larger than any index this run makes, unreadable, or not a file: not ours to replace.
            outcome_.refused.push_back(path);
            return;
        }
        // A failed replacement throws and ends the run, unlike a refusal, which is noted in the
        // outcome while the walk goes on.
        if (!ReplaceFileAtomically(path, reinterpret_cast<const uint8_t*>(page.data()), page.size(),
                                   ".vellumar-index-"))
            throw InOutError("create", path, EACCES);
        outcome_.written.push_back(path);
    }

    const TGallerySettings& settings_;
    const AlbumTemplates& templates_;
    const AlbumPlaces& places_;
    AlbumIndexOutcome& outcome_;
    std::set<DirectoryId> seen_;
};

// The albums of a tree in place: each directory's own pages, thumbnails and
// index beside its pictures.
class InPlaceAlbums : public AlbumPlaces {
  public:
    explicit InPlaceAlbums(const TGallerySettings& settings)
        : settings_(settings),
          firstPage_(PageFileName(settings.HTMLBaseName, 1, NumberOr(settings.HTMLDigits, 5))) {}
    AlbumPictures PicturesOf(const std::string& dir,
                             const std::vector<std::string>& /*subAlbums*/) const override {
        // With an empty ThumbDir the prefix is empty too, so the thumbnail is looked for in the
        // directory itself and not under a leading "/".
        return {ShownPictures(settings_, dir),
                settings_.ThumbDir.empty() ? std::string() : settings_.ThumbDir + "/", firstPage_};
    }
    std::string IndexDir(const std::string& dir) const override { return dir; }

  private:
    const TGallerySettings& settings_;
    const std::string firstPage_;
};

// Trailing slashes go first, so "/pics/2024/" gives "2024" and not an empty name.
std::string LastComponent(const std::string& dir) {
    std::string path = dir;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An album header or footer file is a page part like the index pages' ones,
// never larger than this.
constexpr size_t kAlbumPartMaxBytes = 1024 * 1024;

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
    // The file is cut at character 26 before it is split, so nothing behind it reaches the page.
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

AlbumTemplates BuiltInAlbumTemplates(const TGallerySettings& settings) {
    AlbumTemplates t;
    t.header = kBuiltInHeader;
    t.footer = kBuiltInFooter;
    t.cell = settings.AlbumCellEdit;
    t.picturesLine = settings.AlbumPicturesEdit;
    t.blockStart = settings.BlockStart;
    t.blockSep = settings.BlockSep;
    t.blockEnd = settings.BlockEnd;
    // At least one cell per line, as RenderAlbumIndex divides by this number; it clamps again
    // because templates can be changed after they are built.
    t.perLine = std::max(1, NumberOr(settings.ThumbLine, 5));
    t.boxWidth = NumberOr(settings.ThumbWidth, 100);
    t.boxHeight = NumberOr(settings.ThumbHeight, 75);
    return t;
}

std::string BreadcrumbsHtml(const std::vector<Crumb>& crumbs, const std::string& prefix) {
    std::string out;
    for (const Crumb& c : crumbs) {
        // The separator goes before every crumb but the first, so none is left over at the end.
        if (!out.empty()) out += " &rsaquo; ";
        if (c.link.empty())
            out += "<span aria-current=\"page\">" + EscapeHtml(c.title) + "</span>";
        else
            out += "<a href=\"" + Link(prefix + c.link) + "\">" + EscapeHtml(c.title) + "</a>";
    }
    return out;
}

std::string ExpandTreeTags(const std::string& line, const TreePlace& place, const std::string& prefix) {
    // Only the search uses the folded copy; the line itself keeps its letter case, and one without
    // either tag comes back unchanged.
    const std::string folded = ToLowerAscii(line);
    if (folded.find("<breadcrumbs>") == std::string::npos && folded.find("<parentlink>") == std::string::npos)
        return line;
    std::string text = ReplaceEveryTag(line, "<breadcrumbs>", BreadcrumbsHtml(place.steps, prefix));
    // The last step is the page's own directory, so the parent is the one before it. A directory
    // that is itself a root has one step and gets an empty link.
    const std::string parent =
        place.steps.size() > 1 ? Link(prefix + place.steps[place.steps.size() - 2].link) : std::string();
    return ReplaceEveryTag(text, "<parentlink>", parent);
}

// Gives the chain of albums from the root down to dir, with links as seen from dir. Both dir and
// the roots must end with "/": otherwise the root "/pics" would also match "/pics2/". When roots
// lie inside each other the longest match wins, and a dir under none of them is its own root.
TreePlace TreePlaceOf(const std::vector<std::string>& roots, const std::string& dir) {
    TreePlace place;
    std::string root;
    for (const std::string& r : roots)
        if (dir.compare(0, r.size(), r) == 0 && r.size() > root.size()) root = r;
    if (root.empty()) root = dir;
    // The directories from the root down to dir, each ending with "/".
    std::vector<std::string> way{root};
    for (size_t at = root.size(); at < dir.size();) {
        const size_t slash = dir.find('/', at);
        if (slash == std::string::npos) break;
        way.push_back(dir.substr(0, slash + 1));
        at = slash + 1;
    }
    for (size_t i = 0; i < way.size(); ++i) {
        const AlbumFile choices = ReadAlbumChoices(way[i]);
        std::string link;
        // One "../" for each level between this step and dir. For the root "/p/" and dir "/p/a/b/"
        // the three steps get "../../" and "../" before the index name, and an empty link for dir
        // itself.
        for (size_t up = i + 1; up < way.size(); ++up) link += "../";
        if (i + 1 < way.size()) link += kAlbumIndexName;
        place.steps.push_back({choices.title.empty() ? LastComponent(way[i]) : choices.title, link});
    }
    return place;
}

std::string RenderAlbumIndex(const AlbumIndexView& view, const AlbumTemplates& t) {
    // In the pictures line the tag <pictureslink> stands for the address of the first page, while
    // in the header and footer it stands for this whole line. It is therefore filled in here,
    // before ExpandFrame could replace it with its empty third argument.
    const std::string picturesLine =
        view.ownPictures > 0
            ? ExpandFrame(ReplaceEveryTag(t.picturesLine, "<pictureslink>", Link(view.firstPage)), view, "")
            : std::string();
    std::string page = ExpandFrame(t.header, view, picturesLine) + kLineEnd;
    const int perLine = std::max(1, t.perLine);
    // With 5 cells per line, cell 0 follows blockStart and cells 5 and 10 follow blockSep;
    // blockEnd is written only if there was a cell, so that the blocks always pair up.
    for (size_t i = 0; i < view.cells.size(); ++i) {
        if (i == 0)
            page += t.blockStart;
        else if (i % static_cast<size_t>(perLine) == 0)
            page += t.blockSep;
        page += kLineEnd;
        page += ExpandCell(t.cell, view.cells[i], t) + kLineEnd;
    }
    if (!view.cells.empty()) page += t.blockEnd + kLineEnd;
    page += ExpandFrame(t.footer, view, picturesLine) + kLineEnd;
    // Write looks for this mark on the next run; a page without it would be refused as not the
    // program's own.
    page += kAlbumIndexMark;
    page += kLineEnd;
    return page;
}

AlbumIndexOutcome WriteAlbumIndexes(const TGallerySettings& settings, const AlbumTemplates& templates,
                                    const std::vector<std::string>& roots) {
    return WriteAlbumIndexes(settings, templates, roots, InPlaceAlbums(settings));
}

AlbumIndexOutcome WriteAlbumIndexes(const TGallerySettings& settings, const AlbumTemplates& templates,
                                    const std::vector<std::string>& roots, const AlbumPlaces& places) {
    AlbumIndexOutcome outcome;
    TreeIndexer indexer(settings, templates, places, outcome);
    AlbumIndexView top;
    const std::string topDir = places.TopIndexDir();
    // The root is taken by value so that the missing "/" can be added; paths below are built by
    // appending to it.
    for (std::string root : roots) {
        if (root.empty()) continue;
        if (root.back() != '/') root += '/';
        indexer.MarkSeen(root);
        const AlbumSummary summary = indexer.Visit(root, places.RootName(root), {});
        const std::string at = places.IndexDir(root);
        // The root gets no cell on the top page if there is no such page, if it has no pictures,
        // or if its index lies outside the top directory and so cannot be reached by the relative
        // path cut out below.
        if (topDir.empty() || summary.pictures == 0 || at.compare(0, topDir.size(), topDir) != 0) continue;
        const std::string way = at.substr(topDir.size());
        AlbumCell cell{summary.title, way + summary.entry, way + summary.cover, summary.pictures, ""};
        if (const std::optional<JpegSize> size = ThumbnailSize(at + summary.cover)) {
            cell.coverWidth = size->width;
            cell.coverHeight = size->height;
        }
        top.allPictures += summary.pictures;
        top.cells.push_back(std::move(cell));
    }
    if (!topDir.empty() && !top.cells.empty()) {
        top.title = LastComponent(topDir);
        top.crumbs = {{top.title, ""}};
        // Written after all roots, when every cell and the total are known, and through the same
        // checks as any other index.
        indexer.WriteIndex(topDir + kAlbumIndexName, RenderAlbumIndex(top, templates));
    }
    return outcome;
}

std::string AlbumPlaces::RootName(const std::string& root) const { return LastComponent(root); }

AlbumTemplates AlbumTemplatesOf(const RunPlan& plan) {
    const TGallerySettings& s = plan.settings;
    AlbumTemplates t = BuiltInAlbumTemplates(s);
    // The plan's numbers replace the ones BuiltInAlbumTemplates converted from the settings'
    // texts, so the indexes use the same measures as the run.
    t.perLine = plan.ThumbLine;
    t.boxWidth = plan.ThumbWidth;
    t.boxHeight = plan.ThumbHeight;
    // A part file that is named but cannot be read throws from ReadPart instead of falling back to
    // the built-in frame.
    if (!s.AlbumHeadFile.empty()) t.header = ReadPart(s.AlbumHeadFile, "album header file");
    if (!s.AlbumFootFile.empty()) t.footer = ReadPart(s.AlbumFootFile, "album footer file");
    return t;
}

}  // namespace vellumar
