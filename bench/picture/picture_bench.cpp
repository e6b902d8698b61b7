// Picture benchmarks: decoding a 1024 x 1024 photo-like JPEG against the
// system JPEG library's decode of the same file, and DXT1/DXT5 compression
// throughput with the error of the decoded result against the source.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <unistd.h>

#include "fs/filesystem.h"
#include "picture/picture.h"
#include "picture/texture_codecs.h"

namespace {

// Image side in pixels; the error loop in benchDxt walks SIZE / 4 blocks per side, so this must
// stay a multiple of 4.
constexpr int SIZE = 1024;
// Repetitions per measurement; bestOf reports the fastest of them.
constexpr int RUNS = 15;

double nowMs()
{
    // Only differences of this value are used, so the steady clock's epoch does not matter.
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Gradients, soft shapes, edges and noise: something like a photograph.
std::vector<uint8_t> photo(int w, int h)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    uint32_t seed = 1;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The LCG advances once per pixel from a fixed seed, so every run builds and encodes
            // the same picture.
            seed = seed * 1664525u + 1013904223u;
            double fx = x / static_cast<double>(w), fy = y / static_cast<double>(h);
            double sky = 200 * (1 - fy) + 30;
            double hill = std::sin(fx * 9) * 0.08 + 0.6;
            // Rows below a sine-shaped horizon between 0.52 and 0.68 of the height are ground;
            // above it lie the sun disc, radius about 0.063 centred at (0.7, 0.25), and the sky
            // gradient.
            bool ground = fy > hill;
            double dx = fx - 0.7, dy = fy - 0.25;
            bool sun = dx * dx + dy * dy < 0.004;
            // Noise in -6..6, added to all three channels alike and then clamped to 0..255.
            int noise = static_cast<int>((seed >> 24) % 13) - 6;
            double texture = 20 * std::sin(x * 0.31) * std::cos(y * 0.17);
            int r = static_cast<int>(ground ? 70 + texture + 40 * fy : sun ? 250 : sky * 0.5);
            int g = static_cast<int>(ground ? 110 + texture * 0.7 : sun ? 230 : sky * 0.8);
            int b = static_cast<int>(ground ? 40 + texture * 0.3 : sun ? 120 : sky + 20);
            uint8_t *p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = static_cast<uint8_t>(std::clamp(r + noise, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(g + noise, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp(b + noise, 0, 255));
        }
    }
    return rgb;
}

std::vector<uint8_t> encodeJpeg(const std::vector<uint8_t> &rgb, int w, int h)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer and sets out and size when compression finishes; the
    // bytes are copied into the vector before the buffer is released with free.
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so the colour space has to be set before it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // Rows go in one at a time; next_scanline advances with each write and ends the loop at
        // the image height.
        JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + static_cast<size_t>(c.next_scanline) * w * 3);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<uint8_t> file(out, out + size);
    jpeg_destroy_compress(&c);
    std::free(out);
    return file;
}

// The reference: read the file and decode it to blue, green, red, alpha.
bool referenceDecode(const char *path, std::vector<uint8_t> *bgra, bool fancy)
{
    FILE *f = std::fopen(path, "rb");
    if (f == nullptr)
        return false;
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    std::vector<uint8_t> file(static_cast<size_t>(size));
    size_t got = std::fread(file.data(), 1, file.size(), f);
    std::fclose(f);
    if (got != file.size())
        return false;
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), file.size());
    jpeg_read_header(&d, TRUE);
    // JCS_EXT_BGRA is a libjpeg-turbo extension writing four bytes per pixel; the fancy flag
    // switches between smoothed and replicated chroma upsampling.
    d.out_color_space = JCS_EXT_BGRA;
    d.do_fancy_upsampling = fancy ? TRUE : FALSE;
    jpeg_start_decompress(&d);
    // The buffer is sized only after jpeg_start_decompress, which fixes output_width and
    // output_height.
    bgra->resize(static_cast<size_t>(d.output_width) * d.output_height * 4);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = bgra->data() + static_cast<size_t>(d.output_scanline) * d.output_width * 4;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return true;
}

template <typename F>
double bestOf(F run)
{
    // The callable runs RUNS times and the fastest wall time in milliseconds is returned, so any
    // side effect it has happens on every run.
    double best = 1e30;
    for (int i = 0; i < RUNS; ++i) {
        double t0 = nowMs();
        run();
        best = std::min(best, nowMs() - t0);
    }
    return best;
}

void benchDxt(const std::vector<uint8_t> &rgb)
{
    // An RGBA copy for DXT5 with an alpha pattern: 64-pixel tiles where (tileX + tileY) % 3 == 0
    // stay opaque, the others get (7x + 3y) & 255; at x = 64, y = 0 the tile sum is 1, so alpha is
    // 448 & 255 = 192.
    std::vector<uint8_t> rgba(static_cast<size_t>(SIZE) * SIZE * 4);
    for (int i = 0; i < SIZE * SIZE; ++i) {
        std::memcpy(&rgba[i * 4], &rgb[i * 3], 3);
        int x = i % SIZE, y = i / SIZE;
        rgba[i * 4 + 3] = static_cast<uint8_t>((x / 64 + y / 64) % 3 == 0 ? 255 : (x * 7 + y * 3) & 255);
    }
    int blocks = dxtBlocksAlong(SIZE) * dxtBlocksAlong(SIZE);
    for (int kind : {DXT_KIND_DXT1, DXT_KIND_DXT5}) {
        int blockBytes = kind == DXT_KIND_DXT1 ? 8 : 16;
        std::vector<uint8_t> out(static_cast<size_t>(blocks) * blockBytes);
        int channels = kind == DXT_KIND_DXT1 ? 3 : 4;
        // DXT1 compresses the three-channel source and DXT5 the four-channel one; the error loop
        // reads src with the same channel count.
        const uint8_t *src = channels == 3 ? rgb.data() : rgba.data();
        double ms = bestOf([&] { compressDxt(channels, SIZE, SIZE, src, kind, out.data()); });
        double colour = 0, alpha = 0;
        for (int by = 0; by < SIZE / 4; ++by) {
            for (int bx = 0; bx < SIZE / 4; ++bx) {
                uint8_t px[64];
                // Each block decodes to 16 RGBA pixels in 64 bytes; pixel j sits at column j % 4
                // and row j / 4 of its block.
                decodeDxtBlock(kind, &out[(static_cast<size_t>(by) * (SIZE / 4) + bx) * blockBytes], px);
                for (int j = 0; j < 16; ++j) {
                    size_t i = static_cast<size_t>(by * 4 + j / 4) * SIZE + bx * 4 + j % 4;
                    for (int ch = 0; ch < 3; ++ch) {
                        double d = px[j * 4 + ch] - src[i * channels + ch];
                        colour += d * d;
                    }
                    // For DXT1 the decoded alpha is compared with 255, but this sum is printed
                    // only for DXT5.
                    double a = px[j * 4 + 3] - (channels == 4 ? src[i * 4 + 3] : 255);
                    alpha += a * a;
                }
            }
        }
        // Mpixel/s is pixels per millisecond divided by 1000; PSNR is 10 log10(255² / mean squared
        // error) taken over the three colour channels.
        double pixels = static_cast<double>(SIZE) * SIZE;
        std::printf("%s compression: %.2f ms for %dx%d = %.1f Mpixel/s; colour RMS error %.2f, PSNR %.2f dB",
                    kind == DXT_KIND_DXT1 ? "DXT1" : "DXT5", ms, SIZE, SIZE, pixels / ms / 1000.0,
                    std::sqrt(colour / (pixels * 3)), 10 * std::log10(255.0 * 255.0 / (colour / (pixels * 3))));
        if (kind == DXT_KIND_DXT5)
            std::printf("; alpha RMS error %.2f", std::sqrt(alpha / pixels));
        std::printf("\n");
    }
}

} // namespace

int main()
{
    // The file system block is static so it stays valid until the program exits.
    static std::vector<uint8_t> fsBlock;
    ZnFsConfig fs{64, 1, 64, 0, 95, 0, nullptr};
    znFsComputeSize(&fs);
    fsBlock.assign(static_cast<size_t>(fs.memorySize) + 64, 0);
    fs.memoryBlock = fsBlock.data();
    znFsInit(&fs);

    PicLibConfig config{SIZE, SIZE, 4, 0, nullptr};
    picComputeMemorySize(&config);
    std::vector<uint8_t> block(static_cast<size_t>(config.memorySize));
    config.memoryBase = block.data();
    if (!picInit(&config)) {
        std::fprintf(stderr, "picInit failed\n");
        return 1;
    }

    std::vector<uint8_t> rgb = photo(SIZE, SIZE);
    std::vector<uint8_t> file = encodeJpeg(rgb, SIZE, SIZE);
    // mkstemps keeps the last 4 characters, the .jpg suffix, and replaces the XXXXXX before them.
    char path[] = "/tmp/drovek-bench-XXXXXX.jpg";
    int fd = mkstemps(path, 4);
    if (fd < 0 || write(fd, file.data(), file.size()) != static_cast<ssize_t>(file.size())) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return 1;
    }
    close(fd);

    Picture picture{};
    bool ok = true;
    // ok && short-circuits: after a failed decode the remaining runs skip the call, and the
    // failure is reported below instead of any timings.
    double ours = bestOf([&] { ok = ok && loadJpegFile(path, &picture) == 1; });
    std::vector<uint8_t> reference;
    double fancy = bestOf([&] { ok = ok && referenceDecode(path, &reference, true); });
    double plain = bestOf([&] { ok = ok && referenceDecode(path, &reference, false); });
    int worst = 0;
    // reference holds the last decode, the replicated-chroma one, so the difference is taken
    // against it, byte by byte over its length at four bytes per pixel.
    for (size_t i = 0; ok && i < reference.size(); ++i)
        worst = std::max(worst, std::abs(picture.pixels[i] - reference[i]));
    unlink(path);
    if (!ok) {
        std::fprintf(stderr, "a decode failed\n");
        return 1;
    }
    std::printf("JPEG %dx%d 4:2:0 quality 90 (%zu bytes), best of %d runs, file to 32-bit pixels:\n", SIZE, SIZE,
                file.size(), RUNS);
    std::printf("  ours:                                %.2f ms\n", ours);
    // The target ratio is measured against the library's default decode with fancy upsampling.
    std::printf("  system library (default settings):   %.2f ms   ratio %.2f (target <= 2.0)\n", fancy, ours / fancy);
    std::printf("  system library (replicated chroma):  %.2f ms   ratio %.2f\n", plain, ours / plain);
    std::printf("  largest channel difference from the replicated-chroma decode: %d\n", worst);
    benchDxt(rgb);
    return 0;
}
