#include "gallery/picture_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "base/file_system.h"
#include "base/text.h"
#include "model/settings.h"

namespace vellumar {

namespace {

constexpr std::string_view kThumbSuffix = "_tn.jpg";
constexpr std::string_view kLinkSuffix = "_tn.html";
constexpr size_t kMaxNameBytes = 255;  // what one file name may hold here
// What a base may hold so that base + "_tn.html" fits.
constexpr size_t kMaxBaseBytes = kMaxNameBytes - kLinkSuffix.size();
// A cut name leaves room for "~", eight hex digits and "-" with up to four digits.
constexpr size_t kCutNameBytes = kMaxBaseBytes - 13;
constexpr int kMaxNumbered = 9999;

PictureNames NamesFromBase(const std::string& base) {
    return PictureNames{base + std::string(kThumbSuffix), base + std::string(kLinkSuffix)};
}

uint32_t Fnv1a(std::string_view bytes) {
    uint32_t h = 2166136261u;
    for (char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

std::string Hex8(uint32_t v) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08x", v);
    return buf;
}

}  // namespace

PictureNames StemRuleNames(const std::string& picture) { return NamesFromBase(NameStem(picture)); }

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
    : dir_(std::move(dir)),
      place_(std::move(place)),
      placeNames_(placeNames),
      loaded_(std::move(record)),
      candidates_(candidates) {
    for (const auto& [picture, names] : loaded_) {
        taken_.insert(names.thumb);
        taken_.insert(names.link);
    }
    // Recorded pictures keep their names; the others are grouped by stem.
    std::map<std::string, std::vector<std::string>> byStem;
    std::vector<std::string> wholeName;
    for (const std::string& picture : candidates_) {
        const auto recorded = loaded_.find(picture);
        if (recorded != loaded_.end()) {
            names_[picture] = recorded->second;
        } else if (StemRuleNames(picture).link.size() > kMaxNameBytes) {
            wholeName.push_back(picture);
        } else {
            byStem[NameStem(picture)].push_back(picture);
        }
    }
    for (auto& [stem, group] : byStem) {
        std::sort(group.begin(), group.end(), PictureNameLess);
        const PictureNames stemNames = NamesFromBase(stem);
        if (Claimed(stemNames)) {
            wholeName.insert(wholeName.end(), group.begin(), group.end());
        } else if (group.size() == 1) {
            Give(group.front(), stemNames);
        } else {
            NameGroup(group, stemNames);
            for (const std::string& picture : group)
                if (names_.find(picture) == names_.end()) wholeName.push_back(picture);
        }
    }
    // Stem-rule names first, so that no name from a whole name can take one of them.
    std::sort(wholeName.begin(), wholeName.end(), PictureNameLess);
    for (const std::string& picture : wholeName) NameFromWholeName(picture);
}

// Pictures that share a stem and have no names yet. A thumbnail of the stem
// rule that is already there was made for one of them by a run that kept no
// record: for the first of them, in name order, that was there before the
// thumbnail was made (its status change time is not later); when none was,
// for the first of them. That one keeps the stem-rule names, the others get
// names from their whole names.
void NameBook::NameGroup(const std::vector<std::string>& group, const PictureNames& stemNames) {
    if (!RegularFile(stemNames.thumb)) return;
    struct stat thumb;
    if (::stat((place_ + stemNames.thumb).c_str(), &thumb) != 0) return;
    const auto notLater = [&](const struct stat& st) {
        if (st.st_ctim.tv_sec != thumb.st_mtim.tv_sec) return st.st_ctim.tv_sec < thumb.st_mtim.tv_sec;
        return st.st_ctim.tv_nsec <= thumb.st_mtim.tv_nsec;
    };
    std::string owner = group.front();
    for (const std::string& picture : group) {
        struct stat st;
        if (::stat((dir_ + picture).c_str(), &st) == 0 && notLater(st)) {
            owner = picture;
            break;
        }
    }
    Give(owner, stemNames);
}

void NameBook::NameFromWholeName(const std::string& picture) {
    // A base is usable when no other picture has its names and nothing but a
    // regular file (this picture's own thumbnail from an earlier run) is there.
    const auto usable = [&](const PictureNames& names) {
        if (Claimed(names)) return false;
        if (Occupied(names.thumb) && !RegularFile(names.thumb)) return false;
        if (Occupied(names.link) && !RegularFile(names.link)) return false;
        return true;
    };
    const std::string whole = picture.find('.') == std::string::npos ? picture + "." : picture;
    if (whole.size() <= kMaxBaseBytes && usable(NamesFromBase(whole))) {
        Give(picture, NamesFromBase(whole));
        return;
    }
    const std::string hashed = Utf8Prefix(picture, kCutNameBytes) + "~" + Hex8(Fnv1a(picture));
    PictureNames names = NamesFromBase(hashed);
    for (int n = 2; !usable(names) && n <= kMaxNumbered; ++n)
        names = NamesFromBase(hashed + "-" + std::to_string(n));
    Give(picture, names);
}

const PictureNames& NameBook::NamesOf(const std::string& picture) const { return names_.at(picture); }

bool NameBook::HasThumbnail(const std::string& picture) const { return RegularFile(NamesOf(picture).thumb); }

NameRecord NameBook::RecordToKeep(const std::vector<std::string>& withThumbnail) const {
    NameRecord keep;
    for (const auto& [picture, names] : loaded_) {
        if (names_.count(picture) != 0 || Occupied(names.thumb) || Occupied(names.link))
            keep[picture] = names;
    }
    for (const std::string& picture : withThumbnail) keep[picture] = NamesOf(picture);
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
    names_[picture] = std::move(names);
}

}  // namespace vellumar
