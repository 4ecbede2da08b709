// What the run driver needs of the main window beyond the status panel.
#pragma once

namespace vellumar {

struct TGallerySettings;

class RunWindow {
  public:
    virtual ~RunWindow() = default;
    // Shows texts the run changed in the settings (clamped numbers, the "/"
    // added to PicDir) in their fields.
    virtual void ShowSettingsText(const TGallerySettings& settings) = 0;
    // Disables the inputs, hides Begin and shows Abort.
    virtual void LockInputs() = 0;
    // The reverse, honouring the UseDirList enabling rule.
    virtual void UnlockInputs() = 0;
    // Closes the main window as the Quit button does (end of an unattended run).
    virtual void CloseMainWindow() = 0;
};

}  // namespace vellumar
