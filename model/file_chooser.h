// File and folder choosers, behind one small interface so that tests can
// answer them. Filters are in the "Description|*.a;*.b|Other|*.*" form.
#pragma once

#include <optional>
#include <string>

namespace vellumar {

struct FileDialogOptions {
    std::string filter;            // "All Files|*.*|HTML, List and Text Files|*.html;..."
    int selectedFilter = 0;        // zero-based entry shown first
    std::string startDirectory;    // empty: the system chooses
    std::string defaultExtension;  // e.g. "cfg", added to a name typed without one
    bool mustExist = false;        // open dialogs: the chosen file must exist
    bool confirmReplace = false;   // save dialogs: ask before replacing
};

class FileChooser {
  public:
    virtual ~FileChooser() = default;
    // The chosen file's full path, or nothing when cancelled.
    virtual std::optional<std::string> OpenFile(const FileDialogOptions& options) = 0;
    virtual std::optional<std::string> SaveFile(const FileDialogOptions& options) = 0;
    // The chosen folder (without a trailing "/"), or nothing when cancelled.
    virtual std::optional<std::string> ChooseFolder(const std::string& startFolder) = 0;
};

}  // namespace vellumar
