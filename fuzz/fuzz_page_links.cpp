// The written pages that a later run gives new links, over arbitrary bytes:
// the index pages' page links, the link pages' next link, the line naming an
// index page's last picture and the entry page's mark. Beyond ending at all:
// making the links anew twice changes nothing the second time, bytes without
// a marker stay as they are, and a last picture read back is a plain name
// whose line reads back as the same name.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "gallery/page_navigation.h"
#include "gallery/picture_navigation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vellumar;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<SeriesPage> pages = {
        {1, "page00001.html"}, {2, "page00002.html"}, {7, "a&b\"<7>.html"}};
    for (int current : {1, 2, 7, 3}) {
        const std::string once = RenavigatePage(bytes, pages, current);
        if (RenavigatePage(once, pages, current) != once) std::abort();
        if (!HasPageLinks(bytes) && once != bytes) std::abort();
    }
    const LinkTarget next{"x_tn.html", "../x.jpg"};
    const std::string linked = RenavigateNextLink(bytes, next);
    if (RenavigateNextLink(linked, next) != linked) std::abort();
    if (bytes.find("<!--NextLink-->") == std::string::npos && linked != bytes) std::abort();
    if (const auto last = FindLastLink(bytes)) {
        if (last->empty() || last->find('/') != std::string::npos || last->find('\0') != std::string::npos)
            std::abort();
        if (FindLastLink(LastLinkLine(*last)) != last) std::abort();
    }
    if (IsOwnEntryPage(bytes) && !IsOwnEntryPage(EntryPageText(bytes))) std::abort();
    return 0;
}
