// Reads a large compressed archive member sequentially through znFileRead
// in 4 KB and 64 KB calls and reports the time as a ratio to
// lzo1x_decompress_safe alone over the same blocks held in memory.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <lzo1x.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "fs/archive.h"
#include "fs/archive_builder.h"
#include "fs/filename.h"
#include "fs/filesystem.h"

namespace {

// 48 << 20 is 50331648 bytes, a whole number of both 4096-byte and 65536-byte read calls (12288
// and 768), so every timed read is full length.
constexpr size_t MEMBER_SIZE = 48u << 20;
// Each timing keeps the fastest of these rounds, so a round slowed by other load on the host does
// not count.
constexpr int ROUNDS = 7;

using Clock = std::chrono::steady_clock;

// Picture-like data: smooth gradients with noise and runs of text, which
// LZO1X-1 shrinks to roughly half.
std::vector<unsigned char> makeMember()
{
    std::vector<unsigned char> data(MEMBER_SIZE);
    uint32_t x = 12345;
    const char *text = "level 07: bricks 12x8, capsules on, music track 3; ";
    size_t textLength = std::strlen(text);
    for (size_t i = 0; i < data.size(); ++i) {
        // Linear congruential step with a fixed seed, so every run builds the same member and the
        // same archive.
        x = x * 1103515245u + 12345u;
        // Every fifth 4 KB page is text (bytes 0 to 4095, then 20480 to 24575, and so on).
        // Elsewhere, when the top nibble of x is 0 to 2 (3 chances in 16) the byte is noise;
        // otherwise it is a ramp from 0 to 63 repeating every 1024 bytes.
        if ((i >> 12) % 5 == 0)
            data[i] = static_cast<unsigned char>(text[i % textLength]);
        else if ((x >> 28) < 3)
            data[i] = static_cast<unsigned char>(x >> 20);
        else
            data[i] = static_cast<unsigned char>((i & 1023) / 16);
    }
    return data;
}

uint32_t u32At(const std::vector<unsigned char> &bytes, size_t at)
{
    // Little-endian: the bytes 10 00 00 00 read as 16.
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

std::vector<unsigned char> readWhole(const std::string &path)
{
    // Stays empty when the file cannot be opened; main rejects any image shorter than 64 bytes.
    std::vector<unsigned char> bytes;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return bytes;
    unsigned char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

// One block of the member in the archive image: `at` is where its stored bytes begin, just past
// its 8-byte header. `stored` and `raw` are its stored and decoded lengths, and equal lengths mean
// the bytes are kept as they are.
struct Block {
    size_t at; // stored bytes in the archive image
    uint32_t stored;
    uint32_t raw;
};

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Best of ROUNDS: the reference, decompressing every block into one window.
double timeReference(const std::vector<unsigned char> &archive, const std::vector<Block> &blocks, uint32_t *check)
{
    // Every block decodes into this one buffer. `produced` starts at its size, so
    // lzo1x_decompress_safe writes no further, and any block with raw above 32768 fails the round
    // with -1.
    static unsigned char window[32768];
    double best = 1e30;
    for (int round = 0; round < ROUNDS; ++round) {
        uint32_t sum = 0;
        Clock::time_point start = Clock::now();
        for (const Block &block : blocks) {
            if (block.stored == block.raw) {
                std::memcpy(window, archive.data() + block.at, block.raw);
            } else {
                lzo_uint produced = sizeof window;
                if (lzo1x_decompress_safe(archive.data() + block.at, block.stored, window, &produced, nullptr) != LZO_E_OK ||
                    produced != block.raw)
                    return -1;
            }
            // Summing each block's last byte makes the decoded output count toward a printed check
            // value.
            sum += window[block.raw - 1];
        }
        best = std::min(best, secondsSince(start));
        *check = sum;
    }
    return best;
}

// Best of ROUNDS: the member read start to end in calls of chunk bytes.
double timeReads(const char *name, int chunk, const std::vector<unsigned char> &expected)
{
    std::vector<unsigned char> buffer(static_cast<size_t>(chunk));
    double best = 1e30;
    for (int round = 0; round < ROUNDS; ++round) {
        // Reopened each round, so every round reads from offset 0.
        ZnFile *f = znFileOpen(name);
        if (f == nullptr)
            return -1;
        int size = znFileSize(f);
        bool same = true;
        Clock::time_point start = Clock::now();
        for (int at = 0; at < size; at += chunk) {
            int n = std::min(chunk, size - at);
            if (znFileRead(buffer.data(), 1, n, f) != n)
                return -1;
            // Only the last byte of each call is compared with the member, which keeps the
            // comparison's cost small beside the read.
            same = same && buffer[static_cast<size_t>(n) - 1] == expected[static_cast<size_t>(at + n - 1)];
        }
        best = std::min(best, secondsSince(start));
        znFileClose(f);
        if (!same)
            return -1;
    }
    return best;
}

} // namespace

int main()
{
    ZnFsConfig config{1024, 1, 1024, 0, 95, 0, nullptr};
    znFsComputeSize(&config);
    // znFsComputeSize fills memorySize; the vector hands that memory to the file system and lives
    // until main returns.
    std::vector<unsigned char> block(static_cast<size_t>(config.memorySize));
    config.memoryBlock = block.data();
    if (!znFsInit(&config)) {
        std::fprintf(stderr, "fs_read_bench: file system did not start\n");
        return 1;
    }

    char folder[] = "/tmp/drovek-fs-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    std::string memberPath = std::string(folder) + "/member.bin";
    std::string archivePath = std::string(folder) + "/bench.data";
    std::vector<unsigned char> member = makeMember();
    FILE *f = std::fopen(memberPath.c_str(), "wb");
    if (f == nullptr || std::fwrite(member.data(), 1, member.size(), f) != member.size() || std::fclose(f) != 0)
        return 1;
    // The whole archive image is read into memory before the temporary files are removed, so the
    // reference decodes exactly the bytes that were mounted.
    int ok = packCreate(archivePath.c_str(), 4) && packAddFile(memberPath.c_str(), archivePath.c_str()) &&
             znMountArchive(archivePath.c_str());
    std::vector<unsigned char> archive = readWhole(archivePath);
    unlink(memberPath.c_str());
    unlink(archivePath.c_str());
    rmdir(folder);
    if (!ok || archive.size() < 64) {
        std::fprintf(stderr, "fs_read_bench: could not build the archive\n");
        return 1;
    }

    std::vector<Block> blocks;
    // The offset of the first block header is the 32-bit field at byte 24 of the image. Each
    // header holds the stored size, then the raw size. For a header at 100 with stored 30000, the
    // data starts at 108 and the next header at 30108.
    size_t at = u32At(archive, 16 + 8);
    // The walk ends once the raw sizes add up to at least the member's size.
    for (size_t done = 0; done < member.size();) {
        Block b{at + 8, u32At(archive, at), u32At(archive, at + 4)};
        blocks.push_back(b);
        done += b.raw;
        at += 8 + b.stored;
    }
    size_t compressed = 0;
    for (const Block &b : blocks)
        compressed += b.stored;

    uint32_t check = 0;
    double reference = timeReference(archive, blocks, &check);
    double small = timeReads("member.bin", 4096, member);
    double large = timeReads("member.bin", 65536, member);
    // The timing functions return -1 on any failed open, read, decode or mismatch.
    if (reference <= 0 || small <= 0 || large <= 0) {
        std::fprintf(stderr, "fs_read_bench: a read failed\n");
        return 1;
    }
    // For this member, mb is 48, so MB/s is 48 divided by the seconds.
    double mb = static_cast<double>(member.size()) / (1 << 20);
    std::printf("member: %.0f MB in %zu blocks, stored %.1f%% (check %08x)\n", mb, blocks.size(),
                100.0 * static_cast<double>(compressed) / static_cast<double>(member.size()), check);
    std::printf("lzo1x_decompress_safe alone : %8.2f ms  %7.0f MB/s\n", reference * 1e3, mb / reference);
    std::printf("znFileRead in 4 KB calls    : %8.2f ms  %7.0f MB/s  ratio %.2f\n", small * 1e3, mb / small,
                small / reference);
    std::printf("znFileRead in 64 KB calls   : %8.2f ms  %7.0f MB/s  ratio %.2f\n", large * 1e3, mb / large,
                large / reference);
    std::printf("target ratio: at most 1.30\n");
    return 0;
}
