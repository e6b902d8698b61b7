// make_icon: draws the game's 64x64 icon (a wall of bricks, a ball and a
// bat on a rounded dark tile) and writes it as a PNG.
//
//   make_icon OUTPUT.png
//
// The picture is small, so its image data goes into "stored" deflate
// blocks: no compression library is needed, and any PNG reader takes it.
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Both the width and the height of the canvas in pixels; the pixels are indexed [y][x].
constexpr int SIZE = 64;

struct Rgba {
    uint8_t r, g, b, a;
};

struct Canvas {
    Rgba pixels[SIZE][SIZE];

    void fill(int x0, int y0, int w, int h, Rgba colour)
    {
        // Pixels outside the canvas are skipped, so a rectangle may hang over an edge. Column -1
        // of the brick wall starts at x = -4 or x = 1 and is clipped this way.
        for (int y = y0; y < y0 + h; y++)
            for (int x = x0; x < x0 + w; x++)
                if (x >= 0 && x < SIZE && y >= 0 && y < SIZE)
                    pixels[y][x] = colour;
    }
};

// Outside the tile's rounded corners the icon is transparent.
bool insideTile(int x, int y)
{
    constexpr int radius = 10;
    // The point is clamped into the inner square 10..53, and the point is inside when it lies
    // within radius of that clamped point. For example, (0, 0) clamps to (10, 10), giving 200 >
    // 100, so it is outside; (3, 10) gives 49, so it is inside.
    int cx = x < radius ? radius : (x > SIZE - 1 - radius ? SIZE - 1 - radius : x);
    int cy = y < radius ? radius : (y > SIZE - 1 - radius ? SIZE - 1 - radius : y);
    int dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy <= radius * radius;
}

void draw(Canvas &canvas)
{
    for (int y = 0; y < SIZE; y++)
        for (int x = 0; x < SIZE; x++)
            canvas.pixels[y][x] =
                insideTile(x, y) ? Rgba{16, (uint8_t)(20 + y / 4), (uint8_t)(48 + y), 255} : Rgba{0, 0, 0, 0};
    const Rgba rows[4] = {{230, 60, 50, 255}, {240, 150, 40, 255}, {235, 215, 60, 255}, {70, 190, 90, 255}};
    for (int row = 0; row < 4; row++) {
        // Odd rows shift by 5 pixels to stagger the bricks. Bricks are 9 pixels wide on a 10-pixel
        // step, leaving 1-pixel gaps.
        int shift = (row & 1) ? 5 : 0;
        for (int column = -1; column < 6; column++) {
            int x = 6 + shift + column * 10;
            canvas.fill(x, 8 + row * 7, 9, 5, rows[row]);
            // The value with alpha 90 replaces the pixel rather than blending with it, so the PNG
            // stores that translucent highlight as is.
            canvas.fill(x, 8 + row * 7, 9, 1, Rgba{255, 255, 255, 90});
        }
    }
    // Two bricks already broken.
    canvas.fill(26, 36, 9, 5, Rgba{16, 29, 84, 255});
    // The colour equals the background gradient at the rectangle's top row: y = 22 gives 20 + 5
    // and 48 + 22.
    canvas.fill(31, 22, 9, 5, Rgba{16, 25, 70, 255});
    // Offsets with x² + y² ≤ 10 give a disc of radius about 3 centred at (38, 44).
    for (int y = -3; y <= 3; y++)
        for (int x = -3; x <= 3; x++)
            if (x * x + y * y <= 10)
                canvas.fill(38 + x, 44 + y, 1, 1, Rgba{250, 250, 255, 255});
    canvas.fill(18, 53, 24, 4, Rgba{120, 210, 230, 255});
    canvas.fill(18, 53, 24, 1, Rgba{220, 250, 255, 255});
    // The corners are cleared again because bricks near the edges are drawn over them.
    for (int y = 0; y < SIZE; y++)
        for (int x = 0; x < SIZE; x++)
            if (!insideTile(x, y))
                canvas.pixels[y][x] = Rgba{0, 0, 0, 0};
}

// The PNG chunk check: CRC-32, reflected, polynomial 0xEDB88320.
uint32_t pngCrc(const uint8_t *data, size_t length, uint32_t crc = 0xFFFFFFFFu)
{
    for (size_t i = 0; i < length; i++) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; bit++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

uint32_t adler32(const std::vector<uint8_t> &data)
{
    uint32_t a = 1, b = 0;
    for (uint8_t byte : data) {
        // 65521 is the Adler-32 modulus.
        a = (a + byte) % 65521u;
        b = (b + a) % 65521u;
    }
    return b << 16 | a;
}

void putBe32(std::vector<uint8_t> &out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back((uint8_t)(value >> shift));
}

void chunk(std::vector<uint8_t> &out, const char type[4], const std::vector<uint8_t> &body)
{
    putBe32(out, (uint32_t)body.size());
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    // The CRC covers the type and the body but not the length, and it is inverted at the end.
    putBe32(out, pngCrc(out.data() + start, out.size() - start) ^ 0xFFFFFFFFu);
}

std::vector<uint8_t> encodePng(const Canvas &canvas)
{
    std::vector<uint8_t> raw; // each row: filter 0, then its RGBA bytes
    for (int y = 0; y < SIZE; y++) {
        raw.push_back(0);
        for (int x = 0; x < SIZE; x++) {
            const Rgba &p = canvas.pixels[y][x];
            raw.insert(raw.end(), {p.r, p.g, p.b, p.a});
        }
    }
    // This zlib header gives deflate with a 32K window. 0x7801 = 30721 = 31 × 991, which satisfies
    // the header check.
    std::vector<uint8_t> zlib = {0x78, 0x01};
    for (size_t at = 0; at < raw.size();) {
        // A stored block holds at most 65535 bytes. Here the raw data is 64 × 257 = 16448 bytes,
        // so there is a single final block.
        size_t length = raw.size() - at < 65535 ? raw.size() - at : 65535;
        bool last = at + length == raw.size();
        // The header byte is BFINAL with type 00. It is followed by LEN little-endian and then its
        // one's complement.
        zlib.insert(zlib.end(), {(uint8_t)(last ? 1 : 0), (uint8_t)length, (uint8_t)(length >> 8),
                                 (uint8_t)~length, (uint8_t)(~length >> 8)});
        zlib.insert(zlib.end(), raw.begin() + (long)at, raw.begin() + (long)(at + length));
        at += length;
    }
    // The Adler-32 of the uncompressed rows follows big-endian.
    putBe32(zlib, adler32(raw));

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    putBe32(header, SIZE);
    putBe32(header, SIZE);
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8 bits, RGBA, deflate, no filter, no interlace
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", zlib);
    chunk(png, "IEND", {});
    return png;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon OUTPUT.png\n");
        return 1;
    }
    // Making it static keeps the 16 KiB canvas off the stack.
    static Canvas canvas;
    draw(canvas);
    std::vector<uint8_t> png = encodePng(canvas);
    FILE *out = std::fopen(argv[1], "wb");
    bool ok = out != nullptr && std::fwrite(png.data(), 1, png.size(), out) == png.size();
    // A failing fclose counts as a write failure, because buffered bytes may not have reached the
    // file.
    if (out != nullptr && std::fclose(out) != 0)
        ok = false;
    if (!ok) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
