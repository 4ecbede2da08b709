// The run behind the Begin and Abort buttons, without any window code: the
// window side is reached through RunWindow.
#pragma once

#include <string>

namespace vellumar {

struct RunContext;
struct TGallerySettings;

// What the driver needs of the main window beyond the status panel.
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

// The whole run. Errors are reported through ctx.boxes.ErrorBox; the window is
// unlocked and AbortRequested cleared however the run ends.
void ConvertButtonClick(RunContext& ctx, RunWindow& window);

// Sets AbortRequested, shows "Aborting" and lets it be drawn.
void AbortButtonClick(RunContext& ctx);

}  // namespace vellumar
