// The settings file and the INI reader under it, on arbitrary bytes.

#include <cstddef>
#include <cstdint>

#include "core/host.h"
#include "fuzz/fuzz_input.h"
#include "settings/converter_settings.h"
#include "settings/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto path = fuzzinput::asFile("settings.ini", data, size);
    ConverterSettings settings;
    RecordingHost host;
    // All three readers take the same scratch file, so one input reaches the settings loader, the
    // equalizer loader and the profile in turn.
    loadSettings(settings, path, "/out", host);
    loadEqualizerSettings(settings, path);
    Profile profile(path);
    // The volatile keeps both reads from being dropped as unused.
    volatile int n = profile.readInteger("wma", "rate", 0) +
                     static_cast<int>(profile.readString("misc", "plsname", "").size());
    (void)n;
    return 0;
}
