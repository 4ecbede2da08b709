/*
 * Wraps the Linux directory-relative file calls so that each reports failure as a returned errno
 * value. Most steps ask FaultAt first and return its value without touching the file system.
 * Larger operations are built from the small ones: the tree removal opens, lists, stats and
 * removes, while the copy and the new-file write create the target, fill it and unlink it again on
 * failure. Descriptors live in UniqueFd, so early returns close them.
 */
#include "base/file_at.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/fault_seam.h"

namespace vellumar {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // Release empties other before Reset closes the descriptor held here, so a descriptor has one
    // owner at a time.
    if (this != &other) Reset(other.Release());
    return *this;
}

// fd must not be the descriptor already held, which would be closed and then kept.
void UniqueFd::Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

int OpenDirectoryAt(int at, const std::string& name, UniqueFd& out) {
    if (const int err = FaultAt("open directory")) return err;
    const int fd = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    // out changes only on success; after an error it still holds what it held before.
    out.Reset(fd);
    return 0;
}

int CreateFileAt(int dir, const std::string& name, UniqueFd& out) {
    if (const int err = FaultAt("create file")) return err;
    const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    out.Reset(fd);
    return 0;
}

int MakeDirectoryAt(int dir, const std::string& name, mode_t mode) {
    if (const int err = FaultAt("make directory")) return err;
    return ::mkdirat(dir, name.c_str(), mode) == 0 ? 0 : errno;
}

int MoveNoReplaceAt(int fromDir, const std::string& from, int toDir, const std::string& to) {
    if (const int err = FaultAt("move")) return err;
#ifdef SYS_renameat2
    if (::syscall(SYS_renameat2, fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // EINVAL and ENOSYS mean the flag or the call is not supported, so the link route is tried.
    // Other values, EEXIST among them, are the real answer.
    if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
    // File systems without RENAME_NOREPLACE: link refuses an existing target too.
    if (::linkat(fromDir, from.c_str(), toDir, to.c_str(), 0) != 0) return errno;
    // At this point the file has both names. If the old one cannot go, the new one is taken back,
    // and errno is saved first because the second unlink may overwrite it.
    if (::unlinkat(fromDir, from.c_str(), 0) != 0) {
        const int err = errno;
        ::unlinkat(toDir, to.c_str(), 0);
        return err;
    }
    return 0;
}

int ReplaceAt(int fromDir, const std::string& from, int toDir, const std::string& to) {
    if (const int err = FaultAt("replace")) return err;
    return ::renameat(fromDir, from.c_str(), toDir, to.c_str()) == 0 ? 0 : errno;
}

int LinkAt(int fromDir, const std::string& from, int toDir, const std::string& to) {
    if (const int err = FaultAt("link")) return err;
    return ::linkat(fromDir, from.c_str(), toDir, to.c_str(), 0) == 0 ? 0 : errno;
}

int RemoveFileAt(int dir, const std::string& name) {
    if (const int err = FaultAt("remove")) return err;
    return ::unlinkat(dir, name.c_str(), 0) == 0 ? 0 : errno;
}

int RemoveDirectoryAt(int dir, const std::string& name) {
    if (const int err = FaultAt("remove directory")) return err;
    return ::unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

int RemoveTreeAt(int dir, const std::string& name) {
    UniqueFd sub;
    if (const int err = OpenDirectoryAt(dir, name, sub)) return err;
    std::vector<std::string> names;
    {
        // closedir closes the descriptor it was given, so the listing gets a duplicate and sub
        // stays open for the calls below.
        const int listFd = ::dup(sub.Get());
        if (listFd < 0) return errno;
        DIR* d = ::fdopendir(listFd);
        if (d == nullptr) {
            const int err = errno;
            ::close(listFd);
            return err;
        }
        // Names are collected before anything is removed, since deleting entries during a readdir
        // pass may change what it returns.
        while (const dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        ::closedir(d);
    }
    int result = 0;
    for (const std::string& n : names) {
        struct stat st;
        // StatAt does not follow links, so a link to a directory is unlinked below rather than
        // entered.
        if (StatAt(sub.Get(), n, st) != 0) continue;
        const int err = S_ISDIR(st.st_mode) ? RemoveTreeAt(sub.Get(), n) : RemoveFileAt(sub.Get(), n);
        // The first error is kept and the remaining entries are still tried; ENOENT only means the
        // entry is already gone.
        if (err != 0 && err != ENOENT && result == 0) result = err;
    }
    const int err = RemoveDirectoryAt(dir, name);
    // An earlier error comes first, because it explains why the directory was not empty.
    return result != 0 ? result : err;
}

int StatAt(int dir, const std::string& name, struct stat& st) {
    return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

// Inode numbers are unique only within one device, so both must match.
bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int WriteAll(int fd, const void* data, size_t size) {
    // The hook is asked once per call, not once per write.
    if (const int err = FaultAt("write")) return err;
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

int SyncFile(int fd) {
    if (const int err = FaultAt("sync")) return err;
    return ::fsync(fd) == 0 ? 0 : errno;
}

int SyncFileSystem(int fd) {
    if (const int err = FaultAt("sync file system")) return err;
    return ::syncfs(fd) == 0 ? 0 : errno;
}

int CopyFileTo(const std::string& sourcePath, int dir, const std::string& name) {
    // O_NONBLOCK keeps a FIFO from blocking the open before the type check refuses it.
    const UniqueFd source(::open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!source.IsOpen()) return errno;
    struct stat st;
    if (::fstat(source.Get(), &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    UniqueFd target;
    if (const int err = CreateFileAt(dir, name, target)) return err;
    // Asked after the target exists, so an injected failure also runs the cleanup at the end.
    int err = FaultAt("copy");
    if (err == 0 && ::ioctl(target.Get(), FICLONE, source.Get()) != 0) {
        // No reflink here: copy the bytes, in the kernel where it can.
        std::vector<uint8_t> buffer;
        for (;;) {
            // Null offsets make the call use and advance both files' own positions. If it stops
            // after 3 MiB with EOPNOTSUPP, the read loop below carries on at byte 3 MiB.
            const ssize_t n = ::copy_file_range(source.Get(), nullptr, target.Get(), nullptr, 1 << 20, 0);
            if (n == 0) break;
            if (n > 0) continue;
            if (errno == EINTR) continue;
            // These four values mean this kind of copy is unavailable here; anything else ends the
            // copy as an error.
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
                err = errno;
                break;
            }
            // Fall back to reading and writing from where the copy stands.
            buffer.resize(1 << 16);
            for (;;) {
                const ssize_t r = ::read(source.Get(), buffer.data(), buffer.size());
                if (r < 0 && errno == EINTR) continue;
                if (r < 0) err = errno;
                if (r <= 0) break;
                if ((err = WriteAll(target.Get(), buffer.data(), static_cast<size_t>(r))) != 0) break;
            }
            break;
        }
    }
    // Only a file created by this call is unlinked: when the name was taken, CreateFileAt has
    // already returned EEXIST above.
    if (err != 0) {
        target.Reset();
        ::unlinkat(dir, name.c_str(), 0);
    }
    return err;
}

int ReadFileAt(int dir, const std::string& name, size_t maxBytes, std::string& out) {
    out.clear();
    const UniqueFd fd(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.IsOpen()) return errno;
    struct stat st;
    if (::fstat(fd.Get(), &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    char buffer[1 << 14];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        // Checked before appending, so out never exceeds maxBytes. With a cap of 20000, reads of
        // 16384 and 3616 bytes fit and one more byte gives EFBIG; out then keeps the earlier
        // chunks, so use it only on 0.
        if (out.size() + static_cast<size_t>(n) > maxBytes) return EFBIG;
        out.append(buffer, static_cast<size_t>(n));
    }
}

bool IsPlainName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
    // A NUL would cut the name short at c_str(), so that "a\0b" would act on "a".
    return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

int WriteNewFileAt(int dir, const std::string& name, const void* data, size_t size) {
    UniqueFd fd;
    if (const int err = CreateFileAt(dir, name, fd)) return err;
    int err = WriteAll(fd.Get(), data, size);
    // Syncing before returning 0 lets a late write error surface here, while the file can still be
    // removed.
    if (err == 0) err = SyncFile(fd.Get());
    if (err != 0) {
        fd.Reset();
        ::unlinkat(dir, name.c_str(), 0);
    }
    return err;
}

}  // namespace vellumar
