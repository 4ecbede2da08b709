#include "base/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/errors.h"

namespace vellumar {

namespace {

void SetError(int* error, int value) {
    if (error != nullptr) *error = value;
}

// Reads up to size bytes at offset 0 onwards of fd into data; EINTR is retried.
// Returns how many were read, or -1 with errno set.
ssize_t ReadUpTo(int fd, uint8_t* data, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, data + got, size - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// Writes everything; EINTR is retried. Returns 0 or the errno value.
int WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

// Closes fd on every way out of a scope.
struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// The directory part of path, ending with "/" ("./" when path names no directory).
std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// The file a replacement goes to: a symbolic link is followed, so the link
// stays and its target gets the new content, as writing through the link would.
std::string ResolveTarget(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return path;  // a dangling link is replaced itself
    std::string resolved(real);
    std::free(real);
    return resolved;
}

// Creates a fresh temporary file beside target; -1 with errno set on failure.
int CreateTempBeside(const std::string& target, const std::string& tempPrefix, std::string& tempPath) {
    const std::string dir = DirectoryOf(target);
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = dir + tempPrefix + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

int OpenRegularFile(const std::string& path, int* error) {
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused just below,
    // and the flag has no effect on the reads of a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        SetError(error, errno);
        return -1;
    }
    struct stat st;
    int err = 0;
    if (::fstat(fd, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    if (err != 0) {
        ::close(fd);
        SetError(error, err);
        return -1;
    }
    return fd;
}

FileRead ReadWholeFile(const std::string& path, size_t maxBytes, FileBytes& out, std::string_view head,
                       int* error) {
    out.data.reset();
    out.size = 0;
    const FdCloser file{OpenRegularFile(path, error)};
    if (file.fd < 0) return FileRead::NotOpened;
    struct stat st;
    if (::fstat(file.fd, &st) != 0) {
        SetError(error, errno);
        return FileRead::NotOpened;
    }
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > maxBytes) {
        SetError(error, EFBIG);
        return FileRead::Refused;
    }
    if (static_cast<uint64_t>(st.st_size) < head.size()) return FileRead::Refused;
    const auto expected = static_cast<size_t>(st.st_size);
    if (!head.empty()) {
        // Looked at on its own first, so that a large file of another kind is not read.
        uint8_t start[16];
        if (head.size() > sizeof start) return FileRead::Refused;
        const ssize_t n = ::pread(file.fd, start, head.size(), 0);
        if (n < 0) {
            SetError(error, errno);
            return FileRead::Failed;
        }
        if (static_cast<size_t>(n) != head.size() || std::memcmp(start, head.data(), head.size()) != 0)
            return FileRead::Refused;
    }
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[expected + 1]);
    if (!data) {
        SetError(error, ENOMEM);
        return FileRead::Failed;
    }
    const ssize_t got = ReadUpTo(file.fd, data.get(), expected);
    if (got < 0) {
        SetError(error, errno);
        return FileRead::Failed;
    }
    out.data = std::move(data);
    out.size = static_cast<size_t>(got);
    return FileRead::Read;
}

FileRead ReadFileHead(const std::string& path, uint8_t* buffer, size_t capacity, size_t& size, int* error) {
    size = 0;
    const FdCloser file{OpenRegularFile(path, error)};
    if (file.fd < 0) return FileRead::NotOpened;
    const ssize_t got = ReadUpTo(file.fd, buffer, capacity);
    if (got < 0) {
        SetError(error, errno);
        return FileRead::Failed;
    }
    size = static_cast<size_t>(got);
    return FileRead::Read;
}

void WriteWholeFile(const std::string& path, const uint8_t* data, size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw InOutError("create", path, errno);
    if (const int err = WriteAll(fd, data, size); err != 0) {
        ::close(fd);
        throw InOutError("write to", path, err);
    }
    if (::close(fd) != 0) throw InOutError("write to", path, errno);
}

bool ReplaceFileAtomically(const std::string& path, const uint8_t* data, size_t size,
                           const std::string& tempPrefix) {
    const std::string target = ResolveTarget(path);
    struct stat old;
    const bool existed = ::stat(target.c_str(), &old) == 0;
    // What could not be opened for writing in place is passed over, as a failed create is.
    if (existed && (!S_ISREG(old.st_mode) || ::access(target.c_str(), W_OK) != 0)) return false;

    std::string temp;
    const int fd = CreateTempBeside(target, tempPrefix, temp);
    if (fd < 0) return false;
    if (existed) {
        // The replacement keeps the old file's owner and permissions where the system allows
        // it; an ordinary user may not give a file away, and then it stays the user's own.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        }
        ::fchmod(fd, old.st_mode & 07777);
    }
    int err = WriteAll(fd, data, size);
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (err != 0) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw InOutError("write to", path, err);
    }
    if (::close(fd) != 0 || ::rename(temp.c_str(), target.c_str()) != 0) {
        err = errno;
        ::unlink(temp.c_str());
        throw InOutError("write to", path, err);
    }
    // The rename itself lasts only once the directory is on disk too.
    const int dirFd = ::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

}  // namespace vellumar
