/*
 * Produces complete picture files for test fixtures, each writer building its header field by
 * field with putLe16 and putLe32 and then appending the pixel data. BMP, TGA and PCX take a spec
 * struct and encode its pixels themselves: BMP rows and PCX lines go through private run-length
 * encoders, and TGA packets are built inline. A set rawPixelData bypasses that encoding, so tests
 * can put arbitrary data under the header built from the spec. DDS, KTX and XPR take their sizes
 * and data directly and copy the data without checking it against those sizes.
 */
#include "support/picture_writers.h"

#include <cstring>

namespace testsupport {

// Writes the low 16 bits of v, low byte first; higher bits are dropped, so 0x12345 gives 45 23.
void putLe16(Bytes &out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// All 32 bits of v, low byte first: 0x01020304 gives 04 03 02 01.
void putLe32(Bytes &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

namespace {

// BMP run-length data of one row of values (bytes for 8 bits, nibbles for 4).
void encodeBmpRow(Bytes &out, const uint8_t *values, int32_t count, bool nibbles)
{
    int32_t i = 0;
    while (i < count) {
        int32_t run = 1;
        // Counts equal values from i, capped at 255 because a run's count is one byte.
        while (i + run < count && run < 255 && values[i + run] == values[i])
            ++run;
        // An encoded pair (count, value) serves any run of two or more, and a lone value when
        // fewer than three remain, because absolute mode needs at least three values (counts 0 to
        // 2 after a zero byte are escapes). Example: 5 5 5 1 2 3 gives 3 5, then the literal 0 3 1
        // 2 3 0.
        if (run >= 2 || count - i < 3) {
            int32_t n = run >= 2 ? run : 1;
            out.push_back(static_cast<uint8_t>(n));
            // For 4 bits the value fills both nibbles, so the alternating halves of the run all
            // repeat it.
            out.push_back(nibbles ? static_cast<uint8_t>((values[i] << 4) | values[i]) : values[i]);
            i += n;
            continue;
        }
        // Literal of at least 3 values up to the next run.
        int32_t n = 0;
        // The literal stops before the first value that equals its successor, leaving that pair to
        // start a run.
        while (i + n < count && n < 255 && !(i + n + 1 < count && values[i + n + 1] == values[i + n]))
            ++n;
        // With fewer than three values before the next run, as in 1 2 2, only the first is
        // written, as a run of one with its nibble in the high half.
        if (n < 3) {
            out.push_back(1);
            out.push_back(nibbles ? static_cast<uint8_t>(values[i] << 4) : values[i]);
            i += 1;
            continue;
        }
        out.push_back(0);
        out.push_back(static_cast<uint8_t>(n));
        int bytes;
        if (nibbles) {
            // Two nibbles per byte, the first in the high half; an odd count leaves the last low
            // nibble zero.
            bytes = (n + 1) / 2;
            for (int k = 0; k < bytes; ++k) {
                uint8_t hi = values[i + 2 * k];
                uint8_t lo = 2 * k + 1 < n ? values[i + 2 * k + 1] : 0;
                out.push_back(static_cast<uint8_t>((hi << 4) | lo));
            }
        } else {
            bytes = n;
            for (int k = 0; k < n; ++k)
                out.push_back(values[i + k]);
        }
        // Absolute data must end on a 16-bit boundary, so an odd byte count gets one zero byte.
        if (bytes & 1)
            out.push_back(0);
        i += n;
    }
}

} // namespace

Bytes makeBmp(const BmpSpec &spec)
{
    Bytes data;
    if (spec.useRawPixelData) {
        data = spec.rawPixelData;
    } else if (spec.compression == 0) {
        // Any bits value other than 24 and 8 is packed as 4 bits, two pixels a byte; rows are
        // padded to a multiple of 4, e.g. width 5 at 24 bits gives 15, then 16.
        int32_t rowBytes = spec.bits == 24 ? spec.width * 3 : spec.bits == 8 ? spec.width : (spec.width + 1) / 2;
        int32_t padded = (rowBytes + 3) & ~3;
        // BMP stores the bottom row first, so rows go out from the spec's last row to its first.
        for (int32_t y = spec.height - 1; y >= 0; --y) {
            Bytes row(static_cast<size_t>(padded), 0);
            if (spec.bits == 24) {
                for (int32_t x = 0; x < spec.width; ++x) {
                    const uint8_t *p = &spec.pixels[(static_cast<size_t>(y) * spec.width + x) * 3];
                    // BMP keeps 24-bit pixels as blue, green, red, so the spec's order is
                    // reversed.
                    row[x * 3] = p[2];
                    row[x * 3 + 1] = p[1];
                    row[x * 3 + 2] = p[0];
                }
            } else if (spec.bits == 8) {
                std::memcpy(row.data(), &spec.pixels[static_cast<size_t>(y) * spec.width], spec.width);
            } else {
                for (int32_t x = 0; x < spec.width; ++x) {
                    uint8_t v = spec.pixels[static_cast<size_t>(y) * spec.width + x] & 15;
                    // Even x fills the high nibble and odd x the low one; only the low 4 bits of
                    // each index are kept.
                    row[x / 2] |= (x & 1) ? v : static_cast<uint8_t>(v << 4);
                }
            }
            data.insert(data.end(), row.begin(), row.end());
        }
    } else {
        for (int32_t y = spec.height - 1; y >= 0; --y) {
            encodeBmpRow(data, &spec.pixels[static_cast<size_t>(y) * spec.width], spec.width, spec.bits == 4);
            // Each encoded row ends with the end-of-line escape 0 0, and 0 1 after the last row
            // ends the picture.
            data.push_back(0);
            data.push_back(0);
        }
        data.push_back(0);
        data.push_back(1);
    }
    Bytes out;
    uint32_t paletteBytes = static_cast<uint32_t>(spec.palette.size()) * 4;
    // The offset counts the 14-byte file header, the 40-byte info header and 4 bytes per palette
    // entry actually given, whatever coloursUsed says.
    uint32_t offset = 54 + paletteBytes;
    out.push_back('B');
    out.push_back('M');
    putLe32(out, offset + static_cast<uint32_t>(data.size()));
    putLe16(out, spec.reserved1);
    putLe16(out, 0);
    putLe32(out, offset);
    // Info header: size 40, width, height (positive, so bottom-up), one plane, bits, compression,
    // data size, then the resolution in pixels per metre.
    putLe32(out, 40);
    putLe32(out, static_cast<uint32_t>(spec.width));
    putLe32(out, static_cast<uint32_t>(spec.height));
    putLe16(out, 1);
    putLe16(out, static_cast<uint32_t>(spec.bits));
    putLe32(out, spec.compression);
    putLe32(out, static_cast<uint32_t>(data.size()));
    putLe32(out, 2835);
    putLe32(out, 2835);
    putLe32(out, spec.coloursUsed);
    putLe32(out, 0);
    for (const Rgb &c : spec.palette) {
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        out.push_back(0);
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes makeTga(const TgaSpec &spec)
{
    Bytes out;
    // The 18-byte header: identification length, map type, image type, first map entry 0, map
    // length and entry size, origin 0,0, width, height, depth, descriptor.
    out.push_back(static_cast<uint8_t>(spec.identification.size()));
    out.push_back(spec.colourMapType);
    out.push_back(spec.imageType);
    putLe16(out, 0);
    putLe16(out, spec.mapLength);
    out.push_back(spec.mapEntryBits);
    putLe16(out, 0);
    putLe16(out, 0);
    putLe16(out, spec.width);
    putLe16(out, spec.height);
    out.push_back(spec.depth);
    out.push_back(spec.descriptor);
    out.insert(out.end(), spec.identification.begin(), spec.identification.end());
    for (const Rgb &c : spec.map) {
        if (spec.mapEntryBits == 16 || spec.mapEntryBits == 15) {
            // 15- and 16-bit entries keep the top 5 bits of red, green and blue from bit 10 down,
            // e.g. (255, 0, 0) becomes 0x7C00.
            putLe16(out, static_cast<uint32_t>(((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3)));
            continue;
        }
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        if (spec.mapEntryBits == 32)
            out.push_back(255);
    }
    if (spec.useRawPixelData) {
        out.insert(out.end(), spec.rawPixelData.begin(), spec.rawPixelData.end());
        return out;
    }
    // Depths other than 8, 24 and 32 are taken as 2 bytes; pixels must hold width*height*bpp
    // bytes.
    int bpp = spec.depth == 8 ? 1 : spec.depth == 24 ? 3 : spec.depth == 32 ? 4 : 2;
    size_t rowBytes = static_cast<size_t>(spec.width) * bpp;
    Bytes ordered;
    for (int32_t i = 0; i < spec.height; ++i) {
        // Descriptor bit 5 marks a top-down file, keeping the spec's order; otherwise the last row
        // goes first.
        int32_t y = (spec.descriptor & 0x20) ? i : spec.height - 1 - i;
        ordered.insert(ordered.end(), spec.pixels.begin() + y * rowBytes, spec.pixels.begin() + (y + 1) * rowBytes);
    }
    // Types from 9 up get packets over the whole reordered picture, so a packet may cross row
    // ends.
    if (spec.imageType < 9) {
        out.insert(out.end(), ordered.begin(), ordered.end());
        return out;
    }
    size_t count = ordered.size() / bpp;
    size_t i = 0;
    while (i < count) {
        size_t run = 1;
        while (i + run < count && run < 128 &&
               std::memcmp(&ordered[(i + run) * bpp], &ordered[i * bpp], bpp) == 0)
            ++run;
        if (run >= 2) {
            // Run packet: bit 7 plus count minus one, then one pixel; the 7-bit count caps packets
            // at 128. Example: A A A B C gives 0x82 A, then the raw packet 0x01 B C.
            out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
            out.insert(out.end(), ordered.begin() + i * bpp, ordered.begin() + (i + 1) * bpp);
            i += run;
            continue;
        }
        size_t n = 1;
        // A raw packet grows until the next pixel starts an equal pair or the data ends.
        while (i + n < count && n < 128 &&
               !(i + n + 1 < count && std::memcmp(&ordered[(i + n) * bpp], &ordered[(i + n + 1) * bpp], bpp) == 0))
            ++n;
        out.push_back(static_cast<uint8_t>(n - 1));
        out.insert(out.end(), ordered.begin() + i * bpp, ordered.begin() + (i + n) * bpp);
        i += n;
    }
    return out;
}

namespace {

void encodePcxLine(Bytes &out, const Bytes &line)
{
    size_t i = 0;
    while (i < line.size()) {
        size_t run = 1;
        // 63 is the largest count that fits the six low bits of a count byte.
        while (i + run < line.size() && run < 63 && line[i + run] == line[i])
            ++run;
        // A lone byte of 0xC0 or more would read as a count, so it becomes a run of one: 0xC5
        // gives C1 C5.
        if (run > 1 || line[i] >= 0xC0) {
            out.push_back(static_cast<uint8_t>(0xC0 | run));
            out.push_back(line[i]);
        } else {
            out.push_back(line[i]);
        }
        // The line buffer holds all planes in turn, so a run can continue from one plane into the
        // next.
        i += run;
    }
}

} // namespace

Bytes makePcx(const PcxSpec &spec)
{
    int planes = spec.planes;
    // A bit per pixel for 1-bit planes, else a byte; the default rounds up to even, e.g. width 13
    // at 1 bit needs 2.
    int32_t needed = spec.bitsPerPlane == 1 ? (spec.width + 7) / 8 : spec.width;
    int32_t bytesPerLine = spec.bytesPerLine != 0 ? spec.bytesPerLine : ((needed + 1) & ~1);
    Bytes out;
    out.push_back(spec.manufacturer);
    out.push_back(spec.version);
    out.push_back(1);
    out.push_back(spec.bitsPerPlane);
    putLe16(out, spec.xMin);
    putLe16(out, spec.yMin);
    // The window's maxima are inclusive, hence xMin + width - 1.
    putLe16(out, static_cast<uint32_t>(spec.xMin + spec.width - 1));
    putLe16(out, static_cast<uint32_t>(spec.yMin + spec.height - 1));
    putLe16(out, 72);
    putLe16(out, 72);
    out.insert(out.end(), spec.headerPalette, spec.headerPalette + 48);
    out.push_back(spec.reserved64);
    out.push_back(static_cast<uint8_t>(planes));
    putLe16(out, static_cast<uint32_t>(bytesPerLine));
    putLe16(out, 1);
    out.resize(128, 0);
    if (spec.useRawPixelData) {
        out.insert(out.end(), spec.rawPixelData.begin(), spec.rawPixelData.end());
    } else {
        for (int32_t y = 0; y < spec.height; ++y) {
            Bytes line(static_cast<size_t>(bytesPerLine) * planes, 0);
            for (int32_t x = 0; x < spec.width; ++x) {
                if (spec.bitsPerPlane == 1) {
                    uint8_t index = spec.pixels[static_cast<size_t>(y) * spec.width + x];
                    for (int k = 0; k < planes; ++k) {
                        // Bit k of the index goes to plane k, leftmost pixel in the top bit, e.g.
                        // x = 9 sets 0x40 of byte 1.
                        if ((index >> k) & 1)
                            line[k * bytesPerLine + x / 8] |= static_cast<uint8_t>(0x80 >> (x & 7));
                    }
                } else if (planes == 3) {
                    for (int k = 0; k < 3; ++k)
                        line[k * bytesPerLine + x] = spec.pixels[(static_cast<size_t>(y) * spec.width + x) * 3 + k];
                } else {
                    // Other layouts write one byte per pixel into the first plane; bytes past the
                    // width stay zero.
                    line[x] = spec.pixels[static_cast<size_t>(y) * spec.width + x];
                }
            }
            encodePcxLine(out, line);
        }
    }
    if (spec.appendPalette) {
        out.push_back(spec.paletteMarker);
        for (size_t i = 0; i < 256; ++i) {
            // 256 entries in red, green, blue order; missing ones are black and those past 256 are
            // dropped.
            Rgb c = i < spec.palette256.size() ? spec.palette256[i] : Rgb{0, 0, 0};
            out.push_back(c.r);
            out.push_back(c.g);
            out.push_back(c.b);
        }
    }
    return out;
}

Bytes makeDds(uint32_t width, uint32_t height, const char fourCC[4], uint32_t mipCount, const Bytes &data)
{
    Bytes out = {'D', 'D', 'S', ' '};
    // Header fields are little-endian at these offsets after the magic; those not set stay zero.
    Bytes header(124, 0);
    auto set32 = [&header](size_t offset, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            header[offset + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    set32(0, 124);
    set32(4, 0x1007);
    set32(8, height);
    set32(12, width);
    set32(24, mipCount);
    // The pixel format block at 72: size 32, flags 4 marking the FourCC at 80 as in use.
    set32(72, 32);
    set32(76, 4);
    std::memcpy(&header[80], fourCC, 4);
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes makeKtx(uint32_t width, uint32_t height, uint32_t keyValueBytes, uint32_t imageSize, const Bytes &data,
              uint32_t endianness)
{
    Bytes out = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
    // Written through putLe32 like every field, so the default gives bytes 01 02 03 04; another
    // value changes only this marker.
    putLe32(out, endianness);
    putLe32(out, 0);      // type
    putLe32(out, 1);      // type size
    putLe32(out, 0);      // format
    putLe32(out, 0x8D64); // internal format: ETC1
    putLe32(out, 0x1907); // base internal format
    putLe32(out, width);
    putLe32(out, height);
    putLe32(out, 0);
    putLe32(out, 0);
    putLe32(out, 1);
    putLe32(out, 1);
    putLe32(out, keyValueBytes);
    // Filler of the given length counting 0, 1, 2 and wrapping at 256, not real key/value pairs.
    for (uint32_t i = 0; i < keyValueBytes; ++i)
        out.push_back(static_cast<uint8_t>(i));
    putLe32(out, imageSize);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes makeXpr(uint32_t totalSize, uint32_t headerSize, uint32_t formatWord, uint32_t sizeWord, const Bytes &data)
{
    // After the magic: total size, header size, a fixed word, two zeros, then the format and size
    // words at 24 and 28.
    Bytes out = {'X', 'P', 'R', '0'};
    putLe32(out, totalSize);
    putLe32(out, headerSize);
    putLe32(out, 0x00040001u);
    putLe32(out, 0);
    putLe32(out, 0);
    putLe32(out, formatWord);
    putLe32(out, sizeWord);
    // A headerSize of 32 or less adds no padding, and the data follows the 32 bytes directly.
    while (out.size() < headerSize)
        out.push_back(0xAD);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

} // namespace testsupport
