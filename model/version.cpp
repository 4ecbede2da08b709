/*
 * Splits a version number at its hundreds; padding keeps 205 from reading "2.5".
 */
#include "model/version.h"

#include "model/run_status.h"

namespace vellumar {

std::string VersionText(int version) {
    return std::to_string(version / 100) + "." + PadLeftZeros(std::to_string(version % 100), 2);
}

}  // namespace vellumar
