// Whole files read and written in one call: the open that refuses anything but
// a regular file, reads of a file whole (with a cap on its size) or of its
// first bytes, and the two ways a file is written whole: in place, or as an
// atomic replacement that leaves the old content or the new, never a mix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vellumar {

// Opens path read-only when it names a regular file (a symbolic link is
// followed). Returns the descriptor, or -1 with *error (when given) set to the
// reason: open's errno, EISDIR for a directory, EINVAL for any other kind of
// file. A FIFO does not block the open.
int OpenRegularFile(const std::string& path, int* error = nullptr);

enum class FileRead {
    Read,       // the bytes are there
    NotOpened,  // missing, unreadable, or not a regular file
    Refused,    // larger than the cap, or not beginning with the required bytes
    Failed,     // the system reported a read error, or the bytes did not fit in memory
};

struct FileBytes {
    std::unique_ptr<uint8_t[]> data;  // size bytes; allocated (one byte more) even for an empty file
    size_t size = 0;
};

// Reads the regular file at path whole, when it holds at most maxBytes bytes
// and begins with head (a file type's signature; empty: anything). The head is
// looked at before the rest is read, so a large file of another kind costs one
// small read. A file that shrinks while it is read gives what it still held.
// *error (when given) receives the system's reason for NotOpened and Failed,
// and EFBIG for a file Refused for its size (left as it was for one refused
// for its head).
FileRead ReadWholeFile(const std::string& path, size_t maxBytes, FileBytes& out, std::string_view head = {},
                       int* error = nullptr);

// Reads the first bytes of the regular file at path into buffer, at most
// capacity of them; size is how many it holds (fewer for a shorter file).
// Never Refused.
FileRead ReadFileHead(const std::string& path, uint8_t* buffer, size_t capacity, size_t& size,
                      int* error = nullptr);

// Creates path or empties the file there, and writes data to it. Throws
// InOutError ("create" when it cannot be opened, "write to" when a write or
// the close fails).
void WriteWholeFile(const std::string& path, const uint8_t* data, size_t size);

// Replaces the file at path by data in one step: the bytes go to a new file
// beside it (named tempPrefix, the process id, a counter and ".tmp"), synced to
// disk, and renamed over path; the directory is synced after. A symbolic link
// at path stays and its target gets the content. A file that is replaced keeps
// its owner (where the system allows it) and its permissions. Returns false,
// writing nothing, when something other than a regular file is at path, when it
// is not writable, or when the new file cannot be created beside it. Throws
// InOutError ("write to" path) when writing, syncing or the rename fails; the
// new file is removed then and the old one is as it was.
bool ReplaceFileAtomically(const std::string& path, const uint8_t* data, size_t size,
                           const std::string& tempPrefix);

}  // namespace vellumar
