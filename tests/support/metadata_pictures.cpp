/*
 * Makes small pictures with command-line encoders and has exiftool write tags into them.
 * MakeTaggedPicture writes a PPM, converts it to the format named by the extension, then passes
 * the file to TagPicture. A failing tool is recorded as a non-fatal test failure and returned as
 * false.
 */
#include "tests/support/metadata_pictures.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/format_pictures.h"

namespace vellumar::test {

const std::vector<std::string>& TaggedPictureExtensions() {
    static const std::vector<std::string> extensions = {".jpg", ".png", ".tif", ".webp", ".heic", ".avif"};
    return extensions;
}

bool TagPicture(const std::string& path, const std::vector<std::string>& tagArgs) {
    // The caller's arguments follow these and the file comes last. -overwrite_original keeps
    // exiftool from leaving a backup copy beside the picture.
    std::vector<std::string> argv = {"exiftool", "-q", "-q", "-overwrite_original", "-m"};
    argv.insert(argv.end(), tagArgs.begin(), tagArgs.end());
    argv.push_back(path);
    const int status = RunTool(argv);
    EXPECT_EQ(status, 0) << "exiftool could not tag " << path;
    return status == 0;
}

bool MakeTaggedPicture(const std::string& path, const std::vector<std::string>& tagArgs, int width,
                       int height) {
    // path needs a dot, or substr throws.
    const std::string ext = path.substr(path.rfind('.'));
    const std::string source = path + ".source.ppm";
    WriteNetpbm(source, PhotoPixels(width, height));
    int status = 0;
    if (ext == ".heic" || ext == ".avif") {
        // HEIC and AVIF are written by heif-enc, which is given a PNG made from the PPM.
        const std::string png = path + ".source.png";
        status = RunTool({"convert", source, png});
        if (status == 0)
            status = ext == ".avif" ? RunTool({"heif-enc", "-A", "-o", path, png})
                                    : RunTool({"heif-enc", "-o", path, png});
        std::remove(png.c_str());
    } else {
        status = RunTool({"convert", source, path});
    }
    // Removed before the status check, so a failed conversion leaves no source behind.
    std::remove(source.c_str());
    EXPECT_EQ(status, 0) << "could not make " << path;
    if (status != 0) return false;
    return tagArgs.empty() || TagPicture(path, tagArgs);
}

}  // namespace vellumar::test
