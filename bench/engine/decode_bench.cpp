// Decodes each file given to 16-bit PCM through the engine and throws the PCM away,
// as `ffmpeg -i FILE -f s16le -y /dev/null` does, for a like-for-like timing.
#include <cstdio>
#include <vector>

#include "engine/engine.h"

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: decode_bench FILE...\n");
        return 2;
    }
    engine::engineInit(0, 44100, 0);
    std::vector<char> block(19200);
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        engine::Handle h = engine::streamCreateFile(argv[i], engine::kStreamDecode);
        if (!h) {
            std::fprintf(stderr, "%s: error %d\n", argv[i], engine::errorGetCode());
            status = 1;
            continue;
        }
        while (engine::channelGetData(h, block.data(), block.size()) > 0) {
        }
        engine::streamFree(h);
    }
    engine::engineFree();
    return status;
}
