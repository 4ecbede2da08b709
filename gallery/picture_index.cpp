#include "gallery/picture_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "base/errors.h"
#include "base/fault_seam.h"
#include "base/file_system.h"
#include "gallery/album_file.h"
#include "gallery/naming.h"
#include "gallery/picture_names.h"
#include "gallery/raw_pairs.h"
#include "model/log.h"
#include "model/message_boxes.h"
#include "model/run_context.h"
#include "model/run_messages.h"
#include "model/run_plan.h"
#include "model/run_status.h"
#include "model/settings.h"
#include "model/status_view.h"

namespace vellumar {

namespace {

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// True when the A-Z-folded form of name contains needle (given in lower case).
bool FoldedContains(std::string_view name, std::string_view needle) {
    if (needle.size() > name.size()) return false;
    for (size_t i = 0; i + needle.size() <= name.size(); ++i) {
        size_t k = 0;
        while (k < needle.size() && FoldAscii(name[i + k]) == needle[k]) ++k;
        if (k == needle.size()) return true;
    }
    return false;
}

// A directory opened for listing; closed with the object.
class DirStream {
  public:
    explicit DirStream(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        dir_ = ::fdopendir(fd);
        if (dir_ == nullptr) ::close(fd);
    }
    ~DirStream() {
        if (dir_ != nullptr) ::closedir(dir_);
    }
    DirStream(const DirStream&) = delete;
    DirStream& operator=(const DirStream&) = delete;

    bool IsOpen() const { return dir_ != nullptr; }
    int Fd() const { return ::dirfd(dir_); }
    // The next entry other than "." and "..", or nullptr at the end.
    const dirent* Next() {
        for (;;) {
            const dirent* e = ::readdir(dir_);
            if (e == nullptr) return nullptr;
            const char* n = e->d_name;
            if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
            return e;
        }
    }

  private:
    DIR* dir_ = nullptr;
};

struct RawEntry {
    std::string name;
    unsigned char type;  // d_type as listed
};

// The names listed in the thumbnail place (the directory's own entries when
// ThumbDir is empty) that hold "_tn.", as every thumbnail, link page and the
// name record do. False when the place cannot be listed.
bool ListPlace(const TGallerySettings& settings, const std::string& dir, const std::vector<RawEntry>& entries,
               std::unordered_set<std::string>& names) {
    if (settings.ThumbDir.empty()) {
        for (const RawEntry& e : entries)
            if (HoldsNameMarker(e.name)) names.insert(e.name);
        return true;
    }
    DirStream thumbs(dir + settings.ThumbDir + "/");
    if (!thumbs.IsOpen()) return false;
    while (const dirent* e = thumbs.Next())
        if (HoldsNameMarker(e->d_name)) names.emplace(e->d_name);
    return true;
}

// The names of the candidates, and which of them are done: with
// OWriteExisting off, a picture whose thumbnail is there is passed over. The
// thumbnail place is listed once, so that a picture without a thumbnail costs
// no file-system call; a listed name is confirmed by opening it, since only a
// regular file that can be read counts.
class DoneProbe {
  public:
    DoneProbe(const TGallerySettings& settings, const std::string& dir, const std::vector<RawEntry>& entries,
              const std::vector<std::string>& candidates)
        : overwrite_(settings.OWriteExisting),
          listed_(ListPlace(settings, dir, entries, placeNames_)),
          place_(ThumbnailPlace(settings, dir)),
          book_(dir, place_, listed_ ? &placeNames_ : nullptr, LoadNameRecord(place_, &readable_),
                candidates) {}

    bool Done(const std::string& name) const { return !overwrite_ && book_.HasThumbnail(name); }
    const NameBook& Book() const { return book_; }

    // Starts keeper on the record this run keeps: rewritten at the first page
    // when the listing changed it or the file there is no record it can read.
    void StartKeeper(NameRecordKeeper& keeper, const std::vector<std::string>& done) const {
        bool changed = false;
        NameRecord kept = book_.RecordToKeep(done, &changed);
        const bool unreadable = !readable_ && (!listed_ || placeNames_.count(kNameRecordFile) != 0);
        // A record that is another name of some file (a hard link) is never
        // appended to, which would grow that file: it is written whole, by
        // rename, with the first page.
        struct stat st;
        const bool linked = ::lstat((place_ + kNameRecordFile).c_str(), &st) == 0 && st.st_nlink != 1;
        keeper.Start(place_, std::move(kept), changed || unreadable || linked);
    }

  private:
    bool overwrite_;
    std::unordered_set<std::string> placeNames_;
    bool listed_;
    std::string place_;
    bool readable_ = false;
    NameBook book_;
};

enum class Kind { PlainFile, NotPlain, Vanished };

// What the entry is, following symbolic links; size is set for plain files.
// A link that leads nowhere is not a plain file; an entry that is gone since
// it was listed is reported as such (errnum set).
Kind Inspect(int dirFd, const RawEntry& e, int64_t* size, int* errnum) {
    if (const int err = FaultAt("look at picture")) {
        *errnum = err;
        return Kind::Vanished;
    }
    struct stat st;
    if (::fstatat(dirFd, e.name.c_str(), &st, 0) != 0) {
        *errnum = errno;
        struct stat link;
        if (::fstatat(dirFd, e.name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode))
            return Kind::NotPlain;
        return Kind::Vanished;
    }
    if (!S_ISREG(st.st_mode)) return Kind::NotPlain;
    if (size != nullptr) *size = static_cast<int64_t>(st.st_size);
    return Kind::PlainFile;
}

// Every entry of the listing, "." and ".." left out; false when dir cannot be listed.
bool ReadEntries(DirStream& stream, std::vector<RawEntry>& out) {
    if (!stream.IsOpen()) return false;
    while (const dirent* e = stream.Next()) out.push_back(RawEntry{e->d_name, e->d_type});
    return true;
}

}  // namespace

bool PassesNameTests(std::string_view name) {
    if (HoldsNameMarker(name)) return false;  // exact case
    if (FoldedContains(name, "temp$$$.jpg")) return false;
    if (FoldedContains(name, ".htm")) return false;
    if (name == kAlbumFileName || name == kNoMediaFileName) return false;
    return true;
}

bool PictureNameLess(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto fa = static_cast<unsigned char>(FoldAscii(a[i]));
        const auto fb = static_cast<unsigned char>(FoldAscii(b[i]));
        if (fa != fb) return fa < fb;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;  // the same but for case: the exact bytes decide
}

namespace {

// Takes the RAW files shown as their JPEGs out of the candidates.
void DropPairedRaws(const TGallerySettings& settings, std::vector<std::string>& candidates) {
    if (!settings.PairRawWithJpeg) return;
    const std::vector<RawPair> pairs = FindRawPairs(candidates);
    if (pairs.empty()) return;
    std::erase_if(candidates, [&pairs](const std::string& name) { return IsPairedRaw(pairs, name); });
}

}  // namespace

int32_t CountPictures(const TGallerySettings& settings, const std::string& dir) {
    DirStream stream(dir);
    std::vector<RawEntry> entries;
    if (!ReadEntries(stream, entries)) return 0;
    std::vector<std::string> candidates;
    for (const RawEntry& e : entries) {
        if (e.type == DT_DIR || !PassesNameTests(e.name)) continue;
        if (e.type != DT_REG) {
            int errnum = 0;
            if (Inspect(stream.Fd(), e, nullptr, &errnum) != Kind::PlainFile) continue;
        }
        candidates.push_back(e.name);
    }
    DropPairedRaws(settings, candidates);
    const DoneProbe probe(settings, dir, entries, candidates);
    int32_t count = 0;
    for (const std::string& name : candidates)
        if (!probe.Done(name)) ++count;
    return count;
}

std::vector<ShownPicture> ShownPictures(const TGallerySettings& settings, const std::string& dir) {
    DirStream stream(dir);
    std::vector<RawEntry> entries;
    std::vector<ShownPicture> shown;
    if (!ReadEntries(stream, entries)) return shown;
    std::vector<std::string> candidates;
    for (const RawEntry& e : entries) {
        if (e.type == DT_DIR || !PassesNameTests(e.name)) continue;
        int errnum = 0;
        if (e.type != DT_REG && Inspect(stream.Fd(), e, nullptr, &errnum) != Kind::PlainFile) continue;
        candidates.push_back(e.name);
    }
    DropPairedRaws(settings, candidates);
    const DoneProbe probe(settings, dir, entries, candidates);
    for (const std::string& name : candidates)
        if (probe.Book().HasThumbnail(name)) shown.push_back({name, probe.Book().NamesOf(name).thumb});
    std::sort(shown.begin(), shown.end(),
              [](const ShownPicture& a, const ShownPicture& b) { return PictureNameLess(a.name, b.name); });
    return shown;
}

void EnsureThumbDir(RunContext& ctx, const std::string& dir) {
    const std::string& thumbDir = ctx.plan.settings.ThumbDir;
    if (thumbDir.empty()) return;
    const std::string path = dir + thumbDir;
    if (IsDirectory(path)) return;
    if (CreateDirectory(path) != 0) ctx.boxes.Error("Unable to create \"" + path + "\".");
}

PictureList IndexPictures(RunContext& ctx, const std::string& dir, NameRecordKeeper* keeper) {
    // The pass calls this right after EnsureThumbDir, where the untimed stretch begins.
    BeginUntimed(ctx);
    ShowMessage(ctx.status, {RunMessageKind::CreatingList, 0, {}});
    ctx.status.ProcessMessages();

    PictureList list;
    DirStream stream(dir);
    std::vector<RawEntry> entries;
    if (ReadEntries(stream, entries)) {
        std::vector<std::string> candidates;
        std::vector<int64_t> sizes;
        for (const RawEntry& e : entries) {
            if (e.type == DT_DIR || !PassesNameTests(e.name)) continue;
            int64_t size = 0;
            int errnum = 0;
            const Kind kind = Inspect(stream.Fd(), e, &size, &errnum);
            if (kind == Kind::NotPlain) continue;
            if (kind == Kind::Vanished) {
                // Removed (or out of reach) since it was listed: passed over, the run goes on.
                ctx.Report().PictureNotRead(
                    dir,
                    UnreadPicture{e.name, errnum == ENOENT ? UnreadReason::Removed : UnreadReason::ReadError,
                                  errnum});
                continue;
            }
            candidates.push_back(e.name);
            sizes.push_back(size);
        }
        // A RAW shown as its JPEG is no picture of the pass.
        const std::vector<RawPair> pairs =
            ctx.plan.settings.PairRawWithJpeg ? FindRawPairs(candidates) : std::vector<RawPair>();
        if (!pairs.empty()) {
            std::vector<std::string> keptNames;
            std::vector<int64_t> keptSizes;
            for (size_t i = 0; i < candidates.size(); ++i) {
                if (IsPairedRaw(pairs, candidates[i])) continue;
                keptNames.push_back(std::move(candidates[i]));
                keptSizes.push_back(sizes[i]);
            }
            candidates = std::move(keptNames);
            sizes = std::move(keptSizes);
            for (const RawPair& pair : pairs) ctx.Report().RawShownAsJpeg(dir, pair.raw, pair.jpeg);
        }
        const DoneProbe probe(ctx.plan.settings, dir, entries, candidates);
        std::vector<std::string> done;
        list.reserve(candidates.size());
        for (size_t i = 0; i < candidates.size(); ++i) {
            if (probe.Done(candidates[i])) {
                ctx.Report().PictureAlreadyDone(dir, candidates[i]);
                done.push_back(candidates[i]);
                continue;
            }
            const PictureNames names = probe.Book().OwnNamesOf(candidates[i]);
            PictureEntry entry;
            entry.Name = candidates[i];
            entry.SizeText = std::to_string(sizes[i] / 1024) + "k";
            entry.ThumbFile = names.thumb;
            entry.LinkFile = names.link;
            for (const RawPair& pair : pairs)
                if (pair.jpeg == entry.Name) entry.RawPartner = pair.raw;
            list.push_back(std::move(entry));
        }
        if (keeper != nullptr) probe.StartKeeper(*keeper, done);
        std::sort(list.begin(), list.end(), [](const PictureEntry& a, const PictureEntry& b) {
            return PictureNameLess(a.Name, b.Name);
        });
    }

    EndUntimed(ctx);
    const int count = static_cast<int>(list.size());
    ctx.log.Indexing(dir, count);
    ShowMessage(ctx.status, {RunMessageKind::PicturesFound, count, {}});
    return list;
}

}  // namespace vellumar
