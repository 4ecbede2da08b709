// RAW+JPEG pairs: a camera that writes both puts IMG_1.CR2 beside IMG_1.JPG.
// With PairRawWithJpeg the pair is shown once, as the JPEG, and the RAW is no
// picture of the pass (it is linked from the JPEG's link page).
#pragma once

#include <string>
#include <vector>

namespace vellumar {

struct RawPair {
    std::string raw;
    std::string jpeg;
};

// The pairs among a directory's candidates: each name with a RAW extension
// (HasRawExtension) whose name with that extension replaced by ".jpg" or
// ".jpeg" (in any case) is a candidate too. In the order of the RAW names.
std::vector<RawPair> FindRawPairs(const std::vector<std::string>& candidates);

// True when name is the RAW of one of the pairs.
bool IsPairedRaw(const std::vector<RawPair>& pairs, const std::string& name);

}  // namespace vellumar
