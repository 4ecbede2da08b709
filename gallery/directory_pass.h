// The gallery pass over one picture directory.
#pragma once

#include <string>

namespace vellumar {

struct RunContext;

// dir ends with "/". Makes the thumbnails, index pages and link pages, moves
// broken pictures aside and refreshes the status panel after every picture.
void ProcessDirectory(RunContext& ctx, const std::string& dir);

}  // namespace vellumar
