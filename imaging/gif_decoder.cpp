#include "imaging/gif_decoder.h"

namespace vellumar {

struct GifDecoder::State {};

GifDecoder::GifDecoder() : state_(std::make_unique<State>()) {}
GifDecoder::~GifDecoder() = default;

std::optional<GifPicture> GifDecoder::LoadGif(const std::string&) { return std::nullopt; }
std::optional<GifPicture> GifDecoder::LoadGif(const uint8_t*, size_t) { return std::nullopt; }

}  // namespace vellumar
