#include "gallery/picture_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <map>

#include "base/file_system.h"
#include "base/text.h"
#include "gallery/naming.h"
#include "model/settings.h"

namespace vellumar {

namespace {

// What a base may hold so that base + "_tn.html" fits.
constexpr size_t kMaxBaseBytes = kMaxNameBytes - kLinkSuffix.size();
// A cut name leaves room for "~", eight hex digits and "-" with up to four digits.
constexpr size_t kCutNameBytes = kMaxBaseBytes - 13;
constexpr int kMaxNumbered = 9999;

}  // namespace

std::string ThumbFileName(const PictureEntry& entry) {
    return entry.ThumbFile.empty() ? NameStem(entry.Name) + std::string(kThumbSuffix) : entry.ThumbFile;
}

std::string LinkFileName(const PictureEntry& entry) {
    return entry.LinkFile.empty() ? NameStem(entry.Name) + std::string(kLinkSuffix) : entry.LinkFile;
}

std::string ThumbnailPlace(const TGallerySettings& settings, const std::string& dir) {
    return settings.ThumbDir.empty() ? dir : dir + settings.ThumbDir + "/";
}

std::string ThumbnailPath(const TGallerySettings& settings, const std::string& dir,
                          const PictureEntry& entry) {
    return ThumbnailPlace(settings, dir) + ThumbFileName(entry);
}

std::string LinkPagePath(const TGallerySettings& settings, const std::string& dir,
                         const PictureEntry& entry) {
    return ThumbnailPlace(settings, dir) + LinkFileName(entry);
}

NameBook::NameBook(std::string dir, std::string place, const std::unordered_set<std::string>* placeNames,
                   NameRecord record, const std::vector<std::string>& candidates)
    : dir_(std::move(dir)), place_(std::move(place)), placeNames_(placeNames), loaded_(std::move(record)) {
    for (const auto& [picture, names] : loaded_) {
        const PictureNames full = names.IsStemRule() ? StemRuleNames(picture) : names;
        taken_.insert(full.thumb);
        taken_.insert(full.link);
        if (!names.IsStemRule()) own_[picture] = names;
    }
    // Recorded pictures keep their names. Every candidate counts for the
    // stems: a picture whose stem a recorded one shares gets names of its own
    // too, so that a record that lost a line gives the same names again.
    StemCount stemCount;
    stemCount.reserve(candidates.size());
    for (const std::string& picture : candidates) ++stemCount[NameStemView(picture)];

    std::map<std::string_view, std::vector<std::string>> clashing;
    std::vector<std::string> wholeName;
    for (const std::string& picture : candidates) {
        if (loaded_.find(picture) != loaded_.end()) continue;
        const std::string_view stem = NameStemView(picture);
        if (stem.size() + kLinkSuffix.size() > kMaxNameBytes) {
            wholeName.push_back(picture);
        } else if (stemCount[stem] > 1) {
            clashing[stem].push_back(picture);
        } else if (!taken_.empty() && Claimed(StemRuleNames(picture))) {
            wholeName.push_back(picture);
        }
        // Otherwise the picture has the stem rule's names: nothing to hold.
    }
    for (auto& [stem, group] : clashing) {
        std::sort(group.begin(), group.end(), PictureNameLess);
        const PictureNames stemNames = NamesFromBase(std::string(stem));
        const std::string owner = Claimed(stemNames) ? std::string() : LegacyOwner(group, stemNames);
        if (!owner.empty()) {
            taken_.insert(stemNames.thumb);
            taken_.insert(stemNames.link);
        }
        for (const std::string& picture : group)
            if (picture != owner) wholeName.push_back(picture);
    }
    std::sort(wholeName.begin(), wholeName.end(), PictureNameLess);
    for (const std::string& picture : wholeName) NameFromWholeName(picture, stemCount);
    if (!loaded_.empty()) candidates_.insert(candidates.begin(), candidates.end());
}

// Pictures that share a stem and have no names yet. A thumbnail of the stem
// rule that is already there was made for one of them by a run that kept no
// record: for the first of them, in name order, that was there before the
// thumbnail was made (its status change time is not later); when none was,
// for the first of them. That one keeps the stem-rule names, the others get
// names from their whole names. Empty when there is no such thumbnail.
std::string NameBook::LegacyOwner(const std::vector<std::string>& group,
                                  const PictureNames& stemNames) const {
    if (!RegularFile(stemNames.thumb)) return {};
    struct stat thumb;
    if (::stat((place_ + stemNames.thumb).c_str(), &thumb) != 0) return {};
    const auto notLater = [&](const struct stat& st) {
        if (st.st_ctim.tv_sec != thumb.st_mtim.tv_sec) return st.st_ctim.tv_sec < thumb.st_mtim.tv_sec;
        return st.st_ctim.tv_nsec <= thumb.st_mtim.tv_nsec;
    };
    std::string owner = group.front();
    for (const std::string& picture : group) {
        struct stat st;
        if (::stat((dir_ + picture).c_str(), &st) == 0 && notLater(st)) return picture;
    }
    return owner;
}

void NameBook::NameFromWholeName(const std::string& picture, const StemCount& stemsInUse) {
    // A base is usable when no other picture has its names or may get them by
    // the stem rule, and nothing but a regular file (this picture's own
    // thumbnail from an earlier run) is there.
    const auto usable = [&](const std::string& base) {
        const PictureNames names = NamesFromBase(base);
        if (Claimed(names) || stemsInUse.count(base) != 0) return false;
        if (Occupied(names.thumb) && !RegularFile(names.thumb)) return false;
        if (Occupied(names.link) && !RegularFile(names.link)) return false;
        return true;
    };
    const std::string whole = picture.find('.') == std::string::npos ? picture + "." : picture;
    if (whole.size() <= kMaxBaseBytes && usable(whole)) {
        Give(picture, NamesFromBase(whole));
        return;
    }
    const std::string hashed = Utf8Prefix(picture, kCutNameBytes) + "~" + NameHashText(picture);
    std::string base = hashed;
    for (int n = 2; !usable(base) && n <= kMaxNumbered; ++n) base = hashed + "-" + std::to_string(n);
    Give(picture, NamesFromBase(base));
}

PictureNames NameBook::NamesOf(const std::string& picture) const {
    const auto own = own_.find(picture);
    return own != own_.end() ? own->second : StemRuleNames(picture);
}

PictureNames NameBook::OwnNamesOf(const std::string& picture) const {
    const auto own = own_.find(picture);
    return own != own_.end() ? own->second : PictureNames{};
}

bool NameBook::HasThumbnail(const std::string& picture) const { return RegularFile(NamesOf(picture).thumb); }

NameRecord NameBook::RecordToKeep(const std::vector<std::string>& withThumbnail, bool* changed) const {
    NameRecord keep;
    *changed = false;
    for (const auto& [picture, names] : loaded_) {
        const PictureNames full = names.IsStemRule() ? StemRuleNames(picture) : names;
        if (candidates_.count(picture) != 0 || Occupied(full.thumb) || Occupied(full.link))
            keep.emplace(picture, names);
        else
            *changed = true;
    }
    for (const std::string& picture : withThumbnail) {
        if (keep.find(picture) != keep.end()) continue;
        keep.emplace(picture, OwnNamesOf(picture));
        *changed = true;
    }
    return keep;
}
bool NameBook::Listed(const std::string& name) const {
    return placeNames_ == nullptr || placeNames_->count(name) != 0;
}

bool NameBook::Occupied(const std::string& name) const {
    struct stat st;
    return Listed(name) && ::lstat((place_ + name).c_str(), &st) == 0;
}

bool NameBook::RegularFile(const std::string& name) const {
    return Listed(name) && CanOpenForReading(place_ + name);
}

bool NameBook::Claimed(const PictureNames& names) const {
    return taken_.count(names.thumb) != 0 || taken_.count(names.link) != 0;
}

void NameBook::Give(const std::string& picture, PictureNames names) {
    taken_.insert(names.thumb);
    taken_.insert(names.link);
    own_[picture] = std::move(names);
}

}  // namespace vellumar
