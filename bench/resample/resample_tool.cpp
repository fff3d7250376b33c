// Runs raw 16-bit stereo PCM from stdin through the conversion's audio path to stdout, as the
// writers do (blocks of 19200 bytes, the tail flushed), so that it can be set against other
// resamplers on the same input.
//
// usage: resample_tool FROM_HZ TO_HZ quality|fast

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "convert/audio_pipeline.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: resample_tool FROM_HZ TO_HZ quality|fast\n");
        return 2;
    }
    AudioSpec in;
    in.rate = static_cast<std::uint32_t>(std::atoi(argv[1]));
    in.channels = 2;
    AudioSpec out = in;
    out.rate = static_cast<std::uint32_t>(std::atoi(argv[2]));
    PipelineOptions options;
    options.mode = resampleModeFrom(argv[3]);
    AudioPipeline pipeline(in, out, options);
    std::vector<std::uint8_t> block(19200);
    std::size_t n;
    while ((n = std::fread(block.data(), 1, block.size(), stdin)) > 0) {
        n -= n % 4;
        auto [bytes, count] = pipeline.process(block.data(), n);
        std::fwrite(bytes, 1, count, stdout);
    }
    auto [bytes, count] = pipeline.flush();
    if (count) std::fwrite(bytes, 1, count, stdout);
    return 0;
}
