/*
 * Renders a SoundRecipe into 16-bit samples. Each layer is summed into a double mix buffer with
 * its own pitch sweep and envelope, an optional echo is added in place, and the peak is scaled to
 * the recipe's gain of full scale. waveFile packs the samples as little-endian bytes for
 * writers::canonicalWave.
 */
#include "data/gen/synth.h"

#include <algorithm>
#include <cmath>

#include "sound/wave_writer.h"

namespace datagen {

namespace {

constexpr double TWO_PI = 6.28318530717958647692;

double waveAt(Wave wave, double phase, double duty, uint32_t &noise)
{
    double p = phase - std::floor(phase);
    switch (wave) {
    case Wave::SINE: return std::sin(TWO_PI * p);
    case Wave::SQUARE: return p < duty ? 1.0 : -1.0;
    case Wave::SAW: return 2.0 * p - 1.0;
    case Wave::TRIANGLE: return p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p;
    case Wave::NOISE:
        noise = noise * 1664525u + 1013904223u;
        // The state wraps modulo 2^32, and its top 24 bits over 2^23 give a value in [-1, 1). All
        // layers share one state, so the noise depends on the seed and on layer order.
        return (double)(noise >> 8) / 8388608.0 - 1.0;
    }
    return 0.0;
}

} // namespace

std::vector<int16_t> synthesise(const SoundRecipe &recipe)
{
    // There is always at least one sample. For example, 0.25 s at 22050 Hz rounds 5512.5 up to
    // 5513.
    size_t count = (size_t)std::max(1.0, std::round(recipe.length * recipe.rate));
    std::vector<double> mix(count, 0.0);
    uint32_t noise = recipe.seed;
    for (const SoundLayer &layer : recipe.layers) {
        size_t first = (size_t)std::max(0.0, std::round(layer.at * recipe.rate));
        double seconds = layer.length >= 0 ? layer.length : recipe.length - layer.at;
        size_t n = (size_t)std::max(0.0, std::round(seconds * recipe.rate));
        double to = layer.to > 0 ? layer.to : layer.from;
        double phase = 0.0;
        for (size_t i = 0; i < n && first + i < count; ++i) {
            double t = (double)i / recipe.rate, f = n > 1 ? (double)i / (double)(n - 1) : 0.0;
            // The exponential curve needs both ends above zero; otherwise the sweep is linear.
            // From 440 to 880 Hz at f = 0.5 it gives about 622 Hz, against 660 for the linear one.
            double hz = layer.exponential && layer.from > 0 && to > 0 ? layer.from * std::pow(to / layer.from, f)
                                                                        : layer.from + (to - layer.from) * f;
            double envelope = 1.0;
            if (layer.attack > 0 && t < layer.attack)
                envelope = t / layer.attack;
            double left = seconds - t;
            if (layer.release > 0 && left < layer.release)
                envelope = std::min(envelope, std::max(0.0, left / layer.release));
            mix[first + i] += layer.gain * envelope * waveAt(layer.wave, phase, layer.duty, noise);
            // Phase counts cycles and only accumulates, so a sweeping frequency never makes the
            // waveform jump.
            phase += hz / recipe.rate;
        }
    }
    if (recipe.echoDelay > 0 && recipe.echoGain > 0) {
        size_t d = (size_t)std::round(recipe.echoDelay * recipe.rate);
        // Runs forward in place, so mix[i - d] already holds its own echo, and each echo repeats,
        // scaled again by echoGain.
        for (size_t i = d; d > 0 && i < count; ++i)
            mix[i] += recipe.echoGain * mix[i - d];
    }
    double peak = 0.0;
    for (double v : mix)
        peak = std::max(peak, std::fabs(v));
    // A silent mix gets a scale of 0 rather than a division by zero.
    double scale = peak > 0 ? recipe.gain * 32767.0 / peak : 0.0;
    std::vector<int16_t> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = (int16_t)std::lround(std::clamp(mix[i] * scale, -32767.0, 32767.0));
    return out;
}

std::vector<uint8_t> waveFile(const std::vector<int16_t> &samples, uint32_t rate)
{
    std::string data;
    data.reserve(samples.size() * 2);
    for (int16_t s : samples) {
        data.push_back((char)(uint8_t)s);
        data.push_back((char)(uint8_t)((uint16_t)s >> 8));
    }
    std::string file = writers::canonicalWave(rate, 2, 16, data);
    return std::vector<uint8_t>(file.begin(), file.end());
}

} // namespace datagen
