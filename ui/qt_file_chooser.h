// The file and folder choosers on QFileDialog.
#pragma once

#include <QString>
#include <QStringList>

#include "model/file_chooser.h"

namespace vellumar {

// "Desc|*.a;*.b|Other|*.*" as Qt name filters: "Desc (*.a *.b)", "Other (*)".
// "*.*" becomes "*", which matches every name here as it does on Windows.
QStringList QtNameFilters(const std::string& filter);

class QtFileChooser : public FileChooser {
  public:
    std::optional<std::string> OpenFile(const FileDialogOptions& options) override;
    std::optional<std::string> SaveFile(const FileDialogOptions& options) override;
    // Shows folders only; the caller remembers the last folder if it wants to.
    std::optional<std::string> ChooseFolder(const std::string& startFolder) override;
};

}  // namespace vellumar
