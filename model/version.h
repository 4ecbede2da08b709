// The program's version: 130 stands for 1.30. The window caption shows it,
// the configuration file begins with it, --version prints it.
#pragma once

#include <string>

namespace vellumar {

inline constexpr int kProgramVersion = 130;

// "1.30" for 130, "2.05" for 205: the hundreds, a point, the rest in two digits.
std::string VersionText(int version);

}  // namespace vellumar
