/*
 * Unit tests for the pcmtrim stream functions, run on temporary FILE streams. Header bytes built
 * by buildWave go into readWaveHeader through streamOf, and its status, quiet flag and filled
 * WaveStream are checked. The writing and copying functions write to tmpfile streams that
 * contentsOf reads back, and position is checked in frames. computeCut is tested on a CutRequest
 * against a fixed WaveStream, and formatCutSummary on a fixed buffer.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "sound/wave_writer.h"
#include "tools/pcmtrim/pcmtrim.h"

using writers::WaveSpec;
using writers::buildWave;
using writers::patternFrames;

namespace {

// A temporary stream holding bytes, positioned at its start.
FILE *streamOf(const std::string &bytes)
{
    // tmpfile opens a binary stream for update that is removed on close; rewind returns to the
    // start after writing.
    FILE *file = std::tmpfile();
    if (file != nullptr) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::rewind(file);
    }
    return file;
}

std::string contentsOf(FILE *file)
{
    // fflush pushes pending writes out before the stream is read back from its start.
    std::fflush(file);
    std::rewind(file);
    std::string out;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        out.append(buffer, got);
    return out;
}

// Keeps the stream fields after its FILE is closed, together with the status and quiet flag from
// readWaveHeader.
struct HeaderResult {
    int status;
    bool quiet;
    WaveStream stream;
};

HeaderResult readHeaderOf(const std::string &bytes)
{
    // Value-initialising zeroes the stream, so fields the reader does not set read as 0.
    HeaderResult result{};
    result.stream.file = streamOf(bytes);
    result.status = readWaveHeader(&result.stream, &result.quiet);
    // The FILE is closed and its pointer cleared, so the returned copy holds no closed stream.
    std::fclose(result.stream.file);
    result.stream.file = nullptr;
    return result;
}

TEST(ReadWaveHeader, AcceptsCanonicalAndOneListChunk)
{
    WaveSpec spec;
    spec.sampleRate = 22050;
    spec.blockAlign = 3;
    spec.bitsPerSample = 24;
    spec.data = patternFrames(10, 3) + "xy"; // two stray bytes past the last whole frame
    HeaderResult r = readHeaderOf(buildWave(spec));
    EXPECT_EQ(r.status, statusOk);
    // Only whole frames count: 32 data bytes at 3 per frame give 10.
    EXPECT_EQ(r.stream.frames, 10u);
    EXPECT_EQ(r.stream.sampleRate, 22050u);
    EXPECT_EQ(r.stream.blockAlign, 3u);
    EXPECT_EQ(r.stream.bitsPerSample, 24u);
    EXPECT_EQ(r.stream.position, 0u);

    // A LIST chunk of odd size is skipped by exactly its size, no pad byte.
    const std::string bodies[] = {"", "a", "odd", std::string("INFOISFT\x05\0\0\0abcde", 17)};
    for (const std::string &body : bodies) {
        spec.hasList = true;
        spec.listBody = body;
        r = readHeaderOf(buildWave(spec));
        EXPECT_EQ(r.status, statusOk) << spec.listBody.size();
        EXPECT_EQ(r.stream.frames, 10u);
    }
}

TEST(ReadWaveHeader, RefusesOtherLayoutsAndFormats)
{
    struct Case {
        const char *name;
        void (*change)(WaveSpec &);
        int status;
    };
    // The mixed rows fix the order of checks: an 18-byte fmt chunk is refused as invalid before
    // the channel count is looked at, but the channel count is checked before a fact chunk is met.
    // The overflow row makes sampleRate × blockAlign exceed 32 bits.
    const Case cases[] = {
        {"fact chunk", [](WaveSpec &s) { s.hasFact = true; }, statusInvalidWave},
        {"18-byte fmt", [](WaveSpec &s) { s.fmtExtra = 2; }, statusInvalidWave},
        {"18-byte fmt, stereo", [](WaveSpec &s) { s.fmtExtra = 2; s.channels = 2; }, statusInvalidWave},
        {"stereo", [](WaveSpec &s) { s.channels = 2; s.blockAlign = 4; }, statusUnsupportedWave},
        {"no channels", [](WaveSpec &s) { s.channels = 0; }, statusUnsupportedWave},
        {"float", [](WaveSpec &s) { s.formatTag = 3; }, statusUnsupportedWave},
        {"block align 0", [](WaveSpec &s) { s.blockAlign = 0; }, statusUnsupportedWave},
        {"block align 5", [](WaveSpec &s) { s.blockAlign = 5; }, statusUnsupportedWave},
        {"byte rate overflows", [](WaveSpec &s) { s.sampleRate = 0x7FFFFFFF; s.blockAlign = 4; }, statusUnsupportedWave},
        {"fact chunk, stereo", [](WaveSpec &s) { s.hasFact = true; s.channels = 2; }, statusUnsupportedWave},
    };
    for (const Case &c : cases) {
        WaveSpec spec;
        spec.data = patternFrames(4, 2);
        c.change(spec);
        HeaderResult r = readHeaderOf(buildWave(spec));
        EXPECT_EQ(r.status, c.status) << c.name;
    }

    std::string good = buildWave(WaveSpec{});
    std::string bytes = good;
    // Offsets 0, 8 and 12 hold the RIFF tag, the form tag and the first chunk tag.
    bytes.replace(0, 4, "RIFX");
    HeaderResult notRiff = readHeaderOf(bytes);
    EXPECT_EQ(notRiff.status, statusInvalidWave);
    // A wrong first tag is reported, not treated as a quiet short read.
    EXPECT_FALSE(notRiff.quiet);
    bytes = good;
    bytes.replace(8, 4, "AVI ");
    EXPECT_EQ(readHeaderOf(bytes).status, statusInvalidWave);
    bytes = good;
    bytes.replace(12, 4, "JUNK");
    EXPECT_EQ(readHeaderOf(bytes).status, statusInvalidWave);

    // Only one LIST chunk is skipped.
    WaveSpec twoLists;
    twoLists.hasList = true;
    twoLists.listBody = "abc";
    bytes = buildWave(twoLists);
    EXPECT_EQ(readHeaderOf(bytes).status, statusOk);
    // 12 + 8 + 3 is just past the first LIST chunk's 3-byte body, so a second LIST stands where
    // fmt must come.
    bytes.insert(12 + 8 + 3, std::string("LIST\x01\0\0\0z", 9));
    EXPECT_EQ(readHeaderOf(bytes).status, statusInvalidWave);
}

TEST(ReadWaveHeader, ShortHeadersAreReadErrorsQuietOnlyForTheLeadingTags)
{
    WaveSpec spec;
    spec.hasList = true;
    spec.listBody = "12345"; // LIST tag at 12, size at 16, body 20..24, fmt tag at 25
    spec.data = patternFrames(2, 2);
    std::string whole = buildWave(spec);
    // The header is 57 bytes: the fmt tag, then 28 bytes for the fmt size and body and the data
    // tag and size. Two 2-byte frames follow.
    ASSERT_EQ(whole.size(), 25u + 4 + 28 + 4);
    for (size_t length = 0; length < 25 + 4 + 28; length++) {
        HeaderResult r = readHeaderOf(whole.substr(0, length));
        EXPECT_EQ(r.status, statusReadError) << length;
        // A short read is quiet only if the input ends before byte 20 or between 25 and 28, inside
        // the fmt tag; ending in the LIST body or after the fmt tag is reported.
        bool inListBody = length >= 20 && length < 25;
        bool afterFmtTag = length >= 29;
        EXPECT_EQ(r.quiet, !inListBody && !afterFmtTag) << length;
    }
    EXPECT_EQ(readHeaderOf(whole.substr(0, 57)).status, statusOk);

    WaveSpec huge;
    huge.hasList = true;
    huge.listBody = "x";
    std::string bytes = buildWave(huge);
    // The largest LIST size makes the skip run past the end of the input, which is reported as a
    // read error.
    bytes[16] = '\xFF';
    bytes[17] = '\xFF';
    bytes[18] = '\xFF';
    bytes[19] = '\xFF';
    HeaderResult r = readHeaderOf(bytes);
    EXPECT_EQ(r.status, statusReadError);
    EXPECT_FALSE(r.quiet);
}

TEST(WriteWaveHeader, CanonicalBytes)
{
    WaveStream out{};
    out.file = std::tmpfile();
    ASSERT_NE(out.file, nullptr);
    out.frames = 3;
    out.sampleRate = 44100;
    out.bitsPerSample = 16;
    out.blockAlign = 2;
    EXPECT_EQ(writeWaveHeader(&out), statusOk);
    const unsigned char expected[44] = {
        'R', 'I', 'F', 'F', 42, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
        16, 0, 0, 0, 1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x88, 0x58, 0x01, 0,
        2, 0, 16, 0, 'd', 'a', 't', 'a', 6, 0, 0, 0,
    };
    EXPECT_EQ(contentsOf(out.file), std::string(reinterpret_cast<const char *>(expected), 44));
    std::fclose(out.file);

    // A stream opened read-only fails every write, which gives the write-error status.
    out.file = std::fopen("/dev/null", "rb");
    ASSERT_NE(out.file, nullptr);
    EXPECT_EQ(writeWaveHeader(&out), statusWriteError);
    std::fclose(out.file);
}

TEST(CopyFrames, SkipsThenCopiesAcrossChunks)
{
    for (uint16_t align = 1; align <= 4; align++) {
        const uint32_t frames = 250007; // several chunks for every block align
        std::string data = patternFrames(frames, align);
        WaveStream in{};
        in.file = streamOf(data);
        in.blockAlign = align;
        in.frames = frames;
        WaveStream out{};
        out.file = std::tmpfile();
        out.blockAlign = align;
        out.frames = 200000;
        // out.frames sets how many frames to copy. Positions count frames: 12345 skipped plus
        // 200000 copied ends at 212345.
        EXPECT_EQ(skipFrames(&in, 12345), statusOk);
        EXPECT_EQ(in.position, 12345u);
        EXPECT_EQ(copyFrames(&in, &out), statusOk);
        EXPECT_EQ(in.position, 212345u);
        EXPECT_EQ(out.position, 200000u);
        EXPECT_TRUE(contentsOf(out.file) == data.substr(12345u * align, 200000u * align)) << align;
        std::fclose(in.file);
        std::fclose(out.file);
    }
}

TEST(CopyFrames, ShortInputWritesTheWholeFramesReadAndFails)
{
    std::string data = patternFrames(100, 3);
    WaveStream in{};
    in.file = streamOf(data.substr(0, 3 * 40 + 2)); // 40 frames and a partial one
    in.blockAlign = 3;
    WaveStream out{};
    out.file = std::tmpfile();
    out.blockAlign = 3;
    out.frames = 100;
    EXPECT_EQ(skipFrames(&in, 10), statusOk);
    // Copying stops at the partial frame: after skipping 10, frames 10 to 39 arrive, 30 frames or
    // 90 bytes starting at byte 30.
    EXPECT_EQ(copyFrames(&in, &out), statusReadError);
    EXPECT_EQ(out.position, 30u);
    EXPECT_EQ(contentsOf(out.file), data.substr(30, 90));
    std::fclose(in.file);
    std::fclose(out.file);

    in.file = streamOf(data.substr(0, 3 * 5 + 1));
    in.position = 0;
    // Skipping 10 frames of 3 bytes from a 16-byte input gets through 5 whole frames before
    // failing, and position records those 5.
    EXPECT_EQ(skipFrames(&in, 10), statusReadError);
    EXPECT_EQ(in.position, 5u);
    std::fclose(in.file);
}

TEST(CopyFrames, WriteFailureIsReported)
{
    std::string data = patternFrames(40000, 2);
    WaveStream in{};
    in.file = streamOf(data);
    in.blockAlign = 2;
    WaveStream out{};
    // /dev/null opened read-only makes writes fail, so the copy must report it.
    out.file = std::fopen("/dev/null", "rb");
    ASSERT_NE(out.file, nullptr);
    out.blockAlign = 2;
    out.frames = 40000;
    EXPECT_EQ(copyFrames(&in, &out), statusWriteError);
    std::fclose(in.file);
    std::fclose(out.file);
}

CutValue plain(double v) { return {v, unitPlain}; }
CutValue seconds(double v) { return {v, unitSeconds}; }
// unitNone marks an option that was not given.
const CutValue none = {0.0, unitNone};

TEST(ComputeCut, RangesAndRefusals)
{
    struct Case {
        CutRequest request;
        int status;
        uint32_t start;
        uint32_t end;
    };
    const double huge = 1e308;
    // The rows show the rules: start below frames, end at most frames, start before end, and never
    // all three given. Values are rounded, so -0.5 becomes 0. A frequency is scaled by the rate
    // (0.25 × 44100 = 11025). Sums or differences that leave the 32-bit range or become infinite
    // are refused.
    const Case cases[] = {
        {{none, none, none}, statusOk, 0, 132300},
        {{plain(1), plain(2), none}, statusOk, 1, 2},
        {{seconds(1), seconds(2), none}, statusOk, 44100, 88200},
        {{none, none, plain(100)}, statusOk, 0, 100},
        {{none, plain(500), plain(100)}, statusOk, 400, 500},
        {{plain(7), none, plain(3)}, statusOk, 7, 10},
        {{plain(1.5), none, none}, statusOk, 2, 132300},
        {{plain(1.49), none, none}, statusOk, 1, 132300},
        {{plain(-0.5), plain(3), none}, statusOk, 0, 3}, // rounds to 0
        {{{0.25, unitFrequency}, none, none}, statusOk, 11025, 132300},
        {{none, plain(132300), none}, statusOk, 0, 132300},
        {{plain(132299), none, none}, statusOk, 132299, 132300},
        {{plain(10), plain(5), none}, statusInvalidTime, 0, 0},
        {{plain(5), plain(5), none}, statusInvalidTime, 0, 0},
        {{plain(1), plain(2), plain(3)}, statusInvalidTime, 0, 0},
        {{none, none, plain(0)}, statusInvalidTime, 0, 0},
        {{none, plain(0), none}, statusInvalidTime, 0, 0},
        {{none, plain(132301), none}, statusInvalidTime, 0, 0},
        {{plain(132300), none, none}, statusInvalidTime, 0, 0},
        {{plain(-5), none, none}, statusInvalidTime, 0, 0},
        {{plain(1e30), none, none}, statusInvalidTime, 0, 0},
        {{none, none, plain(1e30)}, statusInvalidTime, 0, 0},
        {{none, none, plain(-1)}, statusInvalidTime, 0, 0},
        {{none, plain(500), plain(-100)}, statusInvalidTime, 0, 0},
        {{none, plain(500), plain(501)}, statusInvalidTime, 0, 0},
        {{plain(4294967296.0), none, plain(-4294967000.0)}, statusInvalidTime, 0, 0},
        {{seconds(huge), none, none}, statusInvalidTime, 0, 0},        // infinite frames
        {{seconds(-huge), none, seconds(huge)}, statusInvalidTime, 0, 0}, // -inf + inf
        {{none, seconds(huge), seconds(huge)}, statusInvalidTime, 0, 0},  // inf - inf
    };
    // 132300 frames is 3 s at 44100 Hz.
    WaveStream in{};
    in.frames = 132300;
    in.sampleRate = 44100;
    in.blockAlign = 2;
    int row = 0;
    for (const Case &c : cases) {
        uint32_t start = 0;
        uint32_t end = 0;
        EXPECT_EQ(computeCut(&c.request, &in, &start, &end), c.status) << "row " << row;
        if (c.status == statusOk) {
            EXPECT_EQ(start, c.start) << "row " << row;
            EXPECT_EQ(end, c.end) << "row " << row;
        }
        row++;
    }
}

TEST(ComputeCut, RateZeroAndOutputSizeLimit)
{
    WaveStream in{};
    in.frames = 100;
    in.sampleRate = 0;
    in.blockAlign = 1;
    uint32_t start = 9;
    uint32_t end = 9;
    CutRequest request = {seconds(5), plain(10), none};
    // At rate 0, a time in seconds gives 0 frames, so the start falls to 0.
    EXPECT_EQ(computeCut(&request, &in, &start, &end), statusOk);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 10u);

    // An input claiming the largest data chunk: the cut must still leave
    // room for the output's RIFF size.
    in.frames = 0xFFFFFFFFu;
    in.sampleRate = 8000;
    request = {none, none, none};
    EXPECT_EQ(computeCut(&request, &in, &start, &end), statusInvalidTime);
    request = {none, plain(0xFFFFFFFFu - 36), none};
    // 0xFFFFFFFF − 36 one-byte frames plus 36 header bytes exactly fill the 32-bit RIFF size.
    EXPECT_EQ(computeCut(&request, &in, &start, &end), statusOk);
    EXPECT_EQ(end, 0xFFFFFFFFu - 36);
    request = {none, plain(0xFFFFFFFFu - 35), none};
    EXPECT_EQ(computeCut(&request, &in, &start, &end), statusInvalidTime);
    // 0x7FFFFFFF two-byte frames are 0xFFFFFFFE bytes, which leaves no room for the 36.
    in.frames = 0x7FFFFFFFu;
    in.blockAlign = 2;
    request = {none, none, none};
    EXPECT_EQ(computeCut(&request, &in, &start, &end), statusInvalidTime);
}

TEST(FormatCutSummary, MinutesSecondsAndZeroRate)
{
    struct Case {
        uint32_t frames, start, end, rate;
        const char *text;
    };
    // At rate 1, 4294967294 s is 71582788 minutes and 14 seconds; a rate of 0 gives 0:00.00.
    const Case cases[] = {
        {132300, 44100, 88200, 44100, "source has 132300 values, cut from pos. 44100 to pos. 88200, time: 0:01.00 s\n"},
        {560000, 0, 492000, 8000, "source has 560000 values, cut from pos. 0 to pos. 492000, time: 1:01.50 s\n"},
        {100, 10, 20, 0, "source has 100 values, cut from pos. 10 to pos. 20, time: 0:00.00 s\n"},
        {0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0xFFFFFFFFu,
         "source has 4294967295 values, cut from pos. 0 to pos. 4294967295, time: 0:01.00 s\n"},
        {0xFFFFFFFFu, 1, 0xFFFFFFFFu, 1,
         "source has 4294967295 values, cut from pos. 1 to pos. 4294967295, time: 71582788:14.00 s\n"},
    };
    for (const Case &c : cases) {
        // 160 bytes is enough for the longest line in these cases.
        char text[160];
        formatCutSummary(text, sizeof text, c.frames, c.start, c.end, c.rate);
        EXPECT_STREQ(text, c.text);
    }
}

} // namespace
