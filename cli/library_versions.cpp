/*
 * Builds a text naming the versions of the linked audio and tag libraries, one line each: FFmpeg
 * with its four component libraries, LAME, libvorbis and TagLib.
 */
#include "cli/library_versions.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
}
#include <lame/lame.h>
#include <taglib/taglib.h>
#include <vorbis/codec.h>

namespace {

// Unpacks major << 16 | minor << 8 | micro, e.g. 0x3A0B64 gives "58.11.100".
std::string versionText(unsigned v) {
    return std::to_string(v >> 16) + "." + std::to_string((v >> 8) & 0xff) + "." +
           std::to_string(v & 0xff);
}

}  // namespace

std::string libraryVersions() {
    std::string text;
    text += "FFmpeg " + std::string(av_version_info()) + " (libavformat " +
            versionText(avformat_version()) + ", libavcodec " + versionText(avcodec_version()) +
            ", libswresample " + versionText(swresample_version()) + ", libavutil " +
            versionText(avutil_version()) + ")\n";
    text += "LAME " + std::string(get_lame_version()) + "\n";
    text += "libvorbis " + std::string(vorbis_version_string()) + "\n";
    // Unlike the calls above, these macros give the version of the headers built against.
    text += "TagLib " + std::to_string(TAGLIB_MAJOR_VERSION) + "." +
            std::to_string(TAGLIB_MINOR_VERSION) + "." + std::to_string(TAGLIB_PATCH_VERSION) +
            "\n";
    return text;
}
