/*
 * A buffered line reader and line writer over C streams. Each opens a descriptor first, so that it
 * controls how the file is opened, and then hands it to fdopen, after which the stream owns it.
 * Failures to open come back as errno values, while later read and write failures throw InOutError
 * with the stored path. Reopening either object first closes the file it held.
 */
#include "base/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/errors.h"
#include "base/fault_seam.h"
#include "base/file_at.h"
#include "base/file_io.h"

namespace vellumar {

namespace {
constexpr int kEndOfFileChar = 26;
}

TextLineReader::~TextLineReader() { Close(); }

int TextLineReader::Open(const std::string& path) {
    Close();
    int err = 0;
    const int fd = OpenRegularFile(path, &err);
    if (fd < 0) return err;
    file_ = ::fdopen(fd, "rb");
    if (file_ == nullptr) {
        err = errno;
        ::close(fd);
        return err;
    }
    path_ = path;
    ended_ = false;
    return 0;
}

bool TextLineReader::ReadLine(std::string& line) {
    line.clear();
    if (file_ == nullptr || ended_) return false;
    bool any = false;
    for (;;) {
        const int c = std::getc(file_);
        if (c == EOF) {
            if (std::ferror(file_)) throw InOutError("read", path_, errno);
            ended_ = true;
            // Text after the last line end still counts as a line; with nothing there, no extra
            // empty line is reported.
            return any;
        }
        if (c == kEndOfFileChar) {
            // Bytes may remain after character 26; ended_ keeps later calls from reading them.
            ended_ = true;
            return any;
        }
        if (c == '\n') return true;
        if (c == '\r') {
            // Looks one character ahead: in "a\r\nb" the LF is swallowed with the CR, in "a\rb"
            // the b is put back for the next line.
            const int next = std::getc(file_);
            if (next != '\n' && next != EOF) std::ungetc(next, file_);
            return true;
        }
        line.push_back(static_cast<char>(c));
        any = true;
    }
}

void TextLineReader::Close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

TextFileWriter::~TextFileWriter() {
    if (file_ != nullptr) std::fclose(file_);
}

int TextFileWriter::Open(const std::string& path, Mode mode) {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == Mode::Exclusive ? O_EXCL : O_TRUNC);
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return errno;
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        const int err = errno;
        ::close(fd);
        return err;
    }
    path_ = path;
    return 0;
}

int TextFileWriter::OpenNewAt(int dir, const std::string& name, const std::string& shownPath) {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    UniqueFd fd;
    if (const int err = CreateFileAt(dir, name, fd)) return err;
    file_ = ::fdopen(fd.Get(), "wb");
    // On failure fd still owns the descriptor and closes it on return.
    if (file_ == nullptr) return errno;
    // The stream owns the descriptor now; without the release it would be closed twice.
    fd.Release();
    path_ = shownPath;
    return 0;
}

// The file must be open. Success may only mean that the line reached the buffer; a later Sync or
// Close can still report its failure.
void TextFileWriter::WriteLine(const std::string& text) {
    if (const int err = FaultAt("write line")) throw InOutError("write to", path_, err);
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fputs("\r\n", file_) == EOF)
        throw InOutError("write to", path_, errno);
}

void TextFileWriter::Sync() {
    if (file_ == nullptr) return;
    // fsync covers only what the kernel has, so the stream's buffer must go out first.
    if (std::fflush(file_) != 0) throw InOutError("write to", path_, errno);
    if (const int err = SyncFile(::fileno(file_))) throw InOutError("write to", path_, err);
}

void TextFileWriter::Close() {
    if (file_ == nullptr) return;
    std::FILE* f = file_;
    // Cleared before fclose, which ends the stream even when it fails; otherwise the destructor
    // would close it again.
    file_ = nullptr;
    if (std::fclose(f) != 0) throw InOutError("write to", path_, errno);
}

}  // namespace vellumar
