// Renders the same tune through the game's SID front end and through
// libsidplay2 alone, and prints seconds of music per second of CPU for both.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sidplay/sidplay2.h>
#include <sidplay/builders/resid.h>

#include "sound/sid_renderer.h"
#include "sound/psid_writer.h"

namespace {

constexpr int RENDER_SECONDS = 300;
constexpr int ROUNDS = 3;

// Process CPU time summed over all its threads, so time the host gives to other processes does not
// count against either renderer.
double cpuSeconds()
{
    struct timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// libsidplay2 with the reSID builder and the game's engine settings, its
// output thrown away one second at a time.
double renderReference(const std::string &tunePath)
{
    // The clock starts before the tune is loaded, so loading and engine set-up count in the
    // reference figure.
    double start = cpuSeconds();
    SidTune tune(tunePath.c_str());
    if (!tune) {
        fprintf(stderr, "reference: cannot load the tune\n");
        exit(1);
    }
    tune.selectSong(0);
    sidplay2 engine;
    ReSIDBuilder builder("ReSID");
    builder.create(engine.info().maxsids);
    builder.filter(true);
    builder.sampling(44100);
    sid2_config_t config = engine.config();
    config.frequency = 44100;
    config.precision = 16;
    config.playback = sid2_mono;
    config.sidModel = SID2_MOS6581;
    config.sidDefault = SID2_MOS6581;
    config.sidEmulation = &builder;
    if (engine.load(&tune) < 0 || engine.config(config) < 0) {
        fprintf(stderr, "reference: %s\n", engine.error());
        exit(1);
    }
    // One second of output: 44100 samples of 16 bits in mono is 44100 × 2 = 88200 bytes. Static
    // keeps the buffer off the stack.
    static uint8_t block[88200];
    for (int second = 0; second < RENDER_SECONDS; ++second)
        engine.play(block, sizeof(block));
    engine.stop();
    return cpuSeconds() - start;
}

double renderFrontEnd(const std::string &tunePath, const std::string &wavPath)
{
    // The front end is driven as a command line would drive it; the render length is built from
    // RENDER_SECONDS, so both sides play the same 300 seconds.
    std::vector<std::string> args = {"g/temp/drovek/sidplay2.exe", "-q2", "-f44100", "-os", "-o0", "-ns0",
                                     "-t" + std::to_string(RENDER_SECONDS), "-w" + wavPath, tunePath};
    // These pointers lead into the strings held by args, so args must outlive the call below.
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    double start = cpuSeconds();
    // Reset before the run so the check below counts only this render's bytes.
    sidCaptureBytes = 0;
    int result = sidConsoleMain((int)argv.size(), argv.data());
    double spent = cpuSeconds() - start;
    // A render passes with at least (300 - 1) × 88200 = 26371800 bytes, so it may fall at most one
    // second short of the full length.
    if (result != 0 || sidCaptureBytes < (RENDER_SECONDS - 1) * 88200) {
        fprintf(stderr, "front end: render failed (%d, %d bytes)\n", result, (int)sidCaptureBytes);
        exit(1);
    }
    return spent;
}

} // namespace

int main()
{
    char dir[] = "/tmp/sid-bench-XXXXXX";
    if (!mkdtemp(dir)) {
        perror("mkdtemp");
        return 1;
    }
    std::string home = dir;
    setenv("HOME", home.c_str(), 1); // default settings
    std::string tune = home + "/bench.sid";
    std::string wav = home + "/w.wav";
    if (!writers::writePsidTune(tune)) {
        fprintf(stderr, "cannot write %s\n", tune.c_str());
        return 1;
    }

    // Touch the capture buffer once so neither side pays first-use faults.
    renderFrontEnd(tune, wav);

    // 1e30 lets the first round's times replace the starting values; each side then keeps its
    // smallest CPU time over the rounds.
    double bestReference = 1e30, bestFrontEnd = 1e30;
    for (int round = 0; round < ROUNDS; ++round) {
        double r = renderReference(tune);
        double f = renderFrontEnd(tune, wav);
        if (r < bestReference)
            bestReference = r;
        if (f < bestFrontEnd)
            bestFrontEnd = f;
    }
    unlink(wav.c_str());
    unlink(tune.c_str());
    // Removed after the files, since rmdir removes only an empty directory.
    rmdir(dir);

    // Seconds of music per CPU second: 300 s rendered in 0.6 s of CPU gives 500.0.
    double referenceRate = RENDER_SECONDS / bestReference;
    double frontEndRate = RENDER_SECONDS / bestFrontEnd;
    printf("SID render, %d s of music, best of %d rounds\n", RENDER_SECONDS, ROUNDS);
    printf("  libsidplay2 alone : %8.1f s of music per CPU second (%.3f s)\n", referenceRate, bestReference);
    printf("  front end         : %8.1f s of music per CPU second (%.3f s)\n", frontEndRate, bestFrontEnd);
    // The ratio equals bestReference / bestFrontEnd: 0.60 s against 0.62 s gives 0.968.
    printf("  ratio             : %8.3f (target >= 0.95)\n", frontEndRate / referenceRate);
    return 0;
}
