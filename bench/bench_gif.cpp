// LoadGif against giflib's DGifSlurp on the same bytes: photo-like dithered
// GIFs of 1600 x 1200 and 4000 x 3000 written by the tests' encoder, decoded
// from memory and from a file, in alternating turns. Prints the medians and
// the ratio Vellumar / giflib (below 1: Vellumar is faster).
#include <gif_lib.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "imaging/gif_decoder.h"
#include "tests/support/gif_encoder.h"
#include "tests/support/giflib_oracle.h"
#include "tests/support/temp_dir.h"

namespace {

// An odd count gives Median one true middle: with nine rounds it picks v[4], with four times on
// either side.
constexpr int kRounds = 9;
using Clock = std::chrono::steady_clock;

// Both decoders must deliver the whole picture for the timing to mean anything.
size_t SlurpChecksum(GifFileType* gif) {
    size_t sum = 0;
    int error = 0;
    // A null handle or a failed decode leaves the sum at 0, which Compare takes as a failure.
    if (gif && DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) {
        const SavedImage& im = gif->SavedImages[gif->ImageCount - 1];
        const size_t n = static_cast<size_t>(im.ImageDesc.Width) * im.ImageDesc.Height;
        // Sampling every 4099th index keeps the check cheap beside the decode: 1600 x 1200 is
        // 1,920,000 indices, of which 469 are read. Adding n ties the sum to the picture's size
        // and keeps it above 0 even when all samples are 0.
        for (size_t i = 0; i < n; i += 4099) sum += im.RasterBits[i];
        sum += n;
    }
    // Closing frees the raster, so it has to follow the sampling. It also counts towards giflib's
    // time.
    if (gif) DGifCloseFile(gif, &error);
    return sum;
}

size_t PictureChecksum(const std::optional<vellumar::GifPicture>& p) {
    if (!p) return 0;
    size_t sum = 0;
    // The stride and the added size must match SlurpChecksum, or equal pictures would give
    // different sums.
    for (size_t i = 0; i < p->Indices.size(); i += 4099) sum += p->Indices[i];
    return sum + p->Indices.size();
}

template <typename F>
double Seconds(F&& f, size_t& checksum) {
    const auto t0 = Clock::now();
    // The checksum leaves by reference because the return value is the time. Computing it falls
    // inside the timed span for both decoders alike.
    checksum = f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Takes a copy, so sorting leaves the caller's order alone. v must not be empty.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Compare(const char* label, const std::vector<uint8_t>& bytes, const std::string& path) {
    // One decoder serves all rounds and both inputs, while giflib opens a new handle in each call.
    vellumar::GifDecoder decoder;
    struct Pair {
        const char* input;
        std::function<size_t()> ours, theirs;
    };
    const Pair pairs[] = {
        {"memory", [&] { return PictureChecksum(decoder.LoadGif(bytes.data(), bytes.size())); },
         [&] {
             // The input is made anew in each call and outlives the handle, which SlurpChecksum
             // closes before it returns.
             vellumar::test::GifMemoryInput in{&bytes, 0};
             int error = 0;
             return SlurpChecksum(vellumar::test::OpenGifInMemory(in, &error));
         }},
        {"file", [&] { return PictureChecksum(decoder.LoadGif(path)); },
         [&] {
             int error = 0;
             return SlurpChecksum(DGifOpenFileName(path.c_str(), &error));
         }},
    };
    for (const Pair& p : pairs) {
        std::vector<double> ours, theirs;
        size_t a = 0, b = 0;
        for (int r = 0; r < kRounds; ++r) {
            ours.push_back(Seconds(p.ours, a));
            theirs.push_back(Seconds(p.theirs, b));
            // Equal sums of 0 mean that both decoders failed, so a zero is refused as well as a
            // difference.
            if (a != b || a == 0) {
                std::fprintf(stderr, "%s %s: the decoders disagree (%zu, %zu)\n", label, p.input, a, b);
                std::exit(1);
            }
        }
        const double o = Median(ours), t = Median(theirs);
        std::printf("%-10s %-6s %8zu KB  LoadGif %8.2f ms  DGifSlurp %8.2f ms  ratio %.3f\n", label, p.input,
                    bytes.size() / 1024, o * 1e3, t * 1e3, o / t);
    }
}

}  // namespace

int main() {
    vellumar::test::TempDir dir;
    for (auto [w, h] : {std::pair{1600, 1200}, std::pair{4000, 3000}}) {
        vellumar::test::GifFile file;
        file.globalTable = vellumar::test::RampTable(256);
        vellumar::test::GifFrame frame;
        frame.width = w;
        frame.height = h;
        frame.indices = vellumar::test::PhotoLikeIndices(w, h, 256, 11);
        file.frames.push_back(std::move(frame));
        const std::vector<uint8_t> bytes = vellumar::test::EncodeGif(file);
        const std::string path = dir / (std::to_string(w) + ".gif");
        vellumar::test::WriteFile(path, bytes);
        const std::string label = std::to_string(w) + "x" + std::to_string(h);
        Compare(label.c_str(), bytes, path);
    }
    return 0;
}
