// The help text on the special tags of the Advanced dialog's templates.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace vellumar {

inline constexpr size_t kTagHelpLineCount = 131;

// The lines of the help text, in order, without line ends.
const std::array<std::string_view, kTagHelpLineCount>& TagHelpLines();

// The lines joined with "\n" (no line end after the last).
std::string TagHelpText();

}  // namespace vellumar
