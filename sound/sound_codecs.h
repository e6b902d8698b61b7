// Sample codecs of the sound layer, kept for tools: 8-bit PCM to G.711
// mu-law, and an IMA ADPCM codec with one shared predictor state.
#pragma once

#include <cstdint>

// Converts 8-bit unsigned PCM to mu-law bytes in place.
void convertPcm8ToMulaw(uint8_t *data, int count);

// IMA ADPCM state at the start of a block, for seeking.
struct AdpcmSeekEntry {
    int16_t stepIndex;
    int16_t predictor;
};

constexpr int ADPCM_BLOCK_SAMPLES = 64; // in 32 bytes, low nibble first

void adpcmReset();
void adpcmGetState(AdpcmSeekEntry *out);
// One 16-bit sample to a 4-bit code (the state follows the decoder).
int adpcmEncodeSample(int sample);
// One 4-bit code to a 16-bit sample.
int adpcmDecodeSample(int code);
// Decodes count samples from sample first of the packed data of
// totalSamples; decoding starts at the block holding first (its state
// from seekTable when given) and skips the samples before first.
void adpcmDecodeRange(const uint8_t *data, int totalSamples, int first, int count, int16_t *out,
                      const AdpcmSeekEntry *seekTable);
// Decodes every sample from the start, storing each block's state.
void adpcmDecodeWithSeekTable(const uint8_t *data, int totalSamples, int16_t *out, AdpcmSeekEntry *seekTable);
// Encodes count samples into packed codes (an odd count leaves the last
// high nibble 0); the state at the start goes to seekEntry when given.
void adpcmEncodeRun(const int16_t *samples, int count, uint8_t *out, AdpcmSeekEntry *seekEntry);
