// The main window as the run driver sees it, for a program without one: there
// are no fields to show and no inputs to lock.
#pragma once

#include "model/run_window.h"

namespace vellumar {

class BatchWindow final : public RunWindow {
  public:
    void ShowSettingsText(const TGallerySettings&) override {}
    void LockInputs() override {}
    void UnlockInputs() override {}
    void CloseMainWindow() override {}
};

}  // namespace vellumar
