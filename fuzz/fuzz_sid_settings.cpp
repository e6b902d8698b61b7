// The SID renderer's settings file "sidplay2.ini" in $HOME: checked, then
// read through libsidutils' INI reader (with the filter definitions it
// names), as each level's music rendering reads it.
#include <cstdlib>

#include "fuzz/harness.h"
#include "sound/sid_console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool started = [] {
        setenv("HOME", fuzz::scratchFolder().c_str(), 1);
        return true;
    }();
    (void)started;
    fuzz::writeInput("sidplay2.ini", data, size);
    static SidIniSettings settings;
    resetIniSettings(&settings);
    loadIniSettings(&settings);
    return 0;
}
