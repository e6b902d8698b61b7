// Fixture writers for the picture formats the game reads (BMP, TGA, PCX,
// DDS, KTX, XPR), built from the format tables. Each returns the whole file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;

struct Rgb {
    uint8_t r, g, b;
};

void putLe16(Bytes &out, uint32_t v);
void putLe32(Bytes &out, uint32_t v);

// BMP with the 40-byte header. pixels: top row first; one index per pixel
// for 4 and 8 bits, red, green, blue for 24 bits. compression 0 writes rows
// bottom-up with padding; 1 (8 bits) and 2 (4 bits) write run-length data
// (runs of equal values, literals otherwise, an end of line per row, an end
// of picture last). rawPixelData, when set, replaces the encoded data.
struct BmpSpec {
    int32_t width = 0;
    int32_t height = 0;
    int bits = 8;
    uint32_t compression = 0;
    uint16_t reserved1 = 0;
    uint32_t coloursUsed = 0;       // written as is
    std::vector<Rgb> palette;       // entries written (blue, green, red, 0)
    Bytes pixels;
    bool useRawPixelData = false;
    Bytes rawPixelData;
};
Bytes makeBmp(const BmpSpec &spec);

// TGA with the 18-byte header. pixels: top row first, in the file's byte
// order (blue, green, red[, alpha] for true colour, words for 16 bits,
// indices for mapped and grey). The writer stores rows bottom-up unless
// descriptor bit 5 is set; rle selects image types 9..11 with packets.
struct TgaSpec {
    std::string identification;
    uint8_t colourMapType = 0;
    uint8_t imageType = 2;
    uint16_t mapLength = 0;
    uint8_t mapEntryBits = 24;
    std::vector<Rgb> map;           // written as blue, green, red (+255 for 32-bit entries)
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t depth = 24;
    uint8_t descriptor = 0x20;
    Bytes pixels;
    bool useRawPixelData = false;
    Bytes rawPixelData;
};
Bytes makeTga(const TgaSpec &spec);

// PCX version 5 with run-length encoded scan lines. pixels: top row first,
// one index per pixel (1-bit four-plane and 8-bit layouts) or red, green,
// blue (three planes). palette256 is appended after the marker 12 when set.
struct PcxSpec {
    uint8_t manufacturer = 10;
    uint8_t version = 5;
    uint8_t bitsPerPlane = 8;
    uint8_t planes = 1;
    uint8_t reserved64 = 0;
    uint16_t xMin = 0, yMin = 0;
    int32_t width = 0, height = 0;
    uint16_t bytesPerLine = 0;      // 0: the smallest even count that holds a line
    uint8_t headerPalette[48] = {};
    Bytes pixels;
    bool appendPalette = false;
    uint8_t paletteMarker = 12;
    std::vector<Rgb> palette256;
    bool useRawPixelData = false;
    Bytes rawPixelData;
};
Bytes makePcx(const PcxSpec &spec);

// DDS: magic, 124-byte header with height, width, mipmap count and FourCC,
// then the data.
Bytes makeDds(uint32_t width, uint32_t height, const char fourCC[4], uint32_t mipCount, const Bytes &data);

// KTX 1.1: identifier, endianness, sizes, key/value bytes, image size, data.
Bytes makeKtx(uint32_t width, uint32_t height, uint32_t keyValueBytes, uint32_t imageSize, const Bytes &data,
              uint32_t endianness = 0x04030201u);

// XPR0: magic, total size, header size, texture header (format and size
// words), padding up to the header size, then the data.
Bytes makeXpr(uint32_t totalSize, uint32_t headerSize, uint32_t formatWord, uint32_t sizeWord, const Bytes &data);

} // namespace testsupport
