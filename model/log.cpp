/*
 * Forms the debug log's lines and appends them to the log file. The methods named for events of a
 * run build their text and hand it to WriteLog, which alone tests the debug flag, touches the file
 * and reports a failure. The file is not held open between calls, so an exception from WriteLog
 * passes through the calling method and can leave a group of lines half written.
 */
#include "model/log.h"

#include <cerrno>
#include <cstdio>

#include "base/errors.h"
#include "base/file_system.h"

namespace vellumar {

// Binds to the caller's flag, not to a copy, so that flag must outlive the log.
RunLog::RunLog(std::string path, const bool& debugMode) : path_(std::move(path)), debugMode_(debugMode) {}

void RunLog::WriteLog(const std::string& text) {
    if (!debugMode_) return;
    // "a" appends, and creates the file when it does not exist yet.
    std::FILE* f = std::fopen(path_.c_str(), "ab");
    if (f == nullptr) throw InOutError("open the log file", path_, errno);
    const std::string line = text + "\r\n";
    const bool written = std::fwrite(line.data(), 1, line.size(), f) == line.size();
    // Kept now because fclose may overwrite errno.
    const int writeErr = errno;
    // fwrite may only have filled the stream's buffer, so a full disk can first show here. fclose
    // runs even after a failed write, or the handle would leak.
    const bool closed = std::fclose(f) == 0;
    // A failed write is reported with its own errno, otherwise with the one fclose left.
    if (!written || !closed) throw InOutError("write to the log file", path_, written ? errno : writeErr);
}

void RunLog::Indexing(const std::string& dir, int pictures) {
    WriteLog("");
    WriteLog("Indexing, Dir:[" + dir + "] Pictures:[" + std::to_string(pictures) + "]");
}

void RunLog::CreatingPage(const std::string& dir, const std::string& page) {
    WriteLog("Creating HTML Page File [" + dir + page + "]");
    WriteLog("");
}

void RunLog::InternalThumbnailing(const std::string& name) {
    WriteLog("(Internal) [" + name + "] - Thumbnailing . . .");
}

void RunLog::UnknownExtension(const std::string& extension) {
    WriteLog("Unknown file extension [" + extension + "]");
}

void RunLog::ExternalThumbnailing(const std::string& name) {
    WriteLog("(External) [" + name + "] - Thumbnailing.");
}

void RunLog::ThumbnailCreated(const std::string& name, int width, int height) {
    WriteLog("(Internal) [" + name + "] - Thumbnail created, resolution [" + std::to_string(width) + "x" +
             std::to_string(height) + "]");
}

void RunLog::ThumbnailCorrupted(const std::string& name) {
    WriteLog("(Error) Thumbnail [" + name + "] corrupted");
}

void RunLog::NotAFile(const std::string& name, const std::string& path) {
    WriteLog("(Error) [" + name + "] - [" + path + "] is not a file, picture left out");
}

void RunLog::NameRecordNotSaved(const std::string& path) {
    WriteLog("(Error) Name record [" + path + "] not saved");
}

void RunLog::AttemptingRow(int images) {
    WriteLog("");
    WriteLog("Attempting to create row, " + std::to_string(images) + " images in buffer.");
}

void RunLog::CreatingLinkFile(const std::string& name) {
    WriteLog("Creating HTML Link File for [" + name + "]");
}

void RunLog::RowCreated() {
    WriteLog("Row Created.");
    WriteLog("");
}

void RunLog::PageComplete(int rows) {
    WriteLog("Page Complete, " + std::to_string(rows) + " rows created.");
    WriteLog("");
}

void RunLog::Completed(const std::string& dir, int thumbs) {
    WriteLog("Completed, Dir:[" + dir + "] Thumbs:[" + std::to_string(thumbs) + "]");
    WriteLog("");
}

// Joined without a separator, so ExecutableDir() has to end with one.
std::string DefaultLogPath() { return ExecutableDir() + "vellumar.log"; }

}  // namespace vellumar
