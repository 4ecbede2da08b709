// Videos (MP4, MOV, M4V, 3GP; WebM, MKV; AVI) read with FFmpeg's libraries:
// the poster frame, decoded into a PictureSink, and what a page says of the
// video (its duration, its displayed size, whether a browser plays it).
//
// Only the file itself is read, through a reader of this program's own: no
// URL, protocol or other file is ever opened, so a playlist (HLS, concat) or
// a reference inside a container cannot reach the network or another file.
// The container is told from the file's bytes and its demuxer is the only
// one FFmpeg may use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "imaging/picture_format.h"
#include "imaging/picture_sink.h"

namespace vellumar {

// What is known of a video once its poster is decoded.
struct VideoFacts {
    int64_t durationMs = -1;  // -1: the container does not say
    int32_t width = 0;        // the picture as displayed (turned by the display matrix)
    int32_t height = 0;
    // H.264 video (with AAC audio or none) in an MP4 file (not QuickTime), or VP8, VP9 or
    // AV1 video (with Opus or Vorbis audio or none) in a WebM file: what
    // browsers play in a <video> element.
    bool browserPlayable = false;
};

// The bounds of one video's decode.
struct VideoLimits {
    uint64_t maxPixels = kDefaultMaxPixels;  // the frame's width * height, checked before decoding
    int64_t timeLimitMs = 20000;             // the whole decode, opening included
};

// Decodes the poster frame of the video whose bytes begin like container (a
// video format of SniffPictureFormat): the first key frame at or after a tenth
// of the duration, else the first frame, converted to RGB and handed to sink
// with the orientation the stream's display matrix asks for. False when the
// file cannot be read, holds no video stream FFmpeg decodes, its frames are
// larger than the limit, the time runs out, or the sink refused. facts, when
// given, is filled on success; failure, when given, says why there is none:
// ReadError (with the errno value in *readError) when the file cannot be
// opened or read, TooLarge for frames over the pixel limit or a decode over
// its time, BadBytes for the rest.
bool DecodeVideoPoster(const std::string& path, PictureFormat container, PictureSink& sink,
                       const VideoLimits& limits = {}, VideoFacts* facts = nullptr,
                       DecodeFailure* failure = nullptr, int* readError = nullptr);

// The same for a video held in memory.
bool DecodeVideoPoster(const uint8_t* data, size_t size, PictureFormat container, PictureSink& sink,
                       const VideoLimits& limits = {}, VideoFacts* facts = nullptr,
                       DecodeFailure* failure = nullptr);

}  // namespace vellumar
