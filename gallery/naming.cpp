/*
 * Builds a picture's file names and the hash of a name by string work alone, touching no file.
 */
#include "gallery/naming.h"

#include <cstdio>

namespace vellumar {

namespace {

uint32_t Fnv1a(std::string_view bytes) {
    uint32_t h = 2166136261u;
    for (char c : bytes) {
        // The cast keeps bytes from 0x80 on positive, so the hash is the same where char is
        // signed; the product wraps modulo 2^32.
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

}  // namespace

std::string NameStem(const std::string& name) { return std::string(NameStemView(name)); }

std::string_view NameStemView(const std::string& name) {
    // The first dot counts: "a.b.jpg" gives "a", ".jpg" an empty stem. The view points into name,
    // which must outlive it.
    const size_t dot = name.find('.');
    return dot == std::string::npos ? std::string_view() : std::string_view(name).substr(0, dot);
}

PictureNames NamesFromBase(const std::string& base) {
    return PictureNames{base + std::string(kThumbSuffix), base + std::string(kLinkSuffix)};
}

PictureNames StemRuleNames(const std::string& picture) { return NamesFromBase(NameStem(picture)); }

bool HoldsNameMarker(std::string_view name) { return name.find(kNameMarker) != std::string_view::npos; }

std::string NameHashText(std::string_view name) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08x", Fnv1a(name));
    return buf;
}

}  // namespace vellumar
