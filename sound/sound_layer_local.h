// The sound layer's state, shared by its source files.
#pragma once

#include "sound/sound_layer.h"

struct SoundLayerState {
    int started;
    int musicVoices;
    int effectVoices;
    int fromMemory; // the memory path of the sample loader
    void *window;
    SAMPLE *voiceSamples[SOUND_VOICE_TABLE];
    int voicePool;                            // rotation over the effect voices
    uint32_t mixCount;                        // software mixes so far
    uint32_t startMix[SOUND_VOICE_TABLE];     // mixCount when the voice was started
};

extern SoundLayerState soundLayerState;
