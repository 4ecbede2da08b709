// Temporary directories and small file helpers for tests.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace vellumar::test {

// A fresh directory under the system's temporary directory ($TMPDIR, else
// /tmp), removed with everything in it when the object dies. No test leaves
// anything behind there; ./test.sh checks it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }  // ends with "/"
    std::string operator/(const std::string& name) const { return path_ + name; }

  private:
    std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// Every file under dir, as paths relative to it ("broken/x.bmp"), sorted.
std::set<std::string> ListFilesRecursive(const std::string& dir);

}  // namespace vellumar::test
