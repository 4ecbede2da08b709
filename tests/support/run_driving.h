// The Begin and Abort buttons over a test's run, as the window presses them:
// the run is planned from the test's settings (PlanRun), then run.
#pragma once

#include <string>
#include <vector>

#include "app/run_driver.h"
#include "tests/support/fakes.h"

namespace vellumar {

RunEnd ConvertButtonClick(test::TestContext& ctx, RunWindow& window,
                          const std::vector<std::string>* directories = nullptr);
void AbortButtonClick(test::TestContext& ctx);

namespace test {

// A window that shows nothing: for runs with no one watching (the benches).
class QuietWindow : public RunWindow {
  public:
    void ShowSettingsText(const TGallerySettings&) override {}
    void LockInputs() override {}
    void UnlockInputs() override {}
    void CloseMainWindow() override {}
};

}  // namespace test

}  // namespace vellumar
