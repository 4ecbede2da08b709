// Writes photo-like JPEG pictures for the browser tests.
//
// usage: write_jpegs DIR PREFIX FIRST COUNT [WIDTHxHEIGHT]
// makes DIR/PREFIX<n>.jpg for n = FIRST .. FIRST+COUNT-1, n with four digits;
// every fifth picture is upright (the size turned), so rows mix shapes.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/pictures.h"

int main(int argc, char** argv) {
    if (argc < 5 || argc > 6) {
        std::fprintf(stderr, "usage: write_jpegs DIR PREFIX FIRST COUNT [WIDTHxHEIGHT]\n");
        return 2;
    }
    std::string dir = argv[1];
    if (dir.back() != '/') dir += '/';
    const int first = std::atoi(argv[3]);
    const int count = std::atoi(argv[4]);
    int width = 640, height = 480;
    if (argc == 6 && std::sscanf(argv[5], "%dx%d", &width, &height) != 2) {
        std::fprintf(stderr, "write_jpegs: size is WIDTHxHEIGHT\n");
        return 2;
    }
    for (int n = first; n < first + count; ++n) {
        char number[16];
        std::snprintf(number, sizeof number, "%04d", n);
        const bool upright = n % 5 == 0;
        vellumar::test::WriteJpeg(dir + argv[2] + number + ".jpg", upright ? height : width,
                                  upright ? width : height);
    }
    return 0;
}
