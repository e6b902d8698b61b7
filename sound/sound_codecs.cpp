// Mu-law conversion and the IMA ADPCM codec.
#include "sound/sound_codecs.h"

namespace {

// Step sizes indexed by stepIndex, which every path clamps to 0..88 so lookups stay inside these
// 89 entries.
const int16_t adpcmSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767,
};

// Change to stepIndex for each 4-bit code; the sign bit (8) does not matter, so codes 4 and 12
// both add 2.
const int8_t adpcmIndexSteps[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// predictor and stepIndex are shared by the encoder and the decoder; the encoder updates them
// through the decoder so its state follows what a decoder will rebuild.
struct CodecState {
    int predictor;
    int stepIndex;
    bool mulawReady;
    uint8_t mulaw[16384];
};

CodecState codecState;

// Worked case: 0 plus BIAS is 132 (0x84); no bit from 0x4000 down to 0x100 is set, so the exponent
// falls to 0, the mantissa (132 >> 3) & 0x0F is 0, and the inverted result is 0xFF.
uint8_t linearToMulaw(int sample)
{
    constexpr int BIAS = 0x84;
    constexpr int CLIP = 32635;
    int sign = sample < 0 ? 0x80 : 0;
    if (sample < 0)
        sample = -sample;
    if (sample > CLIP)
        sample = CLIP;
    sample += BIAS;
    int exponent = 7;
    for (int mask = 0x4000; (sample & mask) == 0 && exponent > 0; mask >>= 1)
        --exponent;
    int mantissa = (sample >> (exponent + 3)) & 0x0F;
    return static_cast<uint8_t>(~(sign | exponent << 4 | mantissa));
}

// The table maps the 16-bit sample (taken as unsigned) divided by 4.
void buildMulawTable()
{
    // Entry i holds the encoding of the 16-bit pattern i << 2 read as signed, so index 8194 stands
    // for 0x8008, which is -32760.
    for (int i = 0; i < 16384; ++i)
        codecState.mulaw[i] = linearToMulaw(static_cast<int16_t>(static_cast<uint16_t>(i << 2)));
    codecState.mulawReady = true;
}

// Even indices take a byte's low nibble and odd ones its high nibble, the same order in which
// adpcmEncodeRun packs them.
int nibbleAt(const uint8_t *data, int index)
{
    uint8_t byte = data[index >> 1];
    return (index & 1) ? byte >> 4 : byte & 0x0F;
}

} // namespace

void convertPcm8ToMulaw(uint8_t *data, int count)
{
    if (data == nullptr)
        return;
    if (!codecState.mulawReady)
        buildMulawTable();
    // XOR with 0x80 turns unsigned 8-bit samples into signed patterns before widening: 0x80
    // (mid-scale) maps to index 2, and the largest index, from 0x7F, is 16322.
    for (int i = 0; i < count; ++i)
        data[i] = codecState.mulaw[(((data[i] ^ 0x80) << 8) + 8) >> 2];
}

void adpcmReset()
{
    codecState.predictor = 0;
    codecState.stepIndex = 0;
}

void adpcmGetState(AdpcmSeekEntry *out)
{
    if (out == nullptr)
        return;
    out->stepIndex = static_cast<int16_t>(codecState.stepIndex);
    out->predictor = static_cast<int16_t>(codecState.predictor);
}

// Example: stepIndex 0 (step 7) with code 5 adds 0 + 7 + 1 = 8 to the predictor and raises
// stepIndex by 4.
int adpcmDecodeSample(int code)
{
    int step = adpcmSteps[codecState.stepIndex];
    int difference = step >> 3;
    if (code & 4)
        difference += step;
    if (code & 2)
        difference += step >> 1;
    if (code & 1)
        difference += step >> 2;
    int predictor = codecState.predictor + ((code & 8) ? -difference : difference);
    // Clamping keeps the predictor in 16-bit range, so the casts to int16_t made by callers never
    // wrap.
    predictor = predictor > 32767 ? 32767 : predictor < -32768 ? -32768 : predictor;
    codecState.predictor = predictor;
    int index = codecState.stepIndex + adpcmIndexSteps[code & 0x0F];
    codecState.stepIndex = index < 0 ? 0 : index > 88 ? 88 : index;
    return predictor;
}

// Example: predictor 0, step 7 and sample 20 give 20 > 7 (set 4, leaving 13), 13 > 3 (set 2,
// leaving 10) and 10 > 1 (set 1), so the code is 7.
int adpcmEncodeSample(int sample)
{
    int step = adpcmSteps[codecState.stepIndex];
    int difference = sample - codecState.predictor;
    int code = 0;
    if (difference < 0) {
        code = 8;
        difference = -difference;
    }
    // A magnitude bit is set only when the difference exceeds the step.
    if (difference > step) {
        code |= 4;
        difference -= step;
    }
    step >>= 1;
    if (difference > step) {
        code |= 2;
        difference -= step;
    }
    step >>= 1;
    if (difference > step)
        code |= 1;
    // Decoding its own code moves the shared state as a decoder would; the example code 7 leaves
    // the predictor at 11, not 20.
    adpcmDecodeSample(code);
    return code;
}

// Decoding starts at the first sample of the block that holds first, and the samples before first
// are decoded only to advance the state. With a seek table, that block's saved state is restored
// first; without one, whatever state the codec holds is used.
void adpcmDecodeRange(const uint8_t *data, int totalSamples, int first, int count, int16_t *out,
                      const AdpcmSeekEntry *seekTable)
{
    if (data == nullptr || out == nullptr || first < 0 || count <= 0 || first >= totalSamples)
        return;
    if (count > totalSamples - first)
        count = totalSamples - first;
    int block = first / ADPCM_BLOCK_SAMPLES;
    if (seekTable != nullptr) {
        int index = seekTable[block].stepIndex;
        codecState.stepIndex = index < 0 ? 0 : index > 88 ? 88 : index;
        codecState.predictor = seekTable[block].predictor;
    }
    for (int i = block * ADPCM_BLOCK_SAMPLES; i < first + count; ++i) {
        int sample = adpcmDecodeSample(nibbleAt(data, i));
        if (i >= first)
            out[i - first] = static_cast<int16_t>(sample);
    }
}

// Does not reset the state first. The state is recorded before each block's first sample, which is
// the entry adpcmDecodeRange restores for that block.
void adpcmDecodeWithSeekTable(const uint8_t *data, int totalSamples, int16_t *out, AdpcmSeekEntry *seekTable)
{
    if (data == nullptr || out == nullptr)
        return;
    for (int i = 0; i < totalSamples; ++i) {
        if (seekTable != nullptr && i % ADPCM_BLOCK_SAMPLES == 0)
            adpcmGetState(&seekTable[i / ADPCM_BLOCK_SAMPLES]);
        out[i] = static_cast<int16_t>(adpcmDecodeSample(nibbleAt(data, i)));
    }
}

// The state from before encoding is saved into seekEntry (skipped when null). Even samples
// overwrite their byte and odd samples OR into its high nibble, so an odd count leaves the last
// high nibble zero.
void adpcmEncodeRun(const int16_t *samples, int count, uint8_t *out, AdpcmSeekEntry *seekEntry)
{
    if (samples == nullptr || out == nullptr)
        return;
    adpcmGetState(seekEntry);
    for (int i = 0; i < count; ++i) {
        int code = adpcmEncodeSample(samples[i]);
        if (i & 1)
            out[i >> 1] = static_cast<uint8_t>(out[i >> 1] | code << 4);
        else
            out[i >> 1] = static_cast<uint8_t>(code);
    }
}
