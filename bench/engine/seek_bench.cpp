// Seek cost as the interface sees it: how long a seek to 90 % of a long file keeps its caller.
// The decoding stream's seek runs in the caller (what the player's interface thread waited for
// when it seeked itself); the playback stream's returns at once and leaves the work to its own
// thread, so its second figure is the time until the stream plays from the new place.
// Usage: seek_bench FILE [REPEATS]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "engine/engine.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: seek_bench FILE [REPEATS]\n");
        return 2;
    }
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    if (!engine::engineInit(0, 44100, 0) || !engine::engineStart()) {
        std::fprintf(stderr, "no output: error %d\n", engine::errorGetCode());
        return 1;
    }
    std::vector<double> inCaller, callReturns, untilPlaying;
    for (int i = 0; i < repeats; ++i) {
        engine::Handle decode = engine::streamCreateFile(argv[1], engine::kStreamDecode);
        if (decode == 0) {
            std::fprintf(stderr, "%s: error %d\n", argv[1], engine::errorGetCode());
            return 1;
        }
        const std::uint64_t target = engine::streamGetLength(decode) / 10 * 9 / 4 * 4;
        auto t0 = Clock::now();
        engine::channelSetPosition(decode, target);
        inCaller.push_back(msSince(t0));
        engine::streamFree(decode);

        engine::Handle play = engine::streamCreateFile(argv[1], 0);
        engine::channelPlay(play);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        t0 = Clock::now();
        engine::channelSetPosition(play, target);
        callReturns.push_back(msSince(t0));
        // Playing from the new place: the position moves on from the target.
        while (engine::channelGetPosition(play) <= target && msSince(t0) < 10000)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        untilPlaying.push_back(msSince(t0));
        engine::streamFree(play);
    }
    std::printf("seek to 90%%, median of %d: in the caller (decoding stream) %.1f ms; "
                "playback stream: call returns in %.3f ms, plays from there after %.1f ms\n",
                repeats, median(inCaller), median(callReturns), median(untilPlaying));
    engine::engineFree();
    return 0;
}
