/*
 * Matches RAW files to JPEGs of the same stem in one list of names: a first pass indexes the JPEGs
 * by stem, a second looks up the stem of each RAW name.
 */
#include "gallery/raw_pairs.h"

#include <unordered_map>

#include "base/text.h"
#include "imaging/picture_format.h"

namespace vellumar {

std::vector<RawPair> FindRawPairs(const std::vector<std::string>& candidates) {
    // The JPEGs by their names without the extension, extension folded to lower case.
    std::unordered_map<std::string, std::string> jpegs;
    for (const std::string& name : candidates) {
        const size_t dot = name.rfind('.');
        if (dot == std::string::npos) continue;
        const std::string extension = ToLowerAscii(name.substr(dot));
        // emplace keeps the first entry: with IMG_1.jpg listed before IMG_1.JPEG, the RAW pairs
        // with IMG_1.jpg.
        if (extension == ".jpg" || extension == ".jpeg") jpegs.emplace(name.substr(0, dot), name);
    }
    std::vector<RawPair> pairs;
    if (jpegs.empty()) return pairs;
    for (const std::string& name : candidates) {
        if (!HasRawExtension(name)) continue;
        // Stems compare with case: img_1.CR2 does not find IMG_1.JPG.
        const auto found = jpegs.find(name.substr(0, name.rfind('.')));
        if (found != jpegs.end()) pairs.push_back({name, found->second});
    }
    return pairs;
}

bool IsPairedRaw(const std::vector<RawPair>& pairs, const std::string& name) {
    for (const RawPair& pair : pairs)
        if (pair.raw == name) return true;
    return false;
}

}  // namespace vellumar
