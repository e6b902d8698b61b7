// SID tunes rendered by the built-in renderer with the sample bank's command
// line, cut to one second at a low rate so each input stays quick; whatever
// is not a PSID or RSID file that fits is refused before the tune loader.
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "fuzz/harness.h"
#include "sound/sid_renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::string output = [] {
        // No settings file: the renderer's defaults.
        std::string home = fuzz::scratchFolder() + "home";
        mkdir(home.c_str(), 0755);
        setenv("HOME", home.c_str(), 1);
        return "-w" + fuzz::scratchFolder() + "w.wav";
    }();
    std::string tune = fuzz::writeInput("in.sid", data, size);
    char program[] = "sidplay2";
    char quiet[] = "-q";
    char rate[] = "-f8000";
    char single[] = "-os";
    char model[] = "-ns0";
    char seconds[] = "-t1";
    char *argv[] = {program, quiet, rate, single, model, seconds, output.data(), tune.data(), nullptr};
    sidConsoleMain(8, argv);
    return 0;
}
