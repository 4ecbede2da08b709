// The few file-system operations Vellumar needs, with the rules it relies on:
// a move never replaces an existing file, and "exists" means a regular file
// that can be opened for reading.
#pragma once

#include <cstdint>
#include <string>

namespace vellumar {

// The directory of the running executable (/proc/self/exe), ending with "/".
std::string ExecutableDir();

// True when path names a regular file (not a directory) that can be opened for reading.
bool CanOpenForReading(const std::string& path);

// Size in bytes of the regular file at path, or -1 when it cannot be opened for reading.
int64_t FileSizeOrMinusOne(const std::string& path);

// Renames from to to, failing (EEXIST) instead of replacing a file already at to.
// Returns 0 on success, otherwise the errno value.
int MoveNoReplace(const std::string& from, const std::string& to);

// Deletes a file. Returns 0 on success, otherwise the errno value.
int DeleteFile(const std::string& path);

// True for a directory name that is empty or holds only blanks (spaces and
// tabs): it names no directory anyone meant ("" with a "/" added is the
// root), so a run refuses it rather than taking it as given.
bool IsBlankDirectoryName(const std::string& name);

// True when path names an existing directory (symbolic links followed).
bool IsDirectory(const std::string& path);

// Creates one directory level. Returns 0 on success, otherwise the errno value.
int CreateDirectory(const std::string& path);

}  // namespace vellumar
