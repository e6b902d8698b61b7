// WAVE samples through the file layer and libsndfile's virtual I/O, as the
// sample bank loads them, on the silent sound device.
#include <mikmod.h>

#include <cstdlib>

#include "fs/filesystem.h"
#include "fuzz/harness.h"
#include "port/sound_device.h"
#include "sound/sound_layer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool started = [] {
        fuzz::startFileSystem();
        soundSelectBackend(SOUND_BACKEND_FAKE);
        if (initSoundSystem(44100, 0, 1, 0, 0, 64, 16) != 1)
            std::abort();
        return true;
    }();
    (void)started;
    std::string path = fuzz::writeInput("in.wav", data, size);
    ZnFile *file = znFileOpen(path.c_str());
    if (file == nullptr)
        return 0;
    SAMPLE *sample = loadWaveSampleHandle(&file);
    if (file != nullptr)
        znFileClose(file);
    if (sample != nullptr)
        Sample_Free(sample);
    return 0;
}
