// A small synthesiser for the game's sounds: layers of tones and noise
// with a pitch sweep and a linear envelope, summed, with an optional echo,
// as 16-bit mono PCM.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace datagen {

enum class Wave { SINE, SQUARE, SAW, TRIANGLE, NOISE };

struct SoundLayer {
    Wave wave = Wave::SINE;
    double from = 440.0, to = -1.0; // Hz; to < 0: no sweep
    bool exponential = true;        // the sweep's curve
    double at = 0.0, length = -1.0; // seconds; length < 0: to the sound's end
    double attack = 0.0, release = 0.0;
    double gain = 1.0;
    double duty = 0.5;              // square waves
};

struct SoundRecipe {
    uint32_t rate = 22050;
    double length = 0.25; // seconds
    double gain = 0.8;
    double echoDelay = 0.0, echoGain = 0.0;
    uint32_t seed = 1;    // the noise generator's start
    std::vector<SoundLayer> layers;
};

// The sound's samples; the peak is scaled to the recipe's gain of full scale.
std::vector<int16_t> synthesise(const SoundRecipe &recipe);
// The samples as a canonical 16-bit mono WAVE file.
std::vector<uint8_t> waveFile(const std::vector<int16_t> &samples, uint32_t rate);

} // namespace datagen
