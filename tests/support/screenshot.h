// Screenshots of the real program's window: taken from the X server by
// xwd, read back as RGB rows and kept beside as PPM pictures.
#pragma once

#include "support/drovek_process.h"
#include "support/temp_dir.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

// A screenshot of a window in xwd's format, read back as RGB rows.
struct Shot {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t *at(int x, int y) const { return &rgb[((size_t)y * (size_t)width + (size_t)x) * 3]; }
};

inline uint32_t bigEndian32(const std::string &bytes, size_t offset)
{
    return (uint32_t)(uint8_t)bytes[offset] << 24 | (uint32_t)(uint8_t)bytes[offset + 1] << 16 |
           (uint32_t)(uint8_t)bytes[offset + 2] << 8 | (uint32_t)(uint8_t)bytes[offset + 3];
}

// Reads a 24- or 32-bit ZPixmap xwd file (the X server's screenshot).
inline bool readXwd(const std::string &path, Shot &shot)
{
    std::string bytes = testsupport::readFile(path);
    if (bytes.size() < 100)
        return false;
    uint32_t headerSize = bigEndian32(bytes, 0), format = bigEndian32(bytes, 8);
    uint32_t width = bigEndian32(bytes, 16), height = bigEndian32(bytes, 20), byteOrder = bigEndian32(bytes, 28);
    uint32_t bitsPerPixel = bigEndian32(bytes, 44), bytesPerLine = bigEndian32(bytes, 48);
    uint32_t colours = bigEndian32(bytes, 76);
    if (format != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24) || width == 0 || height == 0 || width > 8192 ||
        height > 8192)
        return false;
    uint64_t start = (uint64_t)headerSize + 12ull * colours;
    if (start + (uint64_t)bytesPerLine * height > bytes.size() || bytesPerLine < width * (bitsPerPixel / 8))
        return false;
    shot.width = (int)width;
    shot.height = (int)height;
    shot.rgb.assign((size_t)width * height * 3, 0);
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            const uint8_t *p = (const uint8_t *)bytes.data() + start + (uint64_t)y * bytesPerLine + x * (bitsPerPixel / 8);
            uint32_t v = 0;
            for (uint32_t b = 0; b < bitsPerPixel / 8; b++)
                v |= byteOrder == 0 ? (uint32_t)p[b] << (8 * b) : (uint32_t)p[b] << (8 * (bitsPerPixel / 8 - 1 - b));
            uint8_t *out = &shot.rgb[((size_t)y * width + x) * 3];
            out[0] = (uint8_t)(v >> 16);
            out[1] = (uint8_t)(v >> 8);
            out[2] = (uint8_t)v;
        }
    }
    return true;
}

// The window's picture as the X server has it, at once (no file): for the
// tests that watch a window closely.
inline bool grabWindow(Display *display, Window window, Shot &shot)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return false;
    XImage *image = XGetImage(display, window, 0, 0, (unsigned)attributes.width, (unsigned)attributes.height,
                              AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    shot.width = attributes.width;
    shot.height = attributes.height;
    shot.rgb.resize((size_t)shot.width * (size_t)shot.height * 3);
    for (int y = 0; y < shot.height; y++)
        for (int x = 0; x < shot.width; x++) {
            unsigned long pixel = XGetPixel(image, x, y);
            uint8_t *out = &shot.rgb[((size_t)y * (size_t)shot.width + (size_t)x) * 3];
            out[0] = (uint8_t)(pixel >> 16);
            out[1] = (uint8_t)(pixel >> 8);
            out[2] = (uint8_t)pixel;
        }
    XDestroyImage(image);
    return true;
}

// Takes the window's screenshot into the artefacts folder as name.xwd
// (and name.ppm beside it, for any picture viewer).
inline bool takeShot(Window window, const std::string &folder, const std::string &name, Shot &shot)
{
    std::string xwd = folder + "/" + name + ".xwd";
    char id[32];
    snprintf(id, sizeof(id), "0x%lx", (unsigned long)window);
    if (runTool({"xwd", "-silent", "-id", id, "-out", xwd}) != 0 || !readXwd(xwd, shot))
        return false;
    std::ofstream ppm(folder + "/" + name + ".ppm", std::ios::binary);
    ppm << "P6 " << shot.width << " " << shot.height << " 255\n";
    ppm.write((const char *)shot.rgb.data(), (std::streamsize)shot.rgb.size());
    return true;
}

// A colour counts when it fills at least this many pixels: the first
// level's rows give each of theirs about 7000, while the menu shows its
// gold title and a few small coloured panels of about a thousand.
constexpr int BRICK_COLOUR_PIXELS = 3000;

// Pixels near each brick colour (red, orange, yellow, green, blue, violet:
// lit faces keep their hue); how many of the six have at least `least`
// pixels. The first level's rows show several of them, the menu at most
// its gold title's.
inline int brickColoursSeen(const Shot &shot, int least)
{
    int counts[6] = {};
    for (int y = 0; y < shot.height; y++)
        for (int x = 0; x < shot.width; x++) {
            const uint8_t *p = shot.at(x, y);
            int r = p[0], g = p[1], b = p[2];
            int hi = std::max(r, std::max(g, b)), lo = std::min(r, std::min(g, b));
            if (hi < 60 || hi - lo < hi / 2)
                continue; // dark or grey
            if (r == hi && b > g + 20)
                counts[5]++; // violet
            else if (r == hi && g < r * 2 / 5)
                counts[0]++; // red
            else if (r == hi && g < r * 3 / 4)
                counts[1]++; // orange
            else if (r >= g * 4 / 5 && g >= r * 4 / 5 && b < g / 2)
                counts[2]++; // yellow
            else if (g == hi)
                counts[3]++; // green
            else if (b == hi && r > b / 2)
                counts[5]++; // violet
            else if (b == hi)
                counts[4]++; // blue
        }
    int seen = 0;
    for (int c : counts)
        seen += c >= least;
    return seen;
}

// The console over the game: its blue background covers most of the window.
inline bool consoleOnScreen(const Shot &shot)
{
    int blue = 0;
    for (int y = 0; y < shot.height; y++)
        for (int x = 0; x < shot.width; x++) {
            const uint8_t *p = shot.at(x, y);
            blue += p[2] > 40 && p[0] < 20 && p[1] < 20;
        }
    return blue > shot.width * shot.height / 4;
}

} // namespace testsupport
