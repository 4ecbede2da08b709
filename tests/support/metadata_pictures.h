// Small pictures of each format that carries metadata, with EXIF, IPTC and
// XMP written into them by exiftool, as a photo manager or a camera would.
#pragma once

#include <string>
#include <vector>

namespace vellumar::test {

// The file extensions MakeTaggedPicture knows: ".jpg", ".png", ".tif",
// ".webp", ".heic", ".avif".
const std::vector<std::string>& TaggedPictureExtensions();

// Writes a 16x12 photo-like picture of the kind extension names to path and
// runs exiftool on it with tagArgs (e.g. "-Make=Canon"); an empty tagArgs
// leaves the picture as its encoder made it. Fails the test (and returns
// false) when a tool cannot make or tag it.
bool MakeTaggedPicture(const std::string& path, const std::vector<std::string>& tagArgs, int width = 16,
                       int height = 12);

// Runs exiftool with tagArgs on an existing file; false when it fails.
bool TagPicture(const std::string& path, const std::vector<std::string>& tagArgs);

}  // namespace vellumar::test
