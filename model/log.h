// The debug log "vellumar.log": one line per WriteLog call, CR LF ended,
// written only in debug mode. The file is opened, appended to and closed for
// every line. The lines the gallery pass writes are formed here, so that their
// words live in one place.
#pragma once

#include <string>

namespace vellumar {

class RunLog {
  public:
    // path: the log file; debugMode: read at every call (it is set at start-up).
    RunLog(std::string path, const bool& debugMode);

    // Appends text and CR LF when debug mode is on. Throws InOutError when the
    // file can neither be opened for appending nor created.
    void WriteLog(const std::string& text);

    const std::string& Path() const { return path_; }

    // The pass's lines, in the order a directory produces them.
    void Indexing(const std::string& dir, int pictures);  // "", "Indexing, Dir:[..] Pictures:[..]"
    void CreatingPage(const std::string& dir, const std::string& page);  // "Creating HTML Page File [..]", ""
    void InternalThumbnailing(const std::string& name);   // "(Internal) [..] - Thumbnailing . . ."
    void UnknownExtension(const std::string& extension);  // "Unknown file extension [..]"
    void ExternalThumbnailing(const std::string& name);   // "(External) [..] - Thumbnailing."
    void ThumbnailCreated(const std::string& name, int width, int height);
    void ThumbnailCorrupted(const std::string& name);  // "(Error) Thumbnail [..] corrupted"
    // "(Error) [name] - [path] is not a file, picture left out"
    void NotAFile(const std::string& name, const std::string& path);
    void NameRecordNotSaved(const std::string& path);    // "(Error) Name record [..] not saved"
    void AttemptingRow(int images);                      // "", "Attempting to create row, .."
    void CreatingLinkFile(const std::string& name);      // "Creating HTML Link File for [..]"
    void RowCreated();                                   // "Row Created.", ""
    void PageComplete(int rows);                         // "Page Complete, .. rows created.", ""
    void Completed(const std::string& dir, int thumbs);  // "Completed, Dir:[..] Thumbs:[..]", ""

  private:
    std::string path_;
    const bool& debugMode_;
};

// The log file's place: "vellumar.log" beside the executable.
std::string DefaultLogPath();

}  // namespace vellumar
