// Software pixel primitives: fill, rectangle, line, circle and disc on
// 32-bit pixels with four write modes; byte plot and volume flood fill.
#include "picture/pixel_primitives.h"

#include <cmath>

namespace {

// Applies value to one pixel by the write mode; every 32-bit primitive writes through here except
// for the first pixel of a line.
inline void combine(uint32_t *p, uint32_t value, uint32_t mode)
{
    switch (mode) {
    case PIXEL_STORE: *p = value; break;
    case PIXEL_AND: *p &= value; break;
    case PIXEL_OR: *p |= value; break;
    case PIXEL_XOR: *p ^= value; break;
    default: break;
    }
}

// pitch counts 32-bit pixels, not bytes, and the offset is formed in 64 bits.
inline uint32_t *at(uint32_t *pixels, int32_t x, int32_t y, int32_t pitch)
{
    return pixels + static_cast<int64_t>(y) * pitch + x;
}

// Half-width of row j of a circle of radius r: r - 1 on the centre row, then
// r sin(acos(t)) with t the float sum of j steps of 1 / r.
struct CircleRows {
    int32_t r;
    float step;
    float t;
    // Called with j counting up from 0. After the centre row, t advances once per call and is
    // capped at 1 to keep acos in range. With r 4 and step 0.25 the results are 3, 3 (t 0.25), 3
    // (t 0.5) and 2 (t 0.75).
    int32_t next(int32_t j)
    {
        if (j == 0)
            return r - 1;
        t += step;
        float c = t > 1.0f ? 1.0f : t;
        return static_cast<int32_t>(static_cast<float>(r) * std::sin(std::acos(c)));
    }
};

} // namespace

// Treats the buffer as width x height contiguous pixels, with no pitch.
void fillPixels(uint32_t value, uint32_t *pixels, int32_t width, int32_t height, uint32_t mode)
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return;
    int64_t count = static_cast<int64_t>(width) * height;
    for (int64_t i = 0; i < count; ++i)
        combine(pixels + i, value, mode);
}

void fillPixelRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t value, uint32_t *pixels, int32_t pitch,
                   int32_t, uint32_t mode)
{
    if (pixels == nullptr)
        return;
    // Corners may come in either order, and both ends are inclusive. The trailing int parameter is
    // ignored.
    if (x0 > x1) {
        int32_t t = x0;
        x0 = x1;
        x1 = t;
    }
    if (y0 > y1) {
        int32_t t = y0;
        y0 = y1;
        y1 = t;
    }
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x)
            combine(at(pixels, x, y, pitch), value, mode);
}

void drawPixelLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t value, uint32_t *pixels, int32_t pitch,
                   int32_t, uint32_t mode)
{
    if (pixels == nullptr)
        return;
    int32_t dx = x1 - x0, dy = y1 - y0;
    int32_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    int32_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    int32_t x = x0, y = y0;
    *at(pixels, x, y, pitch) = value;
    // Steps the longer axis on every iteration, and the shorter one when the error, started at
    // half the long span, reaches that span. (0, 0) to (4, 1) gives (1, 0), (2, 1), (3, 1) and (4,
    // 1) after the start pixel.
    if (ax >= ay) {
        int32_t error = ax / 2;
        for (int32_t i = 0; i < ax; ++i) {
            x += sx;
            error += ay;
            if (error >= ax) {
                y += sy;
                error -= ax;
            }
            combine(at(pixels, x, y, pitch), value, mode);
        }
    } else {
        int32_t error = ay / 2;
        for (int32_t i = 0; i < ay; ++i) {
            y += sy;
            error += ax;
            if (error >= ay) {
                x += sx;
                error -= ay;
            }
            combine(at(pixels, x, y, pitch), value, mode);
        }
    }
}

void drawPixelCircle(int32_t cx, int32_t cy, int32_t r, uint32_t value, uint32_t *pixels, int32_t pitch, int32_t,
                     uint32_t mode)
{
    if (pixels == nullptr || r <= 0)
        return;
    CircleRows rows{r, 1.0f / static_cast<float>(r), 0.0f};
    // Walks one octant, row j against half-width w, until w drops below j, and mirrors each point
    // eight ways; r 4 draws rows j 0..2.
    for (int32_t j = 0;; ++j) {
        int32_t w = rows.next(j);
        if (w < j)
            break;
        const int32_t pts[8][2] = {{cx + w, cy + j}, {cx - w, cy + j}, {cx + w, cy - j}, {cx - w, cy - j},
                                   {cx + j, cy + w}, {cx - j, cy + w}, {cx + j, cy - w}, {cx - j, cy - w}};
        for (const auto &p : pts)
            combine(at(pixels, p[0], p[1], pitch), value, mode);
    }
}

void fillPixelDisc(int32_t cx, int32_t cy, int32_t r, uint32_t value, uint32_t *pixels, int32_t pitch, int32_t,
                   uint32_t mode)
{
    if (pixels == nullptr || r <= 0)
        return;
    CircleRows rows{r, 1.0f / static_cast<float>(r), 0.0f};
    for (int32_t j = 0;; ++j) {
        int32_t w = rows.next(j);
        if (w < j)
            break;
        // Fills each octant row from the edge w in to the diagonal j, mirrored eight ways, so
        // together the wedges cover the disc.
        for (int32_t x = w; x >= j; --x) {
            const int32_t pts[8][2] = {{cx + x, cy + j}, {cx - x, cy + j}, {cx + x, cy - j}, {cx - x, cy - j},
                                       {cx + j, cy + x}, {cx - j, cy + x}, {cx + j, cy - x}, {cx - j, cy - x}};
            for (const auto &p : pts)
                combine(at(pixels, p[0], p[1], pitch), value, mode);
        }
    }
}

void plotPixel8(uint8_t value, int32_t x, int32_t y, int32_t, uint8_t *buffer, int32_t width, int32_t height,
                int32_t bitsPerPixel)
{
    if (buffer == nullptr || bitsPerPixel != 8 || x < 0 || y < 0 || x >= width || y >= height)
        return;
    // The row stride is width bytes; this is the only primitive that clips.
    buffer[static_cast<int64_t>(y) * width + x] = value;
}

namespace {

// Fill parameters are shared through one global so the recursion passes only coordinates; only one
// fill can run at a time.
struct FloodFill {
    uint8_t *buffer;
    int32_t width, height, depth;
    int32_t seedX, seedY, seedZ;
    uint8_t value;
    int dx, dy, dz;
};

FloodFill floodState;

// Walks z in the current direction in a loop and recurses for x and y, so each pass reaches only
// voxels in its direction octant, along steps that never reverse. The voxel offset is x + width *
// (y + z * height). A nonzero voxel stops the walk, except the seed, which every pass after the
// first must re-enter once it has been filled.
void fillStep(int32_t x, int32_t y, int32_t z)
{
    FloodFill &f = floodState;
    while (x >= 0 && y >= 0 && z >= 0 && x < f.width && y < f.height && z < f.depth) {
        uint8_t *voxel = f.buffer + x + static_cast<int64_t>(f.width) * (y + static_cast<int64_t>(z) * f.height);
        bool seed = x == f.seedX && y == f.seedY && z == f.seedZ;
        if (*voxel != 0 && !seed)
            return;
        *voxel = f.value;
        fillStep(x + f.dx, y, z);
        fillStep(x, y + f.dy, z);
        z += f.dz;
    }
}

} // namespace

void floodFillVolume(uint8_t value, int32_t x, int32_t y, int32_t z, uint8_t *buffer, int32_t width, int32_t height,
                     int32_t depth, int32_t bitsPerPixel)
{
    // A zero value would leave visited voxels empty and never finish.
    if (buffer == nullptr || bitsPerPixel != 8 || value == 0 || x < 0 || y < 0 || z < 0 || x >= width ||
        y >= height || z >= depth)
        return;
    floodState = {buffer, width, height, depth, x, y, z, value, 1, 1, 1};
    // Eight passes, one per sign combination, spread the fill into every octant around the seed.
    static const int kDirections[8][3] = {{1, 1, 1},  {-1, 1, 1},  {1, 1, -1},  {-1, 1, -1},
                                          {1, -1, 1}, {-1, -1, 1}, {1, -1, -1}, {-1, -1, -1}};
    for (const auto &d : kDirections) {
        floodState.dx = d[0];
        floodState.dy = d[1];
        floodState.dz = d[2];
        fillStep(x, y, z);
    }
}
