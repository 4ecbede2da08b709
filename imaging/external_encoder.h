// The external converter "alch.exe" for pictures without an internal path.
#pragma once

#include <string>
#include <vector>

#include "imaging/thumbnail_request.h"

namespace vellumar {

// Moves dir+name to dir+"temp$$$$", runs the converter so that it leaves its
// thumbnail at dir+"temp$$$.jpg", and moves the picture back. The moves throw
// InOutError when they fail.
void MakeExternalThumb(const std::string& dir, const std::string& name, const ConverterOptions& options);

// The converter's argument vector (program name first).
std::vector<std::string> ExternalCommand(const std::string& dir, const ConverterOptions& options);

// Starts argv[0] (looked up on PATH) and waits for its end without a time
// limit: 0 once it has ended, -1 when it could not be started.
int RunAndWait(const std::vector<std::string>& argv, bool visible);

}  // namespace vellumar
