// File names as they go into the addresses of a page (HREF and SRC values):
// percent-encoded where a browser would otherwise read another name, and
// unchanged for ordinary names. The HTML escape comes after this.
#pragma once

#include <string>
#include <string_view>

namespace vellumar {

// One path segment (a file or directory name, no "/"): "%" becomes "%25"
// (first, so that the other escapes are not read back as names), then "#",
// "?", "\", ":", the bytes 0x00-0x1F and 0x7F, every byte from 0x80 on, and a
// space at the start or the end of the segment become "%XX" (upper-case hex).
// Everything else, spaces inside the name included, stays as it is.
std::string UrlSegment(std::string_view name);

// A relative path: every "/"-separated segment through UrlSegment, the "/"
// kept; "." and ".." segments stay as they are.
std::string UrlPath(std::string_view path);

}  // namespace vellumar
