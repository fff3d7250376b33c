// Playback cost and start latency: plays a file through the engine with the equalizer's ten bands
// on and the spectrum read every 33 ms, as the player window does, and reports the CPU time of
// the whole process as a share of one core; then starts the stream again and again and reports
// how long it takes from startPlayback until the device has taken the first frames.
// Usage: playback_bench FILE [SECONDS]

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "core/host.h"
#include "engine/engine.h"
#include "player/playback.h"

namespace {

using Clock = std::chrono::steady_clock;

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: playback_bench FILE [SECONDS]\n");
        return 2;
    }
    double playSeconds = argc > 2 ? std::atof(argv[2]) : 60;
    // Device 0: SDL's dummy driver, which takes the sound in real time like a sound card.
    if (!engine::engineInit(0, 44100, 0) || !engine::engineStart()) {
        std::fprintf(stderr, "no output: error %d\n", engine::errorGetCode());
        return 1;
    }
    RecordingHost host;
    {
        Playback playback(host);
        playback.setVolume(100);
        playback.eqSwitch(true);
        playback.eqSetGains({6, -4, 3, -2, 5, -6, 4, -3, 2, 6});
        if (!playback.openForPlay(argv[1], "bench")) {
            std::fprintf(stderr, "%s: error %d\n", argv[1], engine::errorGetCode());
            return 1;
        }

        // Cost: the whole process while it plays, the spectrum read as the display timer does.
        playback.stopAndRewind();
        double cpu0 = cpuSeconds();
        auto wall0 = Clock::now();
        playback.startPlayback();
        std::array<float, engine::kFftBins> bins{};
        long reads = 0;
        auto tick = wall0;
        while (since(wall0) < playSeconds && playback.isPlaying()) {
            tick += std::chrono::milliseconds(33);
            std::this_thread::sleep_until(tick);
            if (playback.spectrum(bins)) ++reads;
        }
        double wall = since(wall0);
        double cpu = cpuSeconds() - cpu0;
        std::printf("played %.1f s (position %.1f s), %ld spectrum reads\n", wall,
                    playback.positionMs() / 1000.0, reads);
        std::printf("cpu %.3f s = %.2f %% of one core\n", cpu, 100 * cpu / wall);

        // Start latency: from startPlayback until the position moves, i.e. the device has taken
        // the first frames; each time after opening and rewinding, as the play command does.
        std::vector<double> latencies;
        for (int i = 0; i < 30; ++i) {
            playback.openForPlay(argv[1], "bench");
            playback.stopAndRewind();
            auto t0 = Clock::now();
            playback.startPlayback();
            while (engine::channelGetPosition(playback.stream()) == 0 && since(t0) < 1)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            latencies.push_back(since(t0) * 1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(40 + 7 * (i % 5)));
        }
        std::sort(latencies.begin(), latencies.end());
        std::printf("start latency over %zu starts: median %.1f ms, 90th %.1f ms, max %.1f ms\n",
                    latencies.size(), latencies[latencies.size() / 2],
                    latencies[latencies.size() * 9 / 10], latencies.back());
    }
    engine::engineFree();
    return 0;
}
