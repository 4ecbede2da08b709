// After a pass: the links between the index pages of a directory made true
// again for every page that has them (a run that adds pages changes where the
// earlier pages lead), and the entry page written or brought up to date. The
// changed pages replace the old ones whole, through one commit of the page
// journal.
#pragma once

namespace vellumar {

struct RunPlan;
class PageCommit;

// Returns the number of files put in place. Throws InOutError as
// PageCommit::Commit does.
int RefreshNavigation(PageCommit& commit, const RunPlan& plan);

}  // namespace vellumar
