/*
 * Reads a file's embedded cover picture through FFmpeg. The file is opened, and its streams are
 * scanned for one marked as an attached picture with a non-empty packet. The first such packet's
 * bytes are copied out, together with a file extension chosen from the picture's codec, before the
 * context is closed.
 */
#include "engine/cover_picture.h"

#include "engine/errors.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace engine {

namespace {

const char* extensionOf(AVCodecID codec) {
    switch (codec) {
        case AV_CODEC_ID_PNG:
            return ".png";
        case AV_CODEC_ID_BMP:
            return ".bmp";
        case AV_CODEC_ID_GIF:
            return ".gif";
        case AV_CODEC_ID_WEBP:
            return ".webp";
        default:
            // Any codec not listed, JPEG included, gets ".jpg".
            return ".jpg";
    }
}

}  // namespace

bool readCoverPicture(const std::filesystem::path& path, CoverPicture& picture) {
    detail::quietLibraryLog();  // failures are told by the result, not on the terminal
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.string().c_str(), nullptr, nullptr) < 0) return false;
    bool found = false;
    // The `!found` condition stops the scan at the first picture.
    for (unsigned i = 0; i < format->nb_streams && !found; ++i) {
        const AVStream* st = format->streams[i];
        if (!(st->disposition & AV_DISPOSITION_ATTACHED_PIC) || st->attached_pic.size <= 0)
            continue;
        // The bytes are copied because the packet belongs to the format context, which is closed
        // below.
        picture.bytes.assign(st->attached_pic.data, st->attached_pic.data + st->attached_pic.size);
        picture.extension = extensionOf(st->codecpar->codec_id);
        found = true;
    }
    avformat_close_input(&format);
    return found;
}

}  // namespace engine
