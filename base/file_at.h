// Files created, replaced and removed relative to an open directory, never
// through a symbolic link: a name is created with O_EXCL and O_NOFOLLOW or put
// in place by a rename, so a link planted at a name the program writes is
// refused or replaced itself, and the file it points to is never touched.
// Every function returns 0 on success, otherwise the errno value.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace vellumar {

// An open descriptor, closed with the object.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { Reset(); }

    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset(int fd = -1);

  private:
    int fd_ = -1;
};

// Opens the directory name in at (AT_FDCWD for the working directory; a path
// is accepted). The last component may not be a symbolic link (ELOOP or ENOTDIR).
int OpenDirectoryAt(int at, const std::string& name, UniqueFd& out);

// Creates a new file name in dir for writing: EEXIST when the name is taken by
// anything, a dangling link included.
int CreateFileAt(int dir, const std::string& name, UniqueFd& out);

// Creates a directory name in dir (mode 0777 before the umask).
int MakeDirectoryAt(int dir, const std::string& name, mode_t mode = 0777);

// Renames without replacing (EEXIST when the target name is taken).
int MoveNoReplaceAt(int fromDir, const std::string& from, int toDir, const std::string& to);

// Renames, replacing what the target name holds (a link is replaced, not followed).
int ReplaceAt(int fromDir, const std::string& from, int toDir, const std::string& to);

// Hard-links from to the new name to; EEXIST when to is taken.
int LinkAt(int fromDir, const std::string& from, int toDir, const std::string& to);

// Removes the file name (not a directory) from dir.
int RemoveFileAt(int dir, const std::string& name);

// Removes the empty directory name from dir.
int RemoveDirectoryAt(int dir, const std::string& name);

// Removes the directory name from dir with everything in it, links removed
// and not followed. Meant for the program's own work directories only.
int RemoveTreeAt(int dir, const std::string& name);

// lstat of name in dir.
int StatAt(int dir, const std::string& name, struct stat& st);

// True when both describe the same file.
bool SameFile(const struct stat& a, const struct stat& b);

// Writes every byte, retrying short writes.
int WriteAll(int fd, const void* data, size_t size);

// Makes the file's data and size durable.
int SyncFile(int fd);

// Makes everything written to the file system that holds fd durable (syncfs):
// one call for the many small files of a page.
int SyncFileSystem(int fd);

// Copies the regular file at sourcePath (read through links) to a new file
// name in dir: a reflink where the file system offers one, else a byte copy.
int CopyFileTo(const std::string& sourcePath, int dir, const std::string& name);

// A name that stands for one entry of a directory: not empty, not "." or
// "..", no "/" and no NUL byte, at most 255 bytes.
bool IsPlainName(const std::string& name);

// Reads the whole regular file name in dir (no link followed) into out; EFBIG
// when it is longer than maxBytes.
int ReadFileAt(int dir, const std::string& name, size_t maxBytes, std::string& out);

// Writes bytes to a new file name in dir and syncs it.
int WriteNewFileAt(int dir, const std::string& name, const void* data, size_t size);

}  // namespace vellumar
