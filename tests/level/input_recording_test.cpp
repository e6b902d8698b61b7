// Input recordings: loading and sharing streams, the data area, playback
// step by step, and damaged or missing files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "entity/entity_lib.h"
#include "fs/filesystem.h"
#include "level/input_recording.h"
#include "level/input_recording_writer.h"
#include "level/level_local.h"
#include "platform/input.h"
#include "port/glfw2.h"
#include "port/glfw2_fake.h"
#include "support/temp_dir.h"
#include "folder_names.h"

using namespace testsupport;

namespace {

using Bytes = std::vector<uint8_t>;

using writers::KeyChunkDesc;
using writers::PadChunkDesc;
using writers::RecordingHeaderDesc;

// A header alone, with any data length it claims.
Bytes header(uint32_t chunkCount, uint32_t dataLength, uint32_t flag = 0, uint32_t magic = RECORDING_MAGIC,
             uint32_t version = RECORDING_VERSION)
{
    // No chunks are passed, so the file holds just the header; dataLength is whatever the caller
    // claims, which lets a case build a header whose length disagrees with the bytes after it, as
    // "huge length" does with 0xFFFFFFF0.
    RecordingHeaderDesc h;
    h.magic = magic;
    h.version = version;
    h.flag = flag;
    // The value 5 reappears in bits 1 to 3 of a loaded stream's flags, which SameNameSharesStreams
    // checks as (flags >> 1) & 7.
    h.streamFlags = 0x5;
    h.chunkCount = chunkCount;
    h.dataLength = dataLength;
    return writers::writePadRecording({}, h);
}

// A pad file; the chunk count defaults to the chunks after the first.
Bytes padFile(const std::vector<PadChunkDesc> &chunks, long chunkCount = -1, uint32_t flag = 0)
{
    RecordingHeaderDesc h;
    h.flag = flag;
    h.streamFlags = 0x5;
    h.chunkCount = chunkCount;
    return writers::writePadRecording(chunks, h);
}

// Keyboard counterpart of padFile: each chunk is a frame count and the key codes held through
// those frames, so {2, {65, 300}} keeps keys 65 and 300 down for two steps.
Bytes keyFile(const std::vector<KeyChunkDesc> &chunks, long chunkCount = -1)
{
    RecordingHeaderDesc h;
    h.streamFlags = 0x5;
    h.chunkCount = chunkCount;
    return writers::writeKeyRecording(chunks, h);
}

// Each test gets a temporary start directory with a demos folder, a file system running in a
// memory block owned by the fixture, and a level whose recording tables point into fixture
// vectors; TearDown detaches currentLevel and shuts the file system down.
class RecordingTest : public testing::Test {
protected:
    void SetUp() override
    {
        // znFsComputeSize fills memorySize, which then sizes the block handed to znFsInit; the
        // block is a member so it outlives the file system until TearDown.
        ZnFsConfig fs{64, 2, 64, 64, 95, 0, nullptr};
        ASSERT_EQ(znFsComputeSize(&fs), 1);
        fsBlock_.assign((size_t)fs.memorySize, 0);
        fs.memoryBlock = fsBlock_.data();
        ASSERT_EQ(znFsInit(&fs), 1);
        // The data root is the start directory itself, and recordings are looked up under demos/,
        // which must exist before any save.
        setStartDirectory((dir_.path() + "/").c_str());
        setDataFolder("", DATA_FOLDER_ROOT);
        setDataFolder("demos/", RECORDING_FOLDER);
        ASSERT_EQ(mkdir(dir_.file("demos").c_str(), 0700), 0);
        arena(25600);
        clearKeyboardState();
    }
    void TearDown() override
    {
        currentLevel = nullptr;
        znFsShutdown();
    }
    // Rebuilds every table from scratch: storage for 2 sets and 6 streams filled with 0xAB, so
    // only the clear calls below can make them read as empty, and a scratch vector one byte longer
    // than the scratchBytes the level is told.
    void arena(uint32_t scratch)
    {
        sets_.assign(2 * 72, 0xAB);
        streams_.assign(6 * 44, 0xAB);
        scratch_.assign(scratch + 1, 0);
        level_->recordingSets = sets_.data();
        level_->recordingStreams = streams_.data();
        level_->recordingSetCount = 2;
        level_->recordingStreamCount = 6;
        level_->scratchArea = scratch_.data();
        level_->scratchBytes = scratch;
        level_->scratchCursor = scratch_.data();
        level_->scratchUsed = 0;
        // currentLevel is assigned before the clears so they, and every later recording call, work
        // on these tables.
        currentLevel = level_.get();
        clearRecordingSets();
        clearInputStreams();
    }
    void save(const std::string &name, const Bytes &bytes)
    {
        ASSERT_TRUE(writeFile(dir_.file("demos/" + name), bytes.data(), bytes.size()));
    }
    // Nothing claimed: every set free, every stream unloaded, no data.
    void expectEmpty()
    {
        // The bounds match the 2 sets and 6 streams that arena installs.
        for (int i = 0; i < 2; i++)
            EXPECT_EQ(getRecordingSet(i)->flags & RECORDING_SET_USED, 0) << "set " << i;
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(getInputStream(i)->flags, 0) << "stream " << i;
        EXPECT_EQ(level_->scratchUsed, 0u);
    }
    // A separate LevelManager is the playback target, so its pads start cleared and stay apart
    // from the level's own pads.
    std::unique_ptr<LevelManager> newEntity()
    {
        std::unique_ptr<LevelManager> e(new LevelManager());
        clearPadState(&e->pad1);
        clearPadState(&e->pad2);
        return e;
    }

    TempDir dir_;
    std::vector<uint8_t> fsBlock_, sets_, streams_, scratch_;
    std::unique_ptr<LevelManager> level_{new LevelManager()};
};

} // namespace

TEST_F(RecordingTest, SameNameSharesStreams)
{
    Bytes joy1 = padFile({{2, 0x1, {1, 2, 3}}, {1, 0x2, {4, 5, 6}}});
    Bytes joy2 = padFile({{5, 0x4, {7, 8, 9}}});
    Bytes keyb = keyFile({{1, {65, 66}}});
    save("demo.joy1", joy1);
    save("demo.joy2", joy2);
    save("demo.keyb", keyb);
    // Both loads of one name succeed, in sets 0 and 1; the third finds both sets taken.
    int a = loadInputRecording("demo");
    int b = loadInputRecording("demo");
    ASSERT_EQ(a, 0);
    ASSERT_EQ(b, 1);
    EXPECT_EQ(loadInputRecording("demo"), -1); // no free set
    // Shared streams hold their data once: scratch grows by the three files' sizes minus their
    // headers, not by twice that.
    uint32_t once = (uint32_t)(joy1.size() + joy2.size() + keyb.size() - 3 * RECORDING_HEADER_BYTES);
    EXPECT_EQ(level_->scratchUsed, once);
    for (int row = 0; row < 3; row++) {
        int stream = getRecordingSet(a)->stream[row];
        ASSERT_GE(stream, 0);
        EXPECT_EQ(getRecordingSet(b)->stream[row], stream);
        // Bits 4 and up count the sets using a stream, here 2, and bits 1 to 3 carry the header's
        // streamFlags of 5.
        EXPECT_EQ(getInputStream(stream)->flags >> 4, 2);
        EXPECT_EQ((getInputStream(stream)->flags >> 1) & 7, 5);
    }
    EXPECT_STREQ(getInputStream(getRecordingSet(a)->stream[RECORDING_KEYB])->name, "demo.keyb");

    // Set b still uses every stream, so releasing a frees no data.
    releaseInputRecording(a);
    EXPECT_EQ(level_->scratchUsed, once);
    int stream = getRecordingSet(b)->stream[RECORDING_JOY1];
    // 0x1 | 0xA | 0x10 is bit 0 set, streamFlags 5 shifted left by one, and a count of one set.
    EXPECT_EQ(getInputStream(stream)->flags, 0x1 | 0xA | 0x10);
    releaseInputRecording(b);
    // A second release of b, a negative index and index 2, past the two sets, must all be ignored;
    // then b's release leaves no stream and no data.
    releaseInputRecording(b); // a free set is ignored
    releaseInputRecording(-1);
    releaseInputRecording(2);
    expectEmpty();
}

TEST_F(RecordingTest, PadPlaybackFollowsChunkFrames)
{
    // Two chunks of 3 and 2 frames, chunk count 1.
    save("pads.joy1", padFile({{3, 0x11, {10, 20, 30}}, {2, 0x22, {-1, -2, -3}}}, 1));
    save("pads.joy2", padFile({{9, 0x5, {0, 0, 7}}}, 1));
    // Chunk count 1 on joy1 means one chunk after the first.
    int set = loadInputRecording("pads");
    ASSERT_EQ(set, 0);
    auto e = newEntity();
    restartInputRecording(e.get(), set);
    EXPECT_TRUE(e->flags & ENTITY_RECORDING_RUNNING);
    EXPECT_EQ(e->recording, set);
    // The test expects the first chunk's three frames of 0x11, then 0x22 on step four, then a stop
    // on step five.
    const uint16_t expected[4] = {0x11, 0x11, 0x11, 0x22};
    for (int step = 0; step < 4; step++) {
        stepInputRecording(e.get(), set);
        ASSERT_TRUE(e->flags & ENTITY_RECORDING_RUNNING) << "step " << step + 1;
        EXPECT_EQ(e->pad1.current, expected[step]) << "step " << step + 1;
        EXPECT_EQ(e->pad2.current, 0x5);
        EXPECT_EQ(e->pad2.axisZ, 7);
    }
    // The axes come from the chunk applied last, and previous holds the button word of the frame
    // before.
    EXPECT_EQ(e->pad1.axisX, -1);
    EXPECT_EQ(e->pad1.axisY, -2);
    EXPECT_EQ(e->pad1.axisZ, -3);
    EXPECT_EQ(e->pad1.previous, 0x11);
    stepInputRecording(e.get(), set);
    EXPECT_FALSE(e->flags & ENTITY_RECORDING_RUNNING);

    // Restarting plays from the beginning again.
    restartInputRecording(e.get(), set);
    // After a restart, the first step shows the first chunk again.
    stepInputRecording(e.get(), set);
    EXPECT_TRUE(e->flags & ENTITY_RECORDING_RUNNING);
    EXPECT_EQ(e->pad1.current, 0x11);
}

TEST_F(RecordingTest, ZeroChunkCountStopsAtOnce)
{
    // Joy1 claims no chunks after the first while joy2 claims 3; the first step must stop playback
    // before any chunk reaches pad1, so one stream ending stops the whole set.
    save("zero.joy1", padFile({{4, 0x8, {1, 1, 1}}}, 0));
    save("zero.joy2", padFile({{4, 0x8, {1, 1, 1}}}, 3));
    int set = loadInputRecording("zero");
    ASSERT_GE(set, 0);
    auto e = newEntity();
    restartInputRecording(e.get(), set);
    stepInputRecording(e.get(), set);
    EXPECT_FALSE(e->flags & ENTITY_RECORDING_RUNNING);
    EXPECT_EQ(e->pad1.current, 0);
    EXPECT_EQ(e->pad1.axisX, 0);
}

TEST_F(RecordingTest, HeldButtonShowsOnePressedEdge)
{
    save("held.joy1", padFile({{1, 0x3, {}}, {1, 0x3, {}}, {1, 0x1, {}}, {1, 0x1, {}}}));
    save("held.joy2", padFile({{9, 0, {}}, {9, 0, {}}}));
    int set = loadInputRecording("held");
    ASSERT_GE(set, 0);
    auto e = newEntity();
    restartInputRecording(e.get(), set);
    // Pressed is current bits not in previous, released the reverse: 0x3 over 0 gives pressed 0x3,
    // 0x3 again gives nothing, and 0x1 after 0x3 gives released 0x2.
    const uint16_t pressed[3] = {0x3, 0x0, 0x0};
    const uint16_t released[3] = {0x0, 0x0, 0x2};
    for (int step = 0; step < 3; step++) {
        stepInputRecording(e.get(), set);
        updatePadEdgesAndMasks(&e->pad1);
        EXPECT_EQ(e->pad1.pressed, pressed[step]) << step;
        EXPECT_EQ(e->pad1.released, released[step]) << step;
    }

    // Edges come from the unmasked words (pressed 0x00F0, released 0x0F00), and then current is
    // masked: 0x00F0 & 0xFFDF = 0x00D0, & 0xFF7F = 0x0050, | 0x0001 = 0x0051.
    PadState pad{};
    pad.current = 0x00F0;
    pad.previous = 0x0F00;
    pad.andMask1 = 0xFFDF;
    pad.andMask2 = 0xFFFF;
    pad.andMask3 = 0xFF7F;
    pad.orMask2 = 0x0001;
    updatePadEdgesAndMasks(&pad);
    EXPECT_EQ(pad.pressed, 0x00F0);
    EXPECT_EQ(pad.released, 0x0F00);
    EXPECT_EQ(pad.current, 0x0051);
}

TEST_F(RecordingTest, KeyboardReplay)
{
    save("keys.keyb", keyFile({{2, {65, 300}}, {1, {66}}, {1, {}}}, 1));
    // The flag 1 on keys.joy1 is what turns keyboard replay on.
    save("keys.joy1", padFile({{9, 0, {}}, {9, 0, {}}}, 1, 1));
    save("keys.joy2", padFile({{9, 0, {}}, {9, 0, {}}}, 1));
    // The same keys without the ".joy1" flag: not replayed.
    save("quiet.keyb", keyFile({{2, {67}}}, 1));
    save("quiet.joy1", padFile({{9, 0, {}}}, 1, 0));
    save("quiet.joy2", padFile({{9, 0, {}}}, 1));

    int set = loadInputRecording("keys");
    ASSERT_GE(set, 0);
    auto e = newEntity();
    restartInputRecording(e.get(), set);
    const bool a[3] = {true, true, false}, b[3] = {false, false, true};
    for (int step = 0; step < 3; step++) {
        // The state is cleared before each step, so a key reads as down only if that step set it.
        clearKeyboardState();
        stepInputRecording(e.get(), set);
        EXPECT_EQ(isKeyDown(65) != 0, a[step]) << step;
        EXPECT_EQ(isKeyDown(300) != 0, a[step]) << step;
        EXPECT_EQ(isKeyDown(66) != 0, b[step]) << step;
        EXPECT_TRUE(e->flags & ENTITY_RECORDING_RUNNING);
    }
    clearKeyboardState();
    // The fourth step stops the run, with the keyboard's chunk count of 1: the first chunk's two
    // frames, then the second chunk's one.
    stepInputRecording(e.get(), set);
    EXPECT_FALSE(e->flags & ENTITY_RECORDING_RUNNING);
    EXPECT_FALSE(isKeyDown(66));
    releaseInputRecording(set);

    set = loadInputRecording("quiet");
    ASSERT_GE(set, 0);
    // Quiet.joy1 has flag 0, so the set is marked as having no keyboard and key 67 is never set.
    EXPECT_TRUE(getRecordingSet(set)->flags & RECORDING_NO_KEYBOARD);
    restartInputRecording(e.get(), set);
    clearKeyboardState();
    stepInputRecording(e.get(), set);
    EXPECT_FALSE(isKeyDown(67));
}

TEST_F(RecordingTest, NoKeyboardFileStillPlaysPads)
{
    save("pad.joy1", padFile({{2, 0x40, {}}, {2, 0x40, {}}}, 1, 1));
    save("pad.joy2", padFile({{2, 0, {}}, {2, 0, {}}}, 1));
    int set = loadInputRecording("pad");
    ASSERT_GE(set, 0);
    // With no .keyb file, the keyboard slot is -1 and the set still loads and plays, even though
    // joy1 asks for keyboard replay.
    EXPECT_EQ(getRecordingSet(set)->stream[RECORDING_KEYB], -1);
    auto e = newEntity();
    restartInputRecording(e.get(), set);
    stepInputRecording(e.get(), set);
    EXPECT_TRUE(e->flags & ENTITY_RECORDING_RUNNING);
    EXPECT_EQ(e->pad1.current, 0x40);
}

TEST_F(RecordingTest, FreeingABlockMovesTheLaterStreams)
{
    save("a.joy1", padFile({{1, 0xA, {}}, {1, 0xA, {}}}));
    save("a.joy2", padFile({{1, 0xA, {}}, {1, 0xA, {}}}));
    save("b.joy1", padFile({{1, 0xB1, {}}, {1, 0xB2, {}}}));
    save("b.joy2", padFile({{1, 0xB3, {}}, {1, 0xB4, {}}}));
    int a = loadInputRecording("a");
    int b = loadInputRecording("b");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // Each of the four streams here takes 32 bytes of scratch, so 4 * 32 = 128 in all.
    EXPECT_EQ(level_->scratchUsed, 4u * 32);
    releaseInputRecording(a);
    // Freeing a's block moves b's data down, to offsets 0 and 32, and playback must still read b's
    // own button words from there.
    EXPECT_EQ(level_->scratchUsed, 2u * 32);
    EXPECT_EQ(getInputStream(getRecordingSet(b)->stream[RECORDING_JOY1])->dataOffset, 0u);
    EXPECT_EQ(getInputStream(getRecordingSet(b)->stream[RECORDING_JOY2])->dataOffset, 32u);
    auto e = newEntity();
    restartInputRecording(e.get(), b);
    stepInputRecording(e.get(), b);
    EXPECT_EQ(e->pad1.current, 0xB1);
    EXPECT_EQ(e->pad2.current, 0xB3);
    stepInputRecording(e.get(), b);
    EXPECT_EQ(e->pad1.current, 0xB2);
    EXPECT_EQ(e->pad2.current, 0xB4);
}

TEST_F(RecordingTest, ChunksBeyondTheDataStopTheStream)
{
    // Chunk counts that claim more chunks than the data holds.
    save("over.joy1", padFile({{1, 0x1, {}}, {1, 0x2, {}}}, 50));
    save("over.joy2", padFile({{100, 0, {}}}, 50));
    Bytes keyb = keyFile({{1, {65}}}, 50);
    keyb.push_back(1);
    keyb.push_back(0);
    keyb.push_back(0xFF); // a second chunk of 0x3FFF keys cut short
    keyb.push_back(0xFF);
    // Byte 20 is patched to the new data length so the header covers the four appended bytes; one
    // byte holds it only while the length stays below 256.
    keyb[20] = (uint8_t)(keyb.size() - RECORDING_HEADER_BYTES);
    save("over.keyb", keyb);
    // This rewrites over.joy1 with flag 1 so the keyboard stream is replayed too.
    Bytes joy1 = padFile({{1, 0x1, {}}, {1, 0x2, {}}}, 50, 1);
    save("over.joy1", joy1);
    int set = loadInputRecording("over");
    ASSERT_GE(set, 0);
    auto e = newEntity();
    restartInputRecording(e.get(), set);
    stepInputRecording(e.get(), set);
    EXPECT_TRUE(isKeyDown(65));
    EXPECT_TRUE(e->flags & ENTITY_RECORDING_RUNNING);
    stepInputRecording(e.get(), set);
    EXPECT_FALSE(e->flags & ENTITY_RECORDING_RUNNING); // the keyboard ran out
    EXPECT_EQ(e->pad1.current, 0x2);
    // The flag is set again by hand to show that the pad streams, claiming 50 chunks but holding
    // 2, also stop and keep their last word.
    e->flags |= ENTITY_RECORDING_RUNNING;
    stepInputRecording(e.get(), set);
    EXPECT_FALSE(e->flags & ENTITY_RECORDING_RUNNING); // so did the pads
    EXPECT_EQ(e->pad1.current, 0x2);
}

TEST_F(RecordingTest, FailedLoadsClaimNothing)
{
    Bytes good1 = padFile({{1, 0x1, {}}, {1, 0x2, {}}});
    Bytes good2 = padFile({{1, 0x1, {}}});
    Bytes truncated = good2;
    truncated.resize(truncated.size() - 1);
    struct Case {
        const char *what;
        std::vector<std::pair<std::string, Bytes>> files;
        uint32_t scratch;
    };
    // Each case must return -1 and leave no set, stream or scratch byte claimed; "area full" gives
    // a 40-byte scratch area and "keyboard short" reads a truncated file as the keyboard stream.
    std::vector<Case> cases = {
        {"no joy1", {{"x.joy2", good2}}, 25600},
        {"no joy2", {{"x.joy1", good1}}, 25600},
        {"joy2 magic", {{"x.joy1", good1}, {"x.joy2", header(0, 0, 0, 0xCACACACB)}}, 25600},
        {"joy1 version", {{"x.joy1", header(0, 0, 0, RECORDING_MAGIC, 257)}, {"x.joy2", good2}}, 25600},
        {"short header", {{"x.joy1", Bytes(good1.begin(), good1.begin() + 20)}, {"x.joy2", good2}}, 25600},
        {"short data", {{"x.joy1", good1}, {"x.joy2", truncated}}, 25600},
        {"huge length", {{"x.joy1", good1}, {"x.joy2", header(0, 0xFFFFFFF0u)}}, 25600},
        {"area full", {{"x.joy1", good1}, {"x.joy2", good2}, {"x.keyb", keyFile({{1, {1, 2, 3}}})}}, 40},
        {"keyboard short", {{"x.keyb", truncated}, {"x.joy1", good1}, {"x.joy2", good2}}, 25600},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto &f : c.files)
            save(f.first, f.second);
        // The arena is rebuilt after saving so each case starts with empty tables and its own
        // scratch size.
        arena(c.scratch);
        EXPECT_EQ(loadInputRecording("x"), -1);
        expectEmpty();
        // The files are removed so a case never sees an earlier case's files.
        for (const char *ext : {".joy1", ".joy2", ".keyb"})
            remove(dir_.file(std::string("demos/x") + ext).c_str());
    }

    // A shared stream survives another set's failed load.
    save("s.joy1", good1);
    save("s.joy2", good2);
    save("t.joy1", good1);
    int s = loadInputRecording("s");
    ASSERT_GE(s, 0);
    uint32_t used = level_->scratchUsed;
    // Set t has no .joy2 file, so its load fails; scratch stays the same and s's stream still
    // counts one set, so the failure undid only its own claims.
    EXPECT_EQ(loadInputRecording("t"), -1);
    EXPECT_EQ(level_->scratchUsed, used);
    EXPECT_EQ(getInputStream(getRecordingSet(s)->stream[0])->flags >> 4, 1);

    // Empty names, names with a ".." component and names too long for a
    // stream are never opened.
    save("u.joy1", good1);
    save("u.joy2", good2);
    for (const char *bad : {"", "../demos/u", "..\\demos\\u", "a-name-far-too-long-for-a-stream"})
        EXPECT_EQ(loadInputRecording(bad), -1) << bad;
    EXPECT_EQ(loadInputRecording(nullptr), -1);
    // Set 0 is still held by s, so u lands in set 1.
    EXPECT_EQ(loadInputRecording("u"), 1);

    // Indices outside the tables are ignored.
    auto e = newEntity();
    // Index 7 is past the 2 sets and -1 is negative; these calls, like releaseInputStream(99),
    // must do nothing, so the fresh entity never starts running.
    restartInputRecording(e.get(), 7);
    stepInputRecording(e.get(), -1);
    EXPECT_EQ(readPadChunk(0, 2), 0);
    EXPECT_EQ(readKeyChunk(9), 0);
    releaseInputStream(99);
    EXPECT_EQ(e->flags & ENTITY_RECORDING_RUNNING, 0u);
}

// A recording may lie in a folder of the demos folder; only a name with a
// ".." component is refused ("a..b" is a name like any other).
TEST_F(RecordingTest, NamesMayLieInFoldersOfTheDemosFolder)
{
    for (const char *sub : leveltest::NAME_FOLDERS)
        ASSERT_EQ(mkdir(dir_.file(std::string("demos/") + sub).c_str(), 0700), 0);
    const Bytes pad2 = padFile({{1, 0x1, {}}});
    save("r.joy1", padFile({{1, 0x1, {}}}));
    save("r.joy2", pad2);
    // Each case pairs a name to load with the file stem it should read; an empty stem means the
    // name must be refused.
    std::vector<leveltest::FolderName> cases = leveltest::folderNames("r");
    // The files' extensions are set on the name: one the name has is
    // replaced ("a..b" takes the extension ".b").
    cases.push_back({"a..b", "a."});
    cases.push_back({"q.rec", "q"});
    cases.push_back({"sub\\..\\r", ""});
    uint16_t button = 0x1;
    for (const leveltest::FolderName &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new button bit, so a pass cannot come from an earlier case's files.
        button = (uint16_t)(button << 1);
        if (!c.file.empty()) {
            save(c.file + ".joy1", padFile({{1, button, {}}, {1, button, {}}}));
            save(c.file + ".joy2", pad2);
        }
        int set = loadInputRecording(c.name.c_str());
        if (c.file.empty()) {
            EXPECT_EQ(set, -1);
            expectEmpty();
            continue;
        }
        ASSERT_GE(set, 0);
        auto e = newEntity();
        restartInputRecording(e.get(), set);
        stepInputRecording(e.get(), set);
        EXPECT_EQ(e->pad1.current, button);
        releaseInputRecording(set);
        expectEmpty();
    }
}

TEST_F(RecordingTest, LevelDemoStepsEachFrameAndStopsOnEscape)
{
    save("menu.joy1", padFile({{5, 0x204, {3, 4, 5}}}, 5));
    save("menu.joy2", padFile({{5, 0x1, {}}}, 5));
    int set = loadInputRecording("menu");
    ASSERT_GE(set, 0);
    glfw2FakeEnable(1);
    glfw2FakeReset();
    clearPadState(&level_->pad1);
    clearPadState(&level_->pad2);
    level_->input1 = level_->input2 = nullptr;
    restartInputRecording(level_.get(), set);
    // One frame applies the recording and computes edges: the first gives pressed 0x204 over empty
    // pads, and the second, with the same word held, gives pressed 0.
    playbackFrame(level_.get());
    EXPECT_EQ(level_->pad1.current, 0x204);
    EXPECT_EQ(level_->pad1.pressed, 0x204);
    EXPECT_EQ(level_->pad1.axisY, 4);
    EXPECT_EQ(level_->pad2.current, 0x1);
    EXPECT_TRUE(level_->flags & LEVEL_ENTITY_PLAYBACK);
    playbackFrame(level_.get());
    EXPECT_EQ(level_->pad1.pressed, 0);

    // Escape down on the fake keyboard must end level playback on the next frame.
    glfw2FakeSetKey(GLFW_KEY_ESC, 1);
    playbackFrame(level_.get());
    EXPECT_FALSE(level_->flags & LEVEL_ENTITY_PLAYBACK);
    // The fake is reset and disabled so later tests see no stale keys.
    glfw2FakeReset();
    glfw2FakeEnable(0);
}
