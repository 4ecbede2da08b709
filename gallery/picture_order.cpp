#include "gallery/picture_order.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "model/settings.h"

namespace vellumar {

namespace {

using ModifiedTime = std::pair<int64_t, int64_t>;  // seconds, nanoseconds

std::optional<ModifiedTime> Modified(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return ModifiedTime{st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

// Sorts the entries by key (none: after the others), keeping the name order
// among ties and among those without a key; reversed, the keyed entries
// (their ties too) run the other way round.
template <typename Key>
void SortByKey(PictureList& list, const std::vector<std::optional<Key>>& keys, bool reverse) {
    std::vector<size_t> order(list.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (keys[a].has_value() != keys[b].has_value()) return keys[a].has_value();
        return keys[a] && *keys[a] < *keys[b];
    });
    if (reverse) {
        // The keyed part turned round, ties with it; those without a key stay last, in name order.
        const auto keyed = std::find_if(order.begin(), order.end(), [&](size_t i) { return !keys[i]; });
        std::reverse(order.begin(), keyed);
    }
    PictureList sorted;
    sorted.reserve(list.size());
    for (size_t i : order) sorted.push_back(std::move(list[i]));
    list = std::move(sorted);
}

}  // namespace

void OrderPictures(const TGallerySettings& settings, const std::string& dir, PictureList& list) {
    switch (settings.SortOrder) {
        case SortByDateTaken: {
            std::vector<std::optional<TakenTime>> keys;
            keys.reserve(list.size());
            for (PictureEntry& entry : list) {
                entry.Metadata = ReadPictureMetadataFile(dir + entry.Name);
                keys.push_back(entry.Metadata.taken);
            }
            SortByKey(list, keys, settings.SortReverse);
            return;
        }
        case SortByModified: {
            std::vector<std::optional<ModifiedTime>> keys;
            keys.reserve(list.size());
            for (const PictureEntry& entry : list) keys.push_back(Modified(dir + entry.Name));
            SortByKey(list, keys, settings.SortReverse);
            return;
        }
        default:
            if (settings.SortReverse) std::reverse(list.begin(), list.end());
    }
}

}  // namespace vellumar
