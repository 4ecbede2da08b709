/*
 * Turns a button press into calls on the run driver: without a plan the caller gets NotStarted and
 * Run is not called, while abort only requests a stop.
 */
#include "tests/support/run_driving.h"

#include <optional>

namespace vellumar {

RunEnd ConvertButtonClick(test::TestContext& ctx, RunWindow& window,
                          const std::vector<std::string>* directories) {
    const std::optional<RunPlan> plan = PlanRun(ctx.settings, ctx.state, window, ctx.Boxes());
    if (!plan) return RunEnd::NotStarted;
    return Run(ctx.WithPlan(*plan), window, directories);
}

void AbortButtonClick(test::TestContext& ctx) { RequestStop(ctx); }

}  // namespace vellumar
