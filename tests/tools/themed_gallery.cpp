// Sets up a gallery in a theme, for the installation test: pictures of many
// shapes (a square, a panorama, a tall one, an accented name) in a picture
// folder, and a configuration file that applies the theme to that folder with
// a link page per picture and two pages of rows.
//
// usage: themed_gallery THEME_DIR PICTURE_DIR CONFIG_FILE [THUMB_SUBDIR]
#include <cstdio>
#include <string>

#include "base/errors.h"
#include "base/file_system.h"
#include "config/config_file.h"
#include "config/theme.h"
#include "model/settings.h"
#include "tests/support/pictures.h"

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: themed_gallery THEME_DIR PICTURE_DIR CONFIG_FILE [THUMB_SUBDIR]\n");
        return 2;
    }
    std::string pictures = argv[2];
    if (pictures.back() != '/') pictures += '/';
    struct Picture {
        const char* name;
        int width, height;
    };
    const Picture shapes[] = {{"sea.jpg", 1600, 1200},
                              {"Café.jpg", 800, 1200},
                              {"panorama.jpg", 4000, 500},
                              {"tower.jpg", 300, 2400},
                              {"square.jpg", 900, 900},
                              {"small.jpg", 120, 90},
                              {"a_long_name_without_any_place_to_break_it.jpg", 640, 480}};
    try {
        vellumar::TGallerySettings settings;
        vellumar::ApplyTheme(argv[1], settings);
        for (const Picture& p : shapes) vellumar::test::WriteJpeg(pictures + p.name, p.width, p.height);
        settings.PicDir = pictures;
        settings.LinkToHTML = true;
        settings.ThumbLine = "4";
        settings.RowsPerPage = "1";
        if (argc == 5) {
            settings.ThumbDir = argv[4];
            vellumar::CreateDirectory(pictures + argv[4]);
        }
        if (!vellumar::SaveConfig(argv[3], settings)) {
            std::fprintf(stderr, "themed_gallery: cannot write %s\n", argv[3]);
            return 1;
        }
    } catch (const vellumar::VellumarError& e) {
        std::fprintf(stderr, "themed_gallery: %s\n", e.what());
        return 1;
    }
    return 0;
}
