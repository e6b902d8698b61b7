/*
 * Checks the WAVE loader through two entry points, a file-layer handle and a C stdio stream, with
 * the sound system started on the fake device and files kept in a per-test temporary directory.
 * Input files are written with libsndfile and then patched by appending RIFF chunks or by
 * hand-built byte strings. The tests cover decoding formats and channel counts to one 16-bit
 * channel, reading loop points and play mode from "smpl", chunk walks that must stop on sizes
 * running past their container or the file, how much of an archive member a load reads, loading
 * from the stream's current position, and inputs that must give no sample.
 */
#include "sound/sound_fixture.h"
#include "sound/wave_fixture.h"

#include "fs/archive.h"
#include "fs/filesystem.h"
#include "sound/sound_layer.h"
#include "support/archive_writer.h"
#include "support/temp_dir.h"

#include <mikmod.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using soundtest::FakeSoundTest;
using soundtest::appendChunk;
using soundtest::constantFrames;
using soundtest::smplBody;
using soundtest::writeSndfile;

// Loads through the file layer, as the sample bank does.
SAMPLE *loadThroughFileLayer(const std::string &path)
{
    // The loader gets the address of the handle, and the handle is closed here after the load,
    // whether or not a sample came back.
    ZnFile *file = znFileOpen(path.c_str());
    if (file == nullptr)
        return nullptr;
    SAMPLE *sample = loadWaveSampleHandle(&file);
    znFileClose(file);
    return sample;
}

SAMPLE *loadThroughStream(const std::string &path, long offset = 0)
{
    FILE *stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr)
        return nullptr;
    // Starting past byte 0 lets StreamStartsWhereTheCallerStands check that the loader treats the
    // stream's current position as the start of the file.
    std::fseek(stream, offset, SEEK_SET);
    SAMPLE *sample = loadWaveSampleFromFile(stream);
    std::fclose(stream);
    return sample;
}

class WaveLoaderTest : public FakeSoundTest {
protected:
    // Each test gets its own directory, so files written under the same name in different tests do
    // not meet.
    testsupport::TempDir dir;
};

TEST_F(WaveLoaderTest, FormatsDecodeToSixteenBitMonoAtTheFileRate)
{
    struct Case {
        const char *name;
        int format, channels, rate, frames;
    } cases[] = {
        {"u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 22050, 1000},
        {"s16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 1500},
        {"s16low.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 11025, 700},
        {"ima.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 1, 22050, 2041},
        {"msadpcm.wav", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 1, 22050, 2036},
        // Several channels mix down to one: frames samples, not frames x channels.
        {"stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 32000, 900},
        {"six.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 6, 48000, 300},
        // Not RIFF/WAVE, but libsndfile reads it.
        {"tone.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 16000, 400},
    };
    // Every case is a constant 1200 signal of frames x channels interleaved values, loaded once
    // through the file layer and once through a stream; each load must give 16-bit data at the
    // file's rate, no play mode, and a loop covering the whole sample.
    for (const Case &c : cases) {
        std::string path = dir.file(c.name);
        ASSERT_TRUE(writeSndfile(path, c.format, c.channels, c.rate,
                                 constantFrames(static_cast<size_t>(c.frames * c.channels), 1200)))
            << c.name;
        for (int viaStream = 0; viaStream < 2; ++viaStream) {
            SAMPLE *sample = viaStream ? loadThroughStream(path) : loadThroughFileLayer(path);
            ASSERT_NE(sample, nullptr) << c.name;
            EXPECT_EQ(sample->speed, static_cast<ULONG>(c.rate)) << c.name;
            // ADPCM files end on a whole block.
            EXPECT_GE(sample->length, static_cast<ULONG>(c.frames)) << c.name;
            // The upper bound leaves room for ADPCM padding to a whole block while still rejecting
            // a length counted in frames x channels.
            EXPECT_LT(sample->length, static_cast<ULONG>(c.frames + 1024)) << c.name;
            EXPECT_EQ(sample->flags & (SF_16BITS | SOUND_PLAY_BITS), SF_16BITS) << c.name;
            EXPECT_EQ(sample->volume, 64);
            EXPECT_EQ(sample->loopstart, 0u);
            EXPECT_EQ(sample->loopend, sample->length);
            freeMixerSample(sample);
        }
    }
}

TEST_F(WaveLoaderTest, SmplLoopSetsLoopPointsAndPlayMode)
{
    struct Case {
        const char *what;
        std::string junk;     // an odd-sized chunk before "smpl" ("" = none)
        std::string body;
        int64_t declaredSize; // -1 = the body's size
        uint32_t loopStart, loopEnd;
        int mode;
    } cases[] = {
        {"ping-pong after odd chunk", "abc", smplBody(1, 1, 100, 900), -1, 100, 900, SOUND_PLAY_PINGPONG},
        {"forward", "", smplBody(1, 0, 10, 2000), -1, 10, 2000, SOUND_PLAY_LOOP},
        {"reverse", "x", smplBody(2, 2, 0, 50), -1, 0, 50, SOUND_PLAY_REVERSE},
        {"unknown type", "", smplBody(1, 9, 100, 900), -1, 100, 900, 0},
        {"no loops", "", smplBody(0, 0, 100, 900), -1, 0, 3000, 0},
        {"end past the sample is clamped", "", smplBody(1, 0, 100, 99999), -1, 100, 3000, SOUND_PLAY_LOOP},
        {"start not before end is ignored", "", smplBody(1, 0, 900, 100), -1, 0, 3000, SOUND_PLAY_LOOP},
        {"start past the sample is ignored", "", smplBody(1, 0, 5000, 6000), -1, 0, 3000, SOUND_PLAY_LOOP},
        {"record missing", "", smplBody(1, 0, 100, 900, false), -1, 0, 3000, 0},
        {"header cut short", "", std::string(20, '\0'), -1, 0, 3000, 0},
        {"size beyond the file", "", smplBody(1, 0, 100, 900), 0x7FFFFFF0, 0, 3000, 0},
    };
    for (const Case &c : cases) {
        // The file is written afresh for each case, so chunks appended by earlier cases do not
        // pile up.
        std::string path = dir.file("loop.wav");
        ASSERT_TRUE(writeSndfile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, constantFrames(3000, 500)));
        if (!c.junk.empty()) {
            // An odd-sized body is followed by a pad byte, so "smpl" is found only if the walk
            // steps over that pad.
            ASSERT_TRUE(appendChunk(path, "junk", c.junk));
        }
        ASSERT_TRUE(appendChunk(path, "smpl", c.body, c.declaredSize));
        SAMPLE *sample = loadThroughFileLayer(path);
        ASSERT_NE(sample, nullptr) << c.what;
        EXPECT_EQ(sample->length, 3000u) << c.what;
        EXPECT_EQ(sample->loopstart, c.loopStart) << c.what;
        EXPECT_EQ(sample->loopend, c.loopEnd) << c.what;
        EXPECT_EQ(sample->flags & SOUND_PLAY_BITS, c.mode) << c.what;
        freeMixerSample(sample);
    }
}

TEST_F(WaveLoaderTest, ChunkSizeRunningPastTheEndStopsTheWalk)
{
    std::string path = dir.file("huge.wav");
    ASSERT_TRUE(writeSndfile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, constantFrames(800, 500)));
    // A declared size of 0xFFFFFFFF runs past the end of the file, so the walk must stop there and
    // never reach the "smpl" chunk after it; a sample, if one loads, keeps the default loop.
    ASSERT_TRUE(appendChunk(path, "junk", "abcd", 0xFFFFFFFF));
    ASSERT_TRUE(appendChunk(path, "smpl", smplBody(1, 0, 100, 200)));
    SAMPLE *sample = loadThroughFileLayer(path);
    if (sample != nullptr) { // libsndfile may refuse the file; either way no crash
        EXPECT_EQ(sample->loopstart, 0u);
        EXPECT_EQ(sample->loopend, sample->length);
        freeMixerSample(sample);
    }
}

// A LIST chunk ahead of the format: a whole one is passed over; one whose
// sub-chunk claims more than the list holds (the sound file library loops
// on it for minutes) or that runs past the file gives no sample, at once.
TEST_F(WaveLoaderTest, ListChunksMustHoldTheirSubChunks)
{
    std::string good = dir.file("plain.wav");
    ASSERT_TRUE(writeSndfile(good, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, constantFrames(400, 700)));
    // Everything after the 12-byte RIFF/WAVE header, that is, the format and data chunks, so a
    // LIST can be put ahead of them.
    std::string chunks = testsupport::readFile(good).substr(12);
    // Both builders write an id, a declared size that may differ from the real body, then the
    // body, so sizes can lie on purpose.
    auto list = [](const std::string &body, uint32_t declared) {
        std::string out = "LIST";
        soundtest::putU32(out, declared);
        return out + body;
    };
    auto subChunk = [](const char *id, const std::string &body, uint32_t declared) {
        std::string out(id, 4);
        soundtest::putU32(out, declared);
        return out + body;
    };
    std::string name = subChunk("INAM", std::string("tone", 4), 4);
    struct Case {
        const char *what;
        std::string listChunk;
        bool loads;
    } cases[] = {
        {"a whole list", list("INFO" + name, 4 + (uint32_t)name.size()), true},
        {"a sub-chunk past its list", list("INFO" + subChunk("INAM", "", 0xFFFFFFF3u), 10), false},
        {"a sub-chunk header cut by its list", list("INFOIN", 6), false},
        {"a list past the file", list("INFO" + name, 0x7FFFFFF0u), false},
    };
    for (const Case &c : cases) {
        std::string file = "RIFF";
        // The RIFF size counts "WAVE" plus all chunks after it, so only the LIST itself is wrong
        // in the failing cases.
        soundtest::putU32(file, (uint32_t)(4 + c.listChunk.size() + chunks.size()));
        file += "WAVE" + c.listChunk + chunks;
        std::string path = dir.file("listed.wav");
        ASSERT_TRUE(testsupport::writeFile(path, file));
        SAMPLE *sample = loadThroughFileLayer(path);
        EXPECT_EQ(sample != nullptr, c.loads) << c.what;
        if (sample != nullptr) {
            EXPECT_EQ(sample->length, 400u) << c.what;
            freeMixerSample(sample);
        }
    }
    // The input the WAVE fuzzer found looping in the library (a LIST of 10
    // bytes whose sub-chunk claims 4 GB): refused, and at once.
    const char *found =
        "5249464660000000574156454c4953540a000000494e464f499f793ef3ffffff"
        "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
        "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
        "ffffffd96d7ce61260b3da5453f9cd864724c0c73a66b4052d46000021";
    std::string bytes;
    // Turns each pair of hex digits into one byte; a trailing single digit would be dropped.
    for (const char *h = found; h[0] && h[1]; h += 2)
        bytes.push_back(static_cast<char>(std::stoi(std::string(h, 2), nullptr, 16)));
    std::string path = dir.file("looping.wav");
    ASSERT_TRUE(testsupport::writeFile(path, bytes));
    EXPECT_EQ(loadThroughFileLayer(path), nullptr);
}

// A member of a mounted archive is positioned by reading: a seek from its
// start reopens it and reads up to the offset. The loader seeks forward by
// reading on and takes the loop as it walks past it, so a long sample whose
// chunks follow its data costs three passes over the member, not one for
// each seek.
TEST_F(WaveLoaderTest, ArchiveMembersAreReadAFewTimesAtMost)
{
    std::string wave = dir.file("long.wav");
    ASSERT_TRUE(writeSndfile(wave, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, constantFrames(300000, 900)));
    ASSERT_TRUE(appendChunk(wave, "smpl", smplBody(1, 0, 1000, 200000)));
    ASSERT_TRUE(appendChunk(wave, "LIST", "INFO" + std::string("INAM\x04\0\0\0tone", 12)));
    std::string bytes = testsupport::readFile(wave);
    // The member is the whole WAVE file, with "smpl" and LIST placed after its 600000 bytes of
    // sample data, so the loop is found only by reading past the data.
    testsupport::ArchiveWriter writer(259, 16);
    writer.addMember("long.wav", std::vector<uint8_t>(bytes.begin(), bytes.end()));
    std::vector<uint8_t> archive = writer.bytes();
    std::string archivePath = dir.file("game.data");
    ASSERT_TRUE(testsupport::writeFile(archivePath, std::string(archive.begin(), archive.end())));

    static std::vector<uint8_t> block;
    ZnFsConfig config{64, 1, 64, 0, 95, 0, nullptr};
    // znFsComputeSize fills in memorySize before the block can be allocated; znFsInit needs that
    // block, and mounting needs the initialised file system, so the order of these steps matters.
    ASSERT_EQ(znFsComputeSize(&config), 1);
    block.assign(static_cast<size_t>(config.memorySize), 0);
    config.memoryBlock = block.data();
    ASSERT_EQ(znFsInit(&config), 1);
    ASSERT_EQ(znMountArchive(archivePath.c_str()), 1);
    // Static so that the lambda, which captures nothing, can reach it and still convert to a plain
    // callback; it is reset to 0 for each run.
    static int64_t counted;
    counted = 0;
    setLoadProgressCallback([](int read) { counted += read; });

    SAMPLE *sample = loadThroughFileLayer("long.wav");
    // The callback is cleared and the archive unmounted before any ASSERT, so a failed check does
    // not leave them set for later tests.
    setLoadProgressCallback(nullptr);
    znUnmountArchives();
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->length, 300000u);
    EXPECT_EQ(sample->loopstart, 1000u);
    EXPECT_EQ(sample->loopend, 200000u);
    freeMixerSample(sample);
    // Three passes: the chunk walk, the decoder's look past the data for
    // more chunks, the data itself; and a few windows read again where the
    // decoder steps back.
    EXPECT_LE(counted, 3 * static_cast<int64_t>(bytes.size()) + 4 * 32768)
        << "bytes read for a member of " << bytes.size();
}

TEST_F(WaveLoaderTest, StreamStartsWhereTheCallerStands)
{
    std::string wave = dir.file("inner.wav");
    ASSERT_TRUE(writeSndfile(wave, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, constantFrames(600, 500)));
    ASSERT_TRUE(appendChunk(wave, "smpl", smplBody(1, 0, 50, 500)));
    // 37 junk bytes come before the WAVE data; the stream is placed at byte 37, and the loop from
    // "smpl" (50 to 500) is expected, so chunk offsets must be taken from that position, not from
    // the file's start.
    std::string joined = std::string(37, 'z') + testsupport::readFile(wave);
    std::string path = dir.file("joined.bin");
    ASSERT_TRUE(testsupport::writeFile(path, joined));
    SAMPLE *sample = loadThroughStream(path, 37);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->length, 600u);
    EXPECT_EQ(sample->loopstart, 50u);
    EXPECT_EQ(sample->loopend, 500u);
    freeMixerSample(sample);
}

TEST_F(WaveLoaderTest, UnreadableFilesGiveNoSample)
{
    std::string good = dir.file("good.wav");
    ASSERT_TRUE(writeSndfile(good, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, constantFrames(500, 500)));
    std::string bytes = testsupport::readFile(good);
    struct Case {
        const char *what;
        std::string data;
    } cases[] = {
        {"empty", ""},
        {"riff only", "RIFF"},
        {"header only", bytes.substr(0, 12)},
        {"cut in the format", bytes.substr(0, 30)},
        {"text", "this is not a sound file at all, not even close"},
        {"zero frames", bytes.substr(0, 44).replace(40, 4, std::string(4, '\0'))},
    };
    // Each input must give nullptr by both routes: empty, the RIFF id alone, the 12-byte header, a
    // cut at byte 30 inside the format, plain text, and a 44-byte file whose four bytes at offset
    // 40 are zeroed so no frames remain.
    for (const Case &c : cases) {
        std::string path = dir.file("bad.wav");
        ASSERT_TRUE(testsupport::writeFile(path, c.data));
        SAMPLE *sample = loadThroughFileLayer(path);
        EXPECT_EQ(sample, nullptr) << c.what;
        freeMixerSample(sample);
        sample = loadThroughStream(path);
        EXPECT_EQ(sample, nullptr) << c.what;
        freeMixerSample(sample);
    }
}

} // namespace
