// Line-oriented text files as Vellumar reads and writes them. Reading, a line
// ends at CR, CR LF or a lone LF, and character 26 ends the file. Writing,
// every line ends with CR LF, through a buffer.
#pragma once

#include <cstdio>
#include <string>

namespace vellumar {

class TextLineReader {
  public:
    TextLineReader() = default;
    TextLineReader(const TextLineReader&) = delete;
    TextLineReader& operator=(const TextLineReader&) = delete;
    ~TextLineReader();

    // Opens a regular file for reading. Returns 0 on success, otherwise the
    // errno value (EISDIR for a directory, EINVAL for another kind of file).
    int Open(const std::string& path);
    // Reads the next line without its line end; false at the end of the file.
    // Throws InOutError when the system reports a read error.
    bool ReadLine(std::string& line);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }

  private:
    std::FILE* file_ = nullptr;
    std::string path_;
    bool ended_ = false;
};

class TextFileWriter {
  public:
    enum class Mode {
        Replace,    // create, or empty an existing file
        Exclusive,  // create a new file; fail when the name is taken
    };

    TextFileWriter() = default;
    TextFileWriter(const TextFileWriter&) = delete;
    TextFileWriter& operator=(const TextFileWriter&) = delete;
    ~TextFileWriter();  // closes without reporting; call Close() to learn of failures

    // Returns 0 on success, otherwise the errno value.
    int Open(const std::string& path, Mode mode);
    // Creates the new file name in the directory dir (never through a link,
    // never over a taken name); shownPath names it in error messages.
    int OpenNewAt(int dir, const std::string& name, const std::string& shownPath);
    // Writes text and CR LF. Throws InOutError on failure.
    void WriteLine(const std::string& text);
    // Flushes and makes what is written durable (fsync). Throws InOutError on failure.
    void Sync();
    // Flushes and closes. Throws InOutError on failure.
    void Close();
    bool IsOpen() const { return file_ != nullptr; }
    const std::string& Path() const { return path_; }

  private:
    std::FILE* file_ = nullptr;
    std::string path_;
};

}  // namespace vellumar
