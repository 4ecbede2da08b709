/*
 * Makes one album directory of a site from a library directory, or leaves it alone when its
 * manifest shows that nothing changed. Make lists the library, compares it with the old manifest
 * and takes a lock; Build then fills a stage directory with thumbnails, web copies, originals,
 * pages and manifest, and PutInPlace swaps it for the album, so a failure before the swap leaves
 * the old album as it was. Pictures are decoded on worker threads, while the calling thread writes
 * the files and records. Cleanup runs after success and after a reported error alike.
 */
#include "gallery/site_album.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/errors.h"
#include "base/fault_seam.h"
#include "base/file_at.h"
#include "base/file_io.h"
#include "base/text.h"
#include "gallery/page_commit.h"
#include "gallery/pages.h"
#include "gallery/picture_index.h"
#include "gallery/picture_names.h"
#include "gallery/picture_thumbnail.h"
#include "gallery/site_manifest.h"
#include "gallery/site_settings.h"
#include "gallery/thumbnail_pipeline.h"
#include "gallery/thumbnail_settings.h"
#include "gallery/work_area.h"
#include "imaging/decoded_thumb.h"
#include "imaging/failure_reason.h"
#include "imaging/gif_thumb.h"
#include "imaging/jpeg_codec.h"
#include "imaging/jpeg_thumb.h"
#include "imaging/picture_format.h"
#include "imaging/web_copy.h"
#include "model/run_context.h"
#include "model/run_plan.h"
#include "model/run_state.h"
#include "model/settings.h"
#include "model/status_view.h"

namespace vellumar {

namespace {

constexpr size_t kMaxManifestBytes = size_t{256} << 20;
constexpr size_t kMaxPictureBytes = size_t{1} << 30;  // as the decoders read pictures whole
constexpr const char* kLockName = "lock";
// Build makes its stage under this prefix and DropLeftovers removes whatever carries it, so
// nothing else in the album's work directory may start with it.
constexpr const char* kStagePrefix = "stage.";

struct LibraryPicture {
    std::string name;
    int64_t size = 0;
    int64_t mtimeNs = 0;
    std::string hash;  // with VerifyContent only
};

int64_t Nanoseconds(const struct timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};
using Listing = std::unique_ptr<DIR, DirCloser>;

// A listing of the open directory fd from its start (fd itself stays open).
Listing ListingOf(int fd) {
    // closedir closes the descriptor it was given, so the listing gets a duplicate. The duplicate
    // shares its read position with fd, which is why the listing is rewound before use.
    const int listFd = ::dup(fd);
    if (listFd < 0) return nullptr;
    Listing listing(::fdopendir(listFd));
    if (!listing) {
        ::close(listFd);
        return nullptr;
    }
    ::rewinddir(listing.get());
    return listing;
}

// The SHA-256 of a file's bytes in lower-case hex; empty when it cannot be read.
std::string FileSha256(int dirFd, const std::string& name) {
    const UniqueFd file(::openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.IsOpen()) return {};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!md || EVP_DigestInit_ex(md.get(), EVP_sha256(), nullptr) != 1) return {};
    std::vector<unsigned char> buffer(size_t{1} << 20);
    // Reads blocks of up to 1 MiB until the end of the file. A read interrupted by a signal is
    // repeated; any other error gives the empty string, never the hash of a part.
    for (;;) {
        const ssize_t n = ::read(file.Get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {};
        if (n == 0) break;
        if (EVP_DigestUpdate(md.get(), buffer.data(), static_cast<size_t>(n)) != 1) return {};
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(md.get(), digest, &length) != 1) return {};
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(kDigits[digest[i] >> 4]);
        hex.push_back(kDigits[digest[i] & 15]);
    }
    return hex;
}

// The regular files of the library directory that the candidate filter
// takes, in name order. Throws InOutError when it cannot be listed.
std::vector<LibraryPicture> ListLibrary(int dirFd, const std::string& dir, bool verify) {
    const Listing listing = ListingOf(dirFd);
    if (!listing) throw InOutError("list", dir, errno);
    std::vector<LibraryPicture> out;
    errno = 0;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || !PassesNameTests(name)) continue;
        struct stat st;
        // Symbolic links are followed, so a link to a regular file counts, with the size and time
        // of its target. A name that vanished since it was read from the directory is passed over.
        if (::fstatat(dirFd, name.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        out.push_back({name, static_cast<int64_t>(st.st_size), Nanoseconds(st.st_mtim), {}});
    }
    // The order matters beyond the pages: records_ is kept in it, and Unchanged compares manifest
    // and listing index by index.
    std::sort(out.begin(), out.end(), [](const LibraryPicture& a, const LibraryPicture& b) {
        return PictureNameLess(a.name, b.name);
    });
    // A file that cannot be read gets an empty hash but stays in the list. Same never accepts an
    // empty hash here, so such a picture is decoded anew.
    if (verify)
        for (LibraryPicture& p : out) p.hash = FileSha256(dirFd, p.name);
    return out;
}

// Every picture's thumbnail and link-page names, from the list alone.
std::unordered_map<std::string, PictureNames> NamesOf(const std::vector<std::string>& pictures) {
    const std::unordered_set<std::string> nothingListed;
    // Only the list of pictures goes in; the other arguments are empty. The names an earlier run
    // gave can therefore be worked out again from the pictures in its manifest, and MakeFiles and
    // SiteAlbumPictures rely on this.
    const NameBook book(std::string(), std::string(), &nothingListed, NameRecord{}, pictures);
    std::unordered_map<std::string, PictureNames> out;
    for (const std::string& p : pictures) out.emplace(p, book.NamesOf(p));
    return out;
}

// Replaces the 7 characters of "_tn.jpg": "a_tn.jpg" gives "a_web.jpg", or "a_web.gif" when the
// copy is the picture itself. The thumbnail's name must be at least that long, as the subtraction
// is unsigned.
std::string CopyName(const PictureNames& names, bool copyIsPicture) {
    const std::string& thumb = names.thumb;  // ends with "_tn.jpg"
    return thumb.substr(0, thumb.size() - 7) + (copyIsPicture ? "_web.gif" : "_web.jpg");
}

// What one picture's decode made.
struct MadePicture {
    bool made = false;
    // The copy is the library file itself, as for a GIF. Then copy holds sizes but no bytes, and
    // Place copies the file.
    bool copyIsPicture = false;
    BrokenReason reason = BrokenReason::Unreadable;
    FailureReason failure;  // why the decoder made nothing, as exactly as it can tell
    ThumbnailResult thumbnail;
    ThumbnailResult copy;
};

// Why the decoder of format makes no thumbnail of the file: its thumbnail
// path run once more over the bytes, for a picture already found broken.
FailureReason WhyNoThumbnail(PictureFormat format, const std::string& path, const ThumbnailRequest& thumb) {
    FailureReason reason;
    FileBytes file;
    int readError = 0;
    const FileRead read = ReadWholeFile(path, kMaxPictureBytes, file, {}, &readError);
    if (read != FileRead::Read) {
        reason.kind = read == FileRead::Refused ? FailureKind::OverLimit : FailureKind::ReadError;
        reason.code = readError;
        return reason;
    }
    if (format == PictureFormat::Jpeg)
        MakeJpegThumb(file.data.get(), file.size, thumb, nullptr, &reason);
    else
        MakeDecodedThumb(format, file.data.get(), file.size, thumb, nullptr, &reason);
    return reason;
}

// Decodes one picture by the format its bytes and name tell, and writes nothing to the album. It
// runs on the threads of MakeMany, so area must belong to the calling thread alone. A failed
// decode comes back with made false and a reason.
MadePicture MakeOne(ThumbnailWorkArea& area, const std::string& path, const ThumbnailRequest& thumb,
                    const WebCopyRequest& web, int64_t brokenThumbSize) {
    MadePicture out;
    // A TIFF-based RAW file is told by its name.
    const PictureFormat format = FormatOfFile(path.substr(path.rfind('/') + 1), SniffPictureFile(path));
    try {
        if (format == PictureFormat::Gif) {
            std::optional<ThumbnailResult> t = MakeGifThumb(area.gif, path, thumb);
            if (t) {
                out.made = true;
                out.copyIsPicture = true;
                out.thumbnail = std::move(*t);
                out.copy.PictureWidth = out.copy.ThumbnailWidth = out.thumbnail.PictureWidth;
                out.copy.PictureHeight = out.copy.ThumbnailHeight = out.thumbnail.PictureHeight;
            }
        } else if (format == PictureFormat::Jpeg || IsDecodedPathFormat(format) || IsVideoFormat(format)) {
            // Thumbnail and web copy come together or not at all. When a JPEG or decoded format
            // gives nothing, WhyNoThumbnail reads the file again for the cause, a cost that only
            // failed pictures bear.
            std::optional<ThumbnailAndWebCopy> both = MakeThumbnailAndWebCopy(format, path, thumb, web);
            if (both) {
                out.made = true;
                out.thumbnail = std::move(both->thumbnail);
                out.copy = std::move(both->web);
            } else if (IsVideoFormat(format)) {
                // A video without a poster is no picture the site can show.
                out.reason = BrokenReason::UnknownFormat;
            } else if (format == PictureFormat::Jpeg || IsDecodedPathFormat(format)) {
                out.failure = WhyNoThumbnail(format, path, thumb);
            }
        } else {
            out.reason = BrokenReason::UnknownFormat;
            return out;
        }
    } catch (const std::exception&) {
        // Out of memory or not encodable: the picture is left out, the run goes on.
        out.made = false;
    }
    // A thumbnail this small counts as a sign of a broken picture: with a limit of 500 bytes, 500
    // are refused and 501 accepted. A picture without a thumbnail keeps its earlier reason.
    if (out.made && static_cast<int64_t>(out.thumbnail.Jpeg.size()) <= brokenThumbSize) {
        out.made = false;
        out.reason = BrokenReason::ThumbnailTooSmall;
    }
    return out;
}

// Made on worker threads; the results come back in the order asked.
std::vector<MadePicture> MakeMany(const std::string& dir, const std::vector<std::string>& names,
                                  const ThumbnailRequest& thumb, const WebCopyRequest& web,
                                  int64_t brokenThumbSize, int workers) {
    // Sized before the threads start, so that each can write its own elements without a lock; the
    // vector must not grow while they run.
    std::vector<MadePicture> out(names.size());
    std::atomic<size_t> next{0};
    const auto work = [&] {
        ThumbnailWorkArea area;
        for (size_t i = next++; i < names.size(); i = next++)
            out[i] = MakeOne(area, dir + names[i], thumb, web, brokenThumbSize);
    };
    // At least one thread and no more than there are pictures: 8 workers for 3 names give 3, and
    // for no names 1, which finds nothing to do.
    const int threads = std::clamp(workers, 1, static_cast<int>(std::max<size_t>(names.size(), 1)));
    if (threads == 1) {
        work();
        return out;
    }
    {
        std::vector<std::jthread> pool;
        for (int i = 0; i < threads; ++i) pool.emplace_back(work);
    }  // joined here
    return out;
}

int WriteBytes(int dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    UniqueFd file;
    if (const int err = CreateFileAt(dir, name, file)) return err;
    return WriteAll(file.Get(), bytes.data(), bytes.size());
}

// A hard link, or where the file system refuses one, a copy.
int LinkOrCopy(int fromDir, const std::string& fromPath, const std::string& from, int toDir,
               const std::string& to) {
    if (const int err = FaultAt("link")) return err;
    // AT_SYMLINK_FOLLOW links the file a symbolic link points to, not the link itself, whose
    // relative target would be wrong when seen from the album.
    if (::linkat(fromDir, from.c_str(), toDir, to.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    // A missing source or an existing target is returned as it is. Other refusals, such as EXDEV
    // between two file systems, fall through to the copy.
    if (errno == ENOENT || errno == EEXIST) return errno;
    return CopyFileTo(fromPath, toDir, to);
}

// A symbolic link's relative target is resolved from the directory the link lies in, so
// PlaceOriginal needs the library's absolute path. When realpath fails, dir comes back as given;
// otherwise the result ends with a slash, and the root stays "/".
std::string AbsoluteDir(const std::string& dir) {
    char* real = ::realpath(dir.c_str(), nullptr);
    if (real == nullptr) return dir;
    std::string out = real;
    std::free(real);
    return out.back() == '/' ? out : out + "/";
}

// Makes the directory name in dir when it is missing and opens it.
int OpenOrMakeDirectory(int dir, const std::string& name, UniqueFd& out) {
    const int err = MakeDirectoryAt(dir, name);
    if (err != 0 && err != EEXIST) return err;
    return OpenDirectoryAt(dir, name, out);
}

// Puts the stage in the album's place: the two directories exchanged in one
// step, or where the file system has no exchange, the old album moved aside
// first. old is then the stage's name, holding the old album.
int PutInPlace(int workFd, const std::string& stage, int siteFd, const std::string& album, bool exists) {
    if (const int err = FaultAt("put album in place")) return err;
    if (!exists)
        return ::renameat2(workFd, stage.c_str(), siteFd, album.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
    if (::renameat2(workFd, stage.c_str(), siteFd, album.c_str(), RENAME_EXCHANGE) == 0) return 0;
    // These two errors say that exchanging is not supported. Only then is the album moved in two
    // steps, between which its name is briefly absent; any other error is returned with nothing
    // moved.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    const std::string aside = stage + ".old";
    if (::renameat(siteFd, album.c_str(), workFd, aside.c_str()) != 0) return errno;
    if (::renameat(workFd, stage.c_str(), siteFd, album.c_str()) != 0) {
        // errno is saved first, as the rename that brings the old album back may change it.
        const int err = errno;
        ::renameat(workFd, aside.c_str(), siteFd, album.c_str());
        return err;
    }
    // Gives the old album the stage's name, the state an exchange leaves, because Cleanup removes
    // what bears that name.
    return ::renameat(workFd, aside.c_str(), workFd, stage.c_str()) == 0 ? 0 : errno;
}

// One run for one album, holding the open directories, the old manifest and the new records
// between the steps. Run is to be called once, as it moves the outcome out.
class SiteAlbum {
  public:
    // siteFd stays the caller's and is not closed here. sitePath and library must end with a
    // slash, since names are appended to them directly.
    SiteAlbum(RunContext& ctx, int siteFd, const std::string& sitePath, const std::string& library,
              const std::string& album)
        : ctx_(ctx), s_(ctx.plan.settings), siteFd_(siteFd), sitePath_(sitePath), library_(library) {
        out_.Album = album;
        out_.Library = library;
    }

    SiteAlbumOutcome Run() {
        try {
            Make();
        } catch (const VellumarError& e) {
            out_.Error = e.what();
            out_.Written = false;
        }
        Cleanup();
        return std::move(out_);
    }

  private:
    void Make() {
        const std::string& album = out_.Album;
        const int libFd = ::open(library_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (libFd < 0) throw InOutError("open", library_, errno);
        libFd_.Reset(libFd);
        const bool verify = s_.VerifyContent;
        pictures_ = ListLibrary(libFd_.Get(), library_, verify);
        // Both digests are computed from the plan. A different picturesDigest_ rules out reusing
        // thumbnails and copies; a different pagesDigest_ alone leads to new pages around the old
        // picture files.
        picturesDigest_ = PicturesDigest(ctx_.plan);
        pagesDigest_ = PagesDigest(ctx_.plan);

        UniqueFd oldAlbum;
        const int openErr = OpenDirectoryAt(siteFd_, album, oldAlbum);
        if (openErr != 0 && openErr != ENOENT) throw InOutError("open", sitePath_ + album, openErr);
        albumExists_ = openErr == 0;
        if (albumExists_) {
            std::string bytes;
            // A manifest that is read but does not parse leaves old_ empty: the directory still
            // counts as an album, and its pictures are made as if new. An empty directory without
            // a manifest is accepted as well.
            const int err = ReadFileAt(oldAlbum.Get(), kSiteManifestName, kMaxManifestBytes, bytes);
            if (err == 0) old_ = ParseSiteManifest(bytes);
            // A directory of someone else's is never taken for an album.
            if (err != 0 && !IsEmptyDirectory(oldAlbum.Get()))
                throw VellumarError("\"" + sitePath_ + album + "\" is not an album of this site (it has no " +
                                    kSiteManifestName + "); it is left as it is");
            oldAlbumFd_ = std::move(oldAlbum);
        }
        // The quick way out: the album is not touched, and pictures found broken earlier are
        // reported again from the manifest without decoding them.
        if (Unchanged()) {
            for (const ManifestPicture& p : old_->pictures)
                if (p.broken) out_.LeftOut.push_back({p.name, static_cast<BrokenReason>(p.reason)});
            // A run killed after putting the album in place left its stage.
            struct stat st;
            // Taking the lock is enough to tidy up, as Lock drops old stages and Cleanup removes
            // the rest. When another run holds the lock, its files are left to it.
            if (::fstatat(siteFd_, (std::string(kSiteWorkName) + "/" + album).c_str(), &st,
                          AT_SYMLINK_NOFOLLOW) == 0)
                Lock();
            return;
        }
        if (!Lock()) throw VellumarError("another run is making the album \"" + sitePath_ + album + "\"");
        Build();
    }

    static bool IsEmptyDirectory(int fd) {
        const Listing listing = ListingOf(fd);
        if (!listing) return false;
        while (const dirent* entry = ::readdir(listing.get()))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) return false;
        return true;
    }

    // The album as the manifest says it was made, and nothing differs.
    bool Unchanged() const {
        if (!old_ || old_->picturesDigest != picturesDigest_ || old_->pagesDigest != pagesDigest_)
            return false;
        if (old_->pictures.size() != pictures_.size()) return false;
        for (size_t i = 0; i < pictures_.size(); ++i)
            if (!Same(old_->pictures[i], pictures_[i])) return false;
        return true;
    }

    bool Same(const ManifestPicture& was, const LibraryPicture& is) const {
        if (was.name != is.name || was.size != is.size || was.mtimeNs != is.mtimeNs) return false;
        // Under VerifyContent a record without a hash, such as one written while the setting was
        // off, never matches: the picture is made once more and gets the hash of this run.
        return !s_.VerifyContent || (!was.hash.empty() && was.hash == is.hash);
    }

    // One run at a time makes an album; what a killed run left is dropped.
    bool Lock() {
        if (const int err = OpenOrMakeDirectory(siteFd_, kSiteWorkName, workRoot_))
            throw InOutError("create", sitePath_ + kSiteWorkName, err);
        if (const int err = OpenOrMakeDirectory(workRoot_.Get(), out_.Album, work_))
            throw InOutError("create", WorkPath(), err);
        const int lock = ::openat(work_.Get(), kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (lock < 0) throw InOutError("create", WorkPath() + kLockName, errno);
        lock_.Reset(lock);
        // The lock belongs to the open file, so the kernel releases it when a killed run's
        // descriptors close, and a lock file left behind blocks nobody. LOCK_NB makes a second run
        // return at once instead of waiting.
        if (::flock(lock_.Get(), LOCK_EX | LOCK_NB) != 0) {
            lock_.Reset();
            return false;
        }
        DropLeftovers();
        return true;
    }

    void DropLeftovers() {
        const Listing listing = ListingOf(work_.Get());
        if (!listing) return;
        std::vector<std::string> stale;
        while (const dirent* entry = ::readdir(listing.get()))
            if (std::strncmp(entry->d_name, kStagePrefix, std::strlen(kStagePrefix)) == 0)
                stale.emplace_back(entry->d_name);
        for (const std::string& name : stale) RemoveTreeAt(work_.Get(), name);
    }

    std::string WorkPath() const { return sitePath_ + kSiteWorkName + "/" + out_.Album + "/"; }

    void Build() {
        std::string pattern = WorkPath() + kStagePrefix + "XXXXXX";
        if (const int err = FaultAt("create directory")) throw InOutError("create", pattern, err);
        if (::mkdtemp(pattern.data()) == nullptr) throw InOutError("create", pattern, errno);
        // Set before the next step that can throw, as Cleanup finds the stage by this name.
        stageName_ = pattern.substr(pattern.rfind('/') + 1);
        stagePath_ = pattern + "/";
        // mkdtemp creates the directory with mode 0700. The fchmod below opens it to other users
        // for reading, since this very directory becomes the album.
        if (const int err = OpenDirectoryAt(work_.Get(), stageName_, stage_))
            throw InOutError("open", stagePath_, err);
        ::fchmod(stage_.Get(), 0755);
        if (s_.ThumbDir.empty()) {
            place_.Reset(::dup(stage_.Get()));
        } else if (const int err = OpenOrMakeDirectory(stage_.Get(), s_.ThumbDir, place_)) {
            throw InOutError("create", stagePath_ + s_.ThumbDir, err);
        }
        if (s_.Originals != OriginalsNone) {
            if (const int err = OpenOrMakeDirectory(stage_.Get(), kOriginalsName, originals_))
                throw InOutError("create", stagePath_ + kOriginalsName, err);
        }
        // Failing to open an old directory is no error here: the descriptor stays closed, Reuse
        // then fails for the pictures that need it, and they are made again.
        if (oldAlbumFd_.IsOpen() && !s_.ThumbDir.empty())
            OpenDirectoryAt(oldAlbumFd_.Get(), s_.ThumbDir, oldPlace_);
        if (oldAlbumFd_.IsOpen() && s_.ThumbDir.empty()) oldPlace_.Reset(::dup(oldAlbumFd_.Get()));
        if (oldAlbumFd_.IsOpen()) OpenDirectoryAt(oldAlbumFd_.Get(), kOriginalsName, oldOriginals_);

        MakeFiles();
        if (ctx_.state.AbortRequested) return;  // the stage goes; the album stays as it was
        WritePages();
        WriteManifest();
        // The order counts: pages and manifest need the records filled by MakeFiles, and the sync
        // comes before the rename, because a crash could otherwise leave the new album in place
        // with files not yet on disk.
        if (const int err = SyncFileSystem(stage_.Get())) throw InOutError("sync", stagePath_, err);
        if (const int err = PutInPlace(work_.Get(), stageName_, siteFd_, out_.Album, albumExists_))
            throw InOutError("put in place", sitePath_ + out_.Album, err);
        out_.Written = true;
    }

    void MakeFiles() {
        std::vector<std::string> names;
        for (const LibraryPicture& p : pictures_) names.push_back(p.name);
        names_ = NamesOf(names);
        std::unordered_map<std::string, const ManifestPicture*> was;
        std::unordered_map<std::string, PictureNames> oldNames;
        if (old_) {
            std::vector<std::string> oldList;
            for (const ManifestPicture& p : old_->pictures) {
                was.emplace(p.name, &p);
                oldList.push_back(p.name);
            }
            oldNames = NamesOf(oldList);
            std::unordered_set<std::string> now(names.begin(), names.end());
            for (const ManifestPicture& p : old_->pictures)
                if (now.count(p.name) == 0) out_.Removed.push_back(p.name);
        }
        // pagesDigest_ plays no part here: a change to the pages alone leaves the picture files
        // usable.
        const bool reusable = old_ && old_->picturesDigest == picturesDigest_;
        records_.resize(pictures_.size());
        failures_.assign(pictures_.size(), FailureReason{});
        std::vector<char> change(pictures_.size(), 'k');  // added, updated or kept
        std::vector<size_t> toMake;
        // A picture not in the old manifest is 'a', one altered or under other picture settings
        // 'u'; for the others the old files are linked. When that fails, the picture is made again
        // but stays 'k', so it is not reported as updated.
        for (size_t i = 0; i < pictures_.size(); ++i) {
            const LibraryPicture& p = pictures_[i];
            const auto it = was.find(p.name);
            ManifestPicture& record = records_[i];
            record = ManifestPicture{p.name, p.size, p.mtimeNs, p.hash};
            if (it == was.end()) {
                change[i] = 'a';
            } else if (!Same(*it->second, p) || !reusable) {
                change[i] = 'u';
            } else if (Reuse(*it->second, oldNames.at(p.name), record)) {
                continue;
            }
            toMake.push_back(i);
        }
        MakeListed(toMake);
        // What the report tells, in the album's order.
        for (size_t i = 0; i < records_.size(); ++i) {
            const ManifestPicture& r = records_[i];
            // Broken is tested first, so such a picture is not reported as added or updated too.
            // One carried over from the old manifest has an empty FailureReason, as this run did
            // not decode it.
            if (r.broken) {
                out_.LeftOut.push_back({r.name, static_cast<BrokenReason>(r.reason),
                                        BrokenPlace::MoveBrokenOff, 0, failures_[i]});
            } else if (change[i] == 'a') {
                out_.Added.push_back(r.name);
            } else if (change[i] == 'u') {
                out_.Updated.push_back(r.name);
            }
        }
    }

    void MakeListed(const std::vector<size_t>& toMake) {
        const ThumbnailRequest thumb = ThumbnailRequestFor(ctx_.plan);
        const WebCopyRequest web = WebCopyRequestFor(ctx_.plan);
        const int64_t brokenSize = ctx_.plan.BrokenThumbSize;
        const int workers = ThumbnailWorkerCount(ctx_.plan.options.Jobs);
        // Four pictures per worker in a batch, which bounds how many results wait in memory and
        // how long an abort request waits: with 8 workers, 100 pictures go as 32, 32, 32 and 4.
        const size_t chunk = static_cast<size_t>(std::max(workers, 1)) * 4;
        for (size_t from = 0; from < toMake.size(); from += chunk) {
            ctx_.status.ProcessMessages();
            if (ctx_.state.AbortRequested) return;
            const size_t end = std::min(toMake.size(), from + chunk);
            std::vector<std::string> batch;
            for (size_t k = from; k < end; ++k) batch.push_back(pictures_[toMake[k]].name);
            std::vector<MadePicture> made = MakeMany(library_, batch, thumb, web, brokenSize, workers);
            // Back on the calling thread, so records_, failures_ and the stage need no lock. made
            // counts from the start of the batch, toMake from the start of the list.
            for (size_t k = from; k < end; ++k) Place(toMake[k], made[k - from]);
            ctx_.state.PicturesDone += static_cast<int32_t>(end - from);
        }
    }

    // Links the old album's files of an unchanged picture into the stage.
    bool Reuse(const ManifestPicture& was, const PictureNames& oldNames, ManifestPicture& record) {
        // Takes over sizes and outcome from the old record, and also its hash, which this run may
        // not have computed.
        record = was;
        // An unchanged broken picture stays broken and has no files to link.
        if (was.broken) return true;
        const PictureNames& names = names_.at(was.name);
        // Names are worked out from the whole list, so a picture that did not change can still get
        // a new name when others came or went.
        const std::string oldCopy = CopyName(oldNames, was.copyIsPicture);
        const std::string newCopy = CopyName(names, was.copyIsPicture);
        // The chain stops at the first failure; what was linked before it is removed below, so
        // that Place finds the names free.
        const bool linked = oldPlace_.IsOpen() &&
                            LinkAt(oldPlace_.Get(), oldNames.thumb, place_.Get(), names.thumb) == 0 &&
                            LinkAt(oldAlbumFd_.Get(), oldCopy, stage_.Get(), newCopy) == 0 &&
                            PlaceOriginal(was.name, true) == 0;
        if (!linked) {
            // Something of the old album is missing: the picture is made again.
            RemoveFileAt(place_.Get(), names.thumb);
            RemoveFileAt(stage_.Get(), newCopy);
            if (originals_.IsOpen()) RemoveFileAt(originals_.Get(), was.name);
            record = ManifestPicture{was.name, was.size, was.mtimeNs, was.hash};
            return false;
        }
        return true;
    }

    // fromOldAlbum matters for copies only: the old album's copy is linked instead of copying the
    // bytes again, and a missing one makes Reuse give up. Hard and symbolic links are made to the
    // library file each time.
    int PlaceOriginal(const std::string& name, bool fromOldAlbum) {
        if (s_.Originals == OriginalsNone) return 0;
        const std::string source = library_ + name;
        switch (s_.Originals) {
            case OriginalsCopy:
                if (fromOldAlbum)
                    return oldOriginals_.IsOpen() ? LinkAt(oldOriginals_.Get(), name, originals_.Get(), name)
                                                  : ENOENT;
                return CopyFileTo(source, originals_.Get(), name);
            case OriginalsHardlink:
                return LinkOrCopy(libFd_.Get(), source, name, originals_.Get(), name);
            case OriginalsSymlink:
                if (const int err = FaultAt("symlink")) return err;
                if (absoluteLibrary_.empty()) absoluteLibrary_ = AbsoluteDir(library_);
                return ::symlinkat((absoluteLibrary_ + name).c_str(), originals_.Get(), name.c_str()) == 0
                           ? 0
                           : errno;
            default:
                return 0;
        }
    }

    // Writes one decoded picture's files into the stage and completes its record. A broken one
    // gets no file, yet its record goes into the manifest, which lets a later run skip it while
    // nothing relevant changed.
    void Place(size_t index, const MadePicture& made) {
        ManifestPicture& record = records_[index];
        const std::string& name = record.name;
        if (!made.made) {
            record.broken = true;
            record.reason = static_cast<int32_t>(made.reason);
            failures_[index] = made.failure;
            return;
        }
        const PictureNames& names = names_.at(name);
        const std::string copy = CopyName(names, made.copyIsPicture);
        if (const int err = WriteBytes(place_.Get(), names.thumb, made.thumbnail.Jpeg))
            throw InOutError("create", stagePath_ + names.thumb, err);
        const int copyErr = made.copyIsPicture ? CopyFileTo(library_ + name, stage_.Get(), copy)
                                               : WriteBytes(stage_.Get(), copy, made.copy.Jpeg);
        if (copyErr != 0) throw InOutError("create", stagePath_ + copy, copyErr);
        if (const int err = PlaceOriginal(name, false))
            throw InOutError("create", stagePath_ + kOriginalsName + "/" + name, err);
        record.copyIsPicture = made.copyIsPicture;
        record.width = made.thumbnail.PictureWidth;
        record.height = made.thumbnail.PictureHeight;
        record.thumbWidth = made.thumbnail.ThumbnailWidth;
        record.thumbHeight = made.thumbnail.ThumbnailHeight;
        record.copyWidth = made.copy.ThumbnailWidth;
        record.copyHeight = made.copy.ThumbnailHeight;
    }

    PictureEntry EntryOf(const ManifestPicture& p) const {
        const PictureNames& names = names_.at(p.name);
        PictureEntry e;
        e.Name = p.name;
        // Whole units of 1024 bytes, rounded down: 5000 bytes show as 4k, and anything below 1024
        // as 0k.
        e.SizeText = std::to_string(p.size / 1024) + "k";
        // The pages show the copy: its sizes are those the link page's picture has.
        e.PictureWidth = p.copyWidth;
        e.PictureHeight = p.copyHeight;
        e.ThumbnailWidth = p.thumbWidth;
        e.ThumbnailHeight = p.thumbHeight;
        e.ThumbFile = names.thumb;
        e.LinkFile = names.link;
        e.ShownFile = CopyName(names, p.copyIsPicture);
        if (s_.Originals != OriginalsNone) e.OriginalFile = std::string(kOriginalsName) + "/" + p.name;
        return e;
    }

    void WritePages() {
        std::vector<PictureEntry> paged;
        for (const ManifestPicture& p : records_)
            if (!p.broken) paged.push_back(EntryOf(p));
        if (paged.empty()) return;
        WorkArea area(ctx_, stagePath_);
        if (area.Acquire() != WorkArea::Result::Ready)
            throw InOutError("create", stagePath_ + kWorkAreaName, area.Error() != 0 ? area.Error() : EBUSY);
        // The commit refers to the area and the page writer to the commit, so this order of
        // declaration keeps each alive until its user is gone.
        PageCommit commit(area, s_);
        PageWriter page(ctx_, &commit);
        // The lower bound of 1 keeps the loops below moving, as a step of 0 would never end. With
        // 4 per row and 3 rows, 30 pictures make pages of 12, 12 and 6, the last in rows of 4 and
        // 2.
        const size_t perRow = static_cast<size_t>(std::max<int32_t>(ctx_.plan.ThumbLine, 1));
        const size_t perPage = perRow * static_cast<size_t>(std::max<int32_t>(ctx_.plan.RowsPerPage, 1));
        for (size_t first = 0; first < paged.size(); first += perPage) {
            page.OpenPage(stagePath_);
            const size_t pageEnd = std::min(paged.size(), first + perPage);
            for (size_t row = first; row < pageEnd; row += perRow) {
                const size_t rowEnd = std::min(pageEnd, row + perRow);
                page.WriteRow(stagePath_,
                              std::vector<PictureEntry>(paged.begin() + static_cast<std::ptrdiff_t>(row),
                                                        paged.begin() + static_cast<std::ptrdiff_t>(rowEnd)));
            }
            page.ClosePage();
        }
    }

    // Written after the pages and before the swap. A readable manifest is what makes Make accept a
    // directory with content as an album, and its records decide what the next run may reuse.
    void WriteManifest() {
        SiteManifest m{picturesDigest_, pagesDigest_, records_};
        const std::string bytes = FormatSiteManifest(m);
        if (const int err = WriteNewFileAt(stage_.Get(), kSiteManifestName, bytes.data(), bytes.size()))
            throw InOutError("create", stagePath_ + kSiteManifestName, err);
    }

    // The stage (the old album, once exchanged) and the lock go.
    void Cleanup() {
        stage_.Reset();
        if (work_.IsOpen() && !stageName_.empty()) RemoveTreeAt(work_.Get(), stageName_);
        if (lock_.IsOpen()) {
            RemoveFileAt(work_.Get(), kLockName);
            lock_.Reset();
        }
        if (workRoot_.IsOpen()) {
            work_.Reset();
            RemoveDirectoryAt(workRoot_.Get(), out_.Album);
            workRoot_.Reset();
            RemoveDirectoryAt(siteFd_, kSiteWorkName);  // when no other album is being made
        }
    }

    RunContext& ctx_;
    const TGallerySettings& s_;
    const int siteFd_;
    const std::string sitePath_;
    const std::string library_;
    SiteAlbumOutcome out_;
    UniqueFd libFd_, oldAlbumFd_, oldPlace_, oldOriginals_;
    UniqueFd workRoot_, work_, lock_, stage_, place_, originals_;
    std::string stageName_, stagePath_, absoluteLibrary_;
    std::vector<LibraryPicture> pictures_;
    std::optional<SiteManifest> old_;
    uint64_t picturesDigest_ = 0, pagesDigest_ = 0;
    bool albumExists_ = false;
    std::unordered_map<std::string, PictureNames> names_;
    std::vector<ManifestPicture> records_;  // the new manifest's, in list order
    std::vector<FailureReason> failures_;   // of the pictures decoded by this run and found broken
};

}  // namespace

SiteAlbumOutcome MakeSiteAlbum(RunContext& ctx, int siteFd, const std::string& sitePath,
                               const std::string& library, const std::string& album) {
    return SiteAlbum(ctx, siteFd, sitePath, library, album).Run();
}

// Tells from the manifest alone which pictures an album shows. A manifest that is missing,
// unreadable or does not parse gives an empty list, not an error.
std::vector<ShownPicture> SiteAlbumPictures(int albumFd) {
    std::vector<ShownPicture> shown;
    std::string bytes;
    if (ReadFileAt(albumFd, kSiteManifestName, kMaxManifestBytes, bytes) != 0) return shown;
    const std::optional<SiteManifest> manifest = ParseSiteManifest(bytes);
    if (!manifest) return shown;
    std::vector<std::string> names;
    // Broken pictures go in too: MakeFiles named the pictures from the full list, and leaving some
    // out could change the names worked out for the rest.
    for (const ManifestPicture& p : manifest->pictures) names.push_back(p.name);
    const std::unordered_map<std::string, PictureNames> named = NamesOf(names);
    for (const ManifestPicture& p : manifest->pictures)
        if (!p.broken) shown.push_back({p.name, named.at(p.name).thumb});
    return shown;
}

}  // namespace vellumar
