// Baseline JPEG decoder (sequential DCT, Huffman coding, three components
// Y, Cb, Cr, 8-bit samples) parsing from memory into 24-bit red, green, blue.
#pragma once

#include <cstdint>

struct JpegHuffman {
    uint16_t fast[512];      // symbol of the code in the next 9 bits, 0xFFFF when longer
    uint8_t fastLength[512]; // its length
    int32_t maxCode[18];     // largest code of each length (-1 none), for lengths 10..16
    int32_t valueOffset[17]; // symbol index of the first code of each length, minus that code
    uint8_t lengthOf[256];   // code length of each symbol (0 none)
    uint8_t symbols[256];
    bool defined;
};

struct JpegComponent {
    int h, v;       // sampling factors
    int quant;      // quantisation table index 0..2
    int dcTable;    // 0..3
    int acTable;    // 0..3
    int predictor;  // DC predictor
};

struct JpegContext {
    uint8_t *output;
    int32_t width;
    int32_t height;
    int32_t componentCount;
    bool frameSeen;
    bool tablesSeen;
    const uint8_t *start;
    const uint8_t *end;
    const uint8_t *pos;
    uint64_t bits;  // bit reservoir, most significant bit first
    int bitCount;
    bool markerHit; // the entropy data reached a marker; nothing more is read
    JpegComponent components[3];
    float quant[3][64]; // natural order, premultiplied by the AAN scale factors
    bool quantDefined[3];
    JpegHuffman dc[4];
    JpegHuffman ac[4];
    int32_t restartInterval;
    int32_t restartsLeft;
    int nextRestart;
};

// 0 when the data up to the scan header parses, else -1.
int jpegParseHeader(JpegContext *context, const uint8_t *data, int64_t length);
void jpegGetSize(const JpegContext *context, int32_t *width, int32_t *height);
// Decodes the scan into output: format 4 gives width x height pixels of blue,
// green, red, 255; any other format red, green, blue. 0 on success, -1 on
// bad data and -5 when the entropy-coded data runs out.
int jpegDecode(JpegContext *context, int32_t format, uint8_t *output);
