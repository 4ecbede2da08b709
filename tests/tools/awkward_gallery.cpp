// Builds galleries of awkwardly named pictures for the browser check
// (tests/gallery/check_names_in_browser.py): one directory per way of
// declaring the character set, each paged in three runs (pictures whose stem
// is taken come in the later ones), with a directory at one picture's
// thumbnail name. Writes OUT_DIR/expect.json: for every picture its directory,
// its name (hex), its size, its thumbnail's size, whether it must be on a page
// and whether its names are those of the stem rule.
//
// usage: awkward_gallery OUT_DIR
#include <cstdio>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/file_system.h"
#include "gallery/directory_pass.h"
#include "gallery/picture_index.h"
#include "model/settings.h"
#include "tests/gallery/gallery_reading.h"
#include "tests/support/fakes.h"

namespace {

using namespace vellumar;

struct Picture {
    std::string name;
    int run;                // the run that finds it first (1 to 3)
    bool ordinary = false;  // names and links as they always were
    bool inTheWay = false;  // a directory at its thumbnail's name
};

std::vector<Picture> Table() {
    std::vector<Picture> t = {
        {"sea.jpg", 1, true},
        {"my holiday & co.jpg", 1, true},
        {"x'y\"z<w>.jpg", 1, true},
        {"holiday.jpg", 1},
        {"holiday.gif", 2},
        {"IMG_1.JPG", 1},
        {"IMG_1.jpg", 2},
        {"trip.day1.jpg", 1},
        {"trip.day2.jpg", 2},
        {".hidden.jpg", 1},
        {"...jpg", 2},
        {"..dots.jpg", 3},
        {"a%23b.jpg", 1},
        {"a#b.jpg", 1},
        {"q?x=1.jpg", 1},
        {"100% #1?.jpg", 1},
        {"new\nline.jpg", 1},
        {"carriage\rreturn.jpg", 1},
        {"tab\tname.jpg", 1},
        {"Caf\xC3\xA9 \xC3\x91"
         "and\xC3\xBA \xC3\xA9.jpg",
         1},
        {"not utf-8 \xFF\xFE.jpg", 1},
        {"c:d.jpg", 1},
        {"back\\slash.jpg", 1},
        {" lead.jpg", 1},
        {"trail.jpg ", 1},
        {"gray.jpg", 1, false, true},
    };
    for (size_t length = 250; length <= 255; ++length)
        t.push_back({std::string(length - 4, static_cast<char>('k' + (length - 250))) + ".jpg", 1});
    return t;
}

std::string Hex(const std::string& bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (char c : bytes) {
        out.push_back(kHex[static_cast<unsigned char>(c) >> 4]);
        out.push_back(kHex[static_cast<unsigned char>(c) & 15]);
    }
    return out;
}

struct Variant {
    const char* dir;
    const char* head;  // what the pages' HEAD declares
    bool linkPages;
    const char* thumbDir;
};

const Variant kVariants[] = {
    {"utf8", "<META charset=\"utf-8\">", true, ""},
    {"undeclared", "", true, "thumbs"},
    {"windows-1252", "<META http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">", false,
     ""},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: awkward_gallery OUT_DIR\n");
        return 2;
    }
    std::string out = argv[1];
    if (out.back() != '/') out += '/';
    try {
        std::string json = "[\n";
        bool first = true;
        for (const Variant& v : kVariants) {
            const std::string dir = out + v.dir + "/";
            if (CreateDirectory(dir) != 0) throw std::runtime_error("cannot create " + dir);
            test::WriteFile(
                out + v.dir + "-head.html",
                std::string("<HTML><HEAD>") + v.head + "<TITLE>Names</TITLE></HEAD>\r\n<BODY><TABLE>\r\n");
            test::WriteFile(out + v.dir + "-foot.html", "</TABLE></BODY></HTML>\r\n");
            test::WriteFile(out + v.dir + "-link-head.html",
                            std::string("<HTML><HEAD>") + v.head + "</HEAD><BODY>\r\n");
            test::WriteFile(out + v.dir + "-link-foot.html", "</BODY></HTML>\r\n");
            test::TestRun run;
            TGallerySettings& s = run.settings;
            s.HeadFile = out + v.dir + "-head.html";
            s.FootFile = out + v.dir + "-foot.html";
            s.HTMLFileHeader = out + v.dir + "-link-head.html";
            s.HTMLFileFooter = out + v.dir + "-link-foot.html";
            s.LinkToHTML = v.linkPages;
            s.ThumbDir = v.thumbDir;
            const std::string place = s.ThumbDir.empty() ? dir : dir + s.ThumbDir + "/";
            if (!s.ThumbDir.empty()) CreateDirectory(place);

            const std::vector<Picture> table = Table();
            for (int pass = 1; pass <= 3; ++pass) {
                for (size_t k = 0; k < table.size(); ++k) {
                    const Picture& p = table[k];
                    if (p.run != pass) continue;
                    // (100 + 4k) x 300 fits into 100 x 75 as (25 + k) x 75.
                    test::WriteFile(dir + p.name,
                                    test::PictureBytes(p.name, 100 + 4 * static_cast<int>(k), 300));
                    if (p.inTheWay) CreateDirectory(place + NameStem(p.name) + "_tn.jpg");
                }
                ProcessDirectory(run.ctx, dir);
            }
            for (size_t k = 0; k < table.size(); ++k) {
                const Picture& p = table[k];
                json += first ? "" : ",\n";
                first = false;
                json += "{\"dir\": \"" + std::string(v.dir) + "\", \"name\": \"" + Hex(p.name) +
                        "\", \"stem\": \"" + Hex(NameStem(p.name)) + "\", \"picture\": [" +
                        std::to_string(100 + 4 * k) + ", 300], \"thumbnail\": [" + std::to_string(25 + k) +
                        ", 75], \"paged\": " + (p.inTheWay ? "false" : "true") +
                        ", \"ordinary\": " + (p.ordinary ? "true" : "false") +
                        ", \"linkPages\": " + (v.linkPages ? "true" : "false") + ", \"thumbDir\": \"" +
                        v.thumbDir + "\"}";
            }
        }
        json += "\n]\n";
        test::WriteFile(out + "expect.json", json);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "awkward_gallery: %s\n", e.what());
        return 1;
    }
    return 0;
}
