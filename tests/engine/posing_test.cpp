// Animation files and the posing of object trees: sequences written by the
// scene writer load, are shared by name, save and reload identically, a
// version-300 file converts, malformed files are refused, and posing walks
// the keys frame by frame.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "engine/anim_file.h"
#include "engine/posing.h"
#include "engine/scene_file.h"
#include "engine/sequence.h"
#include "engine_gl_fixture.h"
#include "engine/scene_writer.h"
#include "fs/archive.h"
#include "support/archive_writer.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace enginetest {
namespace {

using scenewriter::Key3;
using scenewriter::Sequence;
using scenewriter::Track;

// A test run inside a temporary folder (relative names resolve there).
class AnimTest : public EngineTest {
protected:
    // Runs before every test in this order: libraries and the base fixture start first, then the
    // current folder is saved and switched to the temporary folder, so every relative name written
    // or loaded by a test lands there, and a fresh scene is made last.
    void SetUp() override
    {
        ensureLibraries();
        EngineTest::SetUp();
        // getcwd returns null when the path does not fit in the 1024 bytes, and the assertion then
        // ends SetUp before the folder is changed.
        char cwd[1024];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        previous_ = cwd;
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
        // Every test gets its own scene; a negative index would mean none could be made, so the
        // test stops here.
        scene_ = znNewScene();
        ASSERT_GE(scene_, 0);
    }
    void TearDown() override
    {
        // Goes back to the saved folder before the base fixture tears down, so later tests resolve
        // relative names against the original folder and not this one.
        ASSERT_EQ(chdir(previous_.c_str()), 0);
        EngineTest::TearDown();
    }

    // An ASSERT inside a void helper only leaves the helper, not the calling test; the failure is
    // still recorded.
    void write(const std::string &name, const scenewriter::Bytes &bytes)
    {
        ASSERT_TRUE(scenewriter::saveFile(name, bytes));
    }

    // Holds the temporary folder the test runs in; it is declared before `previous_` and `scene_`.
    testsupport::TempDir dir_;
    std::string previous_;
    // Index returned by znNewScene in SetUp, -1 until then.
    int scene_ = -1;
};

// The last eight indices passed to a report callback; `& 7` wraps the counter, so the ninth report
// (count 8) goes back to slot 0 and writes stay in bounds.
int reported[8];
int reportCount;
// Returns 0 for each report; the load still keeps every sequence, but the test below sees just one
// report after it.
int stopAfterFirst(int index)
{
    reported[reportCount++ & 7] = index;
    return 0;
}
// Returns 1, so the loader reports every sequence and `reportCount` ends equal to the number in
// the file.
int keepGoing(int index)
{
    reported[reportCount++ & 7] = index;
    return 1;
}

// The fourth value of each key is its frame: the root moves from (0,0,0) at frame 0 to (10,0,-20)
// at frame 10, so frame f is at x = f and z = -2f; it turns hidden at frame 3, and the leg turns
// 90 degrees about y over ten frames while its light colour rises to 255 by frame 2.
Sequence walk(const char *name)
{
    Sequence s;
    s.name = name;
    s.length = 10;
    Track root;
    root.child = 1;
    root.position = {{0, 0, 0, 0}, {10, 0, -20, 10}};
    root.hidden = {{0, false}, {3, true}};
    Track leg;
    leg.rotation = {{0, 0, 0, 0}, {0, 90, 0, 10}};
    leg.lightColour = {{0, 0, 0, 0}, {255, 255, 255, 2}};
    s.tracks = {root, leg};
    return s;
}

// Writes the header and the sequence section of a scene to `path` and returns the file's bytes, so
// two saves can be compared byte for byte; EXPECT is used because ASSERT cannot return from a
// function with a value.
std::string saveSequences(int scene, const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    EXPECT_EQ(znWriteSceneHeader(f, ZN_SCENE_VERSION), 1);
    ZnSceneInfo info{};
    info.sequenceCount = engineState.scenes[scene].sequenceCount;
    EXPECT_EQ(znWriteSequenceSection(engineState.scenes[scene].sequences, f, &info), 1);
    std::fclose(f);
    return testsupport::readFile(path);
}

TEST_F(AnimTest, AnimationFileLoadsSavesAndReloadsIdentically)
{
    Sequence longKeys = walk("long");
    longKeys.longKeys = true;
    // One twelve-byte tail on the root's position keys, with distinct values so the test can see
    // where the first of them ends up after the load.
    longKeys.tracks[0].longTails = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
    write("a.znAnim", scenewriter::writeAnim({walk("walk"), longKeys}));
    ZnSceneInfo info{};
    reportCount = 0;
    ASSERT_EQ(znLoadAnimFile("a.znAnim", scene_, keepGoing, &info), 1);
    EXPECT_EQ(info.sequenceCount, 2);
    EXPECT_EQ(reportCount, 2);
    EXPECT_EQ(engineState.scenes[scene_].sequenceCount, 2);
    int s = znFindSequence("long");
    ASSERT_GE(s, 0);
    ZnKeyframe *root = engineState.sequences[s].firstTrack;
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->flags & ZN_KEYFRAME_LONG_KEYS);
    // In long form the tail follows the key's own values, so its first byte (1) appears at element
    // 8 of the first position key.
    EXPECT_EQ(root->keys[ZN_KEYS_POSITION][8], 1); // the tail is carried
    EXPECT_EQ(root->keys[ZN_KEYS_POSITION][20 + 6], 10); // second key's frame at stride 20
    // The leg track lies straight after the root in memory, so the root's child link and its next
    // pointer are equal.
    EXPECT_EQ(root->child, root->next);

    std::string first = saveSequences(scene_, "saved1.znAnim");
    // Unloading the only scene that used the file drops its sequences, so the name lookup below
    // fails.
    znUnloadScene(scene_);
    EXPECT_EQ(znFindSequence("walk"), -1);
    // A fresh engine hands out the same run-time indices again.
    znShutdown();
    start(smallConfig());
    int again = znNewScene();
    // The reload is given no callback and no info, and must still succeed.
    ASSERT_EQ(znLoadAnimFile("saved1.znAnim", again, nullptr, nullptr), 1);
    std::string second = saveSequences(again, "saved2.znAnim");
    EXPECT_EQ(first, second);
    // The file must exceed a 16-byte header, a 32-byte block and two 68-byte sequences: 16 + 32 +
    // 136 = 184 bytes.
    EXPECT_GT(first.size(), 16u + 32u + 2 * 68u);
}

TEST_F(AnimTest, SameFileInTwoScenesSharesOneSequence)
{
    write("w.znAnim", scenewriter::writeAnim({walk("walk"), walk("run")}));
    reportCount = 0;
    ASSERT_EQ(znLoadAnimFile("w.znAnim", scene_, stopAfterFirst, nullptr), 1);
    EXPECT_EQ(reportCount, 1); // stopped after the first, both loaded
    EXPECT_GE(znFindSequence("run"), 0);
    // Key memory in use after the first load; the second load into another scene must not add to
    // it.
    int keyBytes = engineState.keyUsed;
    int other = znNewScene();
    reportCount = 0;
    ASSERT_EQ(znLoadAnimFile("w.znAnim", other, keepGoing, nullptr), 1);
    EXPECT_EQ(reportCount, 2);
    int s = znFindSequence("walk");
    // The first report of the second load is the index of "walk", the first sequence in the file,
    // which it shares with the first scene.
    EXPECT_EQ(reported[0], s);
    EXPECT_EQ(engineState.sequences[s].references, 2);
    EXPECT_EQ(engineState.keyUsed, keyBytes); // read past, not again
    // Each scene unload drops one reference: 2 to 1 here, and to none after the second, when every
    // memory count is back to zero.
    znUnloadScene(scene_);
    EXPECT_EQ(engineState.sequences[s].references, 1);
    znUnloadScene(other);
    EXPECT_EQ(engineState.sequencesUsed, 0);
    EXPECT_EQ(engineState.keyUsed, 0);
    EXPECT_EQ(engineState.keyframesUsed, 0);
}

TEST_F(AnimTest, Version300AnimationIsConvertedInPlace)
{
    // The name given here is not what the sequence is found by after the load.
    Sequence s = walk("ignored");
    write("legacy.znAnim", scenewriter::writeAnim({s}, 300));
    ASSERT_EQ(znLoadAnimFile("legacy.znAnim", scene_, nullptr, nullptr), 1);
    // The sequence takes the file's name.
    int index = znFindSequence("legacy");
    ASSERT_GE(index, 0);
    EXPECT_EQ(engineState.sequences[index].trackCount, 2);
    std::string converted = testsupport::readFile("legacy.znAnim");
    ASSERT_GE(converted.size(), 16u);
    // The version is the first two header bytes, low byte first: 0x2D + (0x01 << 8) = 45 + 256 =
    // 301, so the file on disk was rewritten in the newer form.
    EXPECT_EQ((uint8_t)converted[0] | ((uint8_t)converted[1] << 8), 301);
    int other = znNewScene();
    ASSERT_EQ(znLoadAnimFile("legacy.znAnim", other, nullptr, nullptr), 1);
    // The converted file loads into a second scene as the same sequence, now holding two
    // references.
    EXPECT_EQ(engineState.sequences[index].references, 2);
}

// A conversion the disk cannot hold leaves the file read as it was.
TEST_F(AnimTest, AConversionOnAFullDiskLeavesTheOldFileWhole)
{
    write("legacy.znAnim", scenewriter::writeAnim({walk("x")}, 300));
    const std::string before = testsupport::readFile("legacy.znAnim");
    ASSERT_GT(before.size(), 120u);
    {
        // Files may grow to only 60 bytes inside this block, less than the more than 120 bytes the
        // converted file needs; the limit ends at the closing brace, before the file is read back.
        testsupport::FileSizeLimit full(60);
        ASSERT_TRUE(full.ok());
        // The load still succeeds from the bytes read, although the converted file cannot be
        // written.
        EXPECT_EQ(znLoadAnimFile("legacy.znAnim", scene_, nullptr, nullptr), 1);
    }
    EXPECT_EQ(testsupport::readFile("legacy.znAnim"), before);
    // No leftover file ending in ".new" stays in the folder after the failed write.
    EXPECT_TRUE(testsupport::filesEndingWith(".", ".new").empty());
}

// The version a file's header gives, -1 when there is no such file.
int fileVersion(const std::string &path)
{
    std::string bytes = testsupport::readFile(path);
    // Shorter than four bytes, including an empty read, counts as no file; otherwise the version
    // is the first two bytes, low byte first.
    return bytes.size() < 4 ? -1 : (uint8_t)bytes[0] | ((uint8_t)bytes[1] << 8);
}

// A legacy animation file of any name is converted into the plain file of
// that name, also when it was an archive member, but only inside the
// game's root data folder (here the current one) and for a name without a
// ".." component. A file without sequences is refused and converted to its
// header and information.
TEST_F(AnimTest, ALegacyFileIsConvertedInPlaceInsideTheDataRootOnly)
{
    const scenewriter::Bytes legacy = scenewriter::writeAnim({walk("x")}, 300);
    testsupport::TempDir elsewhere;
    ASSERT_EQ(mkdir("sub", 0700), 0);
    // Builds an archive image outside the data root holding one legacy member, then mounts it for
    // the loads below.
    testsupport::ArchiveWriter archive(259, 16);
    archive.addMember("packed.znanim", std::vector<uint8_t>(legacy.begin(), legacy.end()));
    std::vector<uint8_t> image = archive.bytes();
    ASSERT_TRUE(testsupport::writeFile(elsewhere.file("game.data"), image.data(), image.size()));
    ASSERT_EQ(znMountArchive(elsewhere.file("game.data").c_str()), 1);
    struct Case {
        std::string name, file; // loaded, the plain file of that name
        bool written;           // whether the plain file was there before the load
        int version;            // of that file afterwards, -1 none
    };
    // Plain names and an absolute path inside the root are converted to 301; a name through ".."
    // and a file in the other folder stay at 300; the archive member, with no plain file
    // beforehand, leaves a new plain file at version 301 in the current folder.
    const Case cases[] = {
        {"walk.anim", dir_.file("walk.anim"), true, 301},
        {"run.znanim", dir_.file("run.znanim"), true, 301},
        {dir_.file("sub/jump.znAnim"), dir_.file("sub/jump.znAnim"), true, 301},
        {"sub/../up.anim", dir_.file("up.anim"), true, 300},
        {elsewhere.file("far.anim"), elsewhere.file("far.anim"), true, 300},
        {"packed.znanim", dir_.file("packed.znanim"), false, 301},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only rows whose plain file exists beforehand get it written here; the archive row relies
        // on the mounted member.
        if (c.written)
            write(c.file, legacy);
        // A new scene for every row, unloaded at the end of the loop, so no row finds a sequence
        // another row already loaded.
        int scene = znNewScene();
        ASSERT_GE(scene, 0);
        EXPECT_EQ(znLoadAnimFile(c.name.c_str(), scene, nullptr, nullptr), 1);
        EXPECT_EQ(fileVersion(c.file), c.version);
        znUnloadScene(scene);
    }
    znUnmountArchives();
    // No conversion leaves a ".znAnim" file beside the name that was loaded.
    for (const char *other : {"walk.znAnim", "run.znAnim", "up.znAnim", "packed.znAnim"})
        EXPECT_EQ(fileVersion(other), -1) << other;

    // A version-300 file with no sequences fails with ZN_ERR_SEQUENCES, yet is rewritten as a 16 +
    // 32 = 48-byte file at version 301 under its own name.
    write("none.anim", scenewriter::writeAnim({}, 300));
    EXPECT_EQ(znLoadAnimFile("none.anim", scene_, nullptr, nullptr), ZN_ERR_SEQUENCES);
    EXPECT_EQ(testsupport::readFile("none.anim").size(), 16u + 32u);
    EXPECT_EQ(fileVersion("none.anim"), 301);
    EXPECT_EQ(fileVersion("none.znAnim"), -1);
}

// The inode of a file, 0 when there is none.
ino_t inodeOf(const std::string &path)
{
    struct stat info;
    // stat fails for a missing file, which gives 0.
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// The game loads "<name>.znanim": a legacy one is converted into that very
// file, so the next load reads version 301 and writes nothing; a file
// beside it whose name differs only in letter case ("<name>.znAnim") is
// another file here and stays as it was.
TEST_F(AnimTest, AConvertedAnimationIsReadAtTheNextLoad)
{
    write("walk.znanim", scenewriter::writeAnim({walk("walk")}, 300));
    // Different content in a file whose name differs only in letter case, to show the load neither
    // reads nor overwrites it.
    const std::string beside = "the player's own walk.znAnim";
    ASSERT_TRUE(testsupport::writeFile(dir_.file("walk.znAnim"), beside));
    ASSERT_EQ(znLoadAnimFile("walk.znanim", scene_, nullptr, nullptr), 1);
    EXPECT_EQ(fileVersion("walk.znanim"), 301);
    const std::string converted = testsupport::readFile("walk.znanim");
    // The inode is compared along with the bytes, so the file being replaced by a new one with
    // equal content is also caught.
    const ino_t written = inodeOf("walk.znanim");
    znUnloadScene(scene_);

    int again = znNewScene();
    ASSERT_GE(again, 0);
    ZnSceneInfo info{};
    // The second load reads the file already at version 301 and must report its one sequence with
    // both tracks.
    ASSERT_EQ(znLoadAnimFile("walk.znanim", again, nullptr, &info), 1);
    EXPECT_EQ(info.sequenceCount, 1);
    int s = znFindSequence("walk");
    ASSERT_GE(s, 0);
    EXPECT_EQ(engineState.sequences[s].trackCount, 2);
    EXPECT_EQ(testsupport::readFile("walk.znanim"), converted);
    EXPECT_EQ(inodeOf("walk.znanim"), written); // not written again
    EXPECT_EQ(testsupport::readFile("walk.znAnim"), beside);
    EXPECT_TRUE(testsupport::filesEndingWith(".", ".new").empty());
}

// A legacy file that may not be written (mode 0444: for the superuser too,
// as for the player it is made for) loads, at every load, and stays as it
// is, as a write of it in place would leave it; its folder keeps no new
// file.
TEST_F(AnimTest, AWriteProtectedLegacyFileLoadsAndStays)
{
    write("walk.znAnim", scenewriter::writeAnim({walk("walk")}, 300));
    // Read-only for everyone; both loads must succeed and leave content, mode and folder
    // unchanged.
    ASSERT_EQ(chmod("walk.znAnim", 0444), 0);
    const std::string before = testsupport::readFile("walk.znAnim");
    for (int load = 0; load < 2; load++) {
        int scene = znNewScene();
        ASSERT_GE(scene, 0);
        EXPECT_EQ(znLoadAnimFile("walk.znAnim", scene, nullptr, nullptr), 1) << load;
        EXPECT_GE(znFindSequence("walk"), 0);
        znUnloadScene(scene);
    }
    EXPECT_EQ(testsupport::readFile("walk.znAnim"), before);
    struct stat info;
    ASSERT_EQ(stat("walk.znAnim", &info), 0);
    // The mask keeps the permission and special bits only, and they must still be exactly 0444.
    EXPECT_EQ(info.st_mode & 07777, 0444u);
    EXPECT_TRUE(testsupport::filesEndingWith(".", ".new").empty());
}

// Every malformed file must be refused with its code and leave the keyframe, sequence and key
// memories at zero, so a partial load takes nothing.
TEST_F(AnimTest, MalformedAnimationFilesAreRefused)
{
    struct Case {
        const char *what;
        scenewriter::Bytes bytes;
        int expected;
    };
    Sequence cycle = walk("cycle");
    // Track 1 naming itself as sibling makes a loop of links.
    cycle.tracks[1].sibling = 1; // a track its own sibling
    Sequence rootLink = walk("root");
    rootLink.tracks[1].child = 0; // links never name the root
    Sequence beyond = walk("beyond");
    // With only two tracks, index 2 points past the last one.
    beyond.tracks[0].child = 2;
    Sequence huge = walk("huge");
    // An override that declares 60000 keys in the root's first key list.
    huge.tracks[0].countOverride[0] = 60000;
    Sequence manyTracks = walk("tracks");
    manyTracks.trackCountOverride = 40000;
    scenewriter::Bytes full = scenewriter::writeAnim({walk("cut")});
    scenewriter::Bytes badMagic = full;
    // Zeroing byte 8 of a valid file must give ZN_ERR_MAGIC, not a version error.
    badMagic[8] = 0;
    std::vector<Case> cases = {
        {"cyclic tracks", scenewriter::writeAnim({cycle}), ZN_ERR_VERSION},
        {"link to the root", scenewriter::writeAnim({rootLink}), ZN_ERR_VERSION},
        {"index past the tracks", scenewriter::writeAnim({beyond}), ZN_ERR_VERSION},
        {"huge key count", scenewriter::writeAnim({huge}), ZN_ERR_VERSION},
        {"huge track count", scenewriter::writeAnim({manyTracks}), ZN_ERR_VERSION},
        {"bad magic", badMagic, ZN_ERR_MAGIC},
        {"header only", scenewriter::Bytes(full.begin(), full.begin() + 16), ZN_ERR_VERSION},
        {"no sequences", scenewriter::writeAnim({}), ZN_ERR_VERSION},
    };
    // Truncations at growing offsets; a cut is used only when it is shorter than the whole file,
    // so the copied range never runs past its end.
    for (size_t cut : {20u, 48u, 60u, 120u, 200u})
        if (cut < full.size())
            cases.push_back({"truncated", scenewriter::Bytes(full.begin(), full.begin() + (long)cut), ZN_ERR_VERSION});
    for (const Case &c : cases) {
        // Every case overwrites the same file and loads it into the same scene.
        write("bad.znAnim", c.bytes);
        EXPECT_EQ(znLoadAnimFile("bad.znAnim", scene_, nullptr, nullptr), c.expected) << c.what;
        EXPECT_EQ(engineState.keyframesUsed, 0) << c.what;
        EXPECT_EQ(engineState.sequencesUsed, 0) << c.what;
        EXPECT_EQ(engineState.keyUsed, 0) << c.what;
    }
    EXPECT_EQ(znLoadAnimFile(nullptr, scene_, nullptr, nullptr), ZN_ERR_NAME);
    // "a.znAnim" does not exist in this folder, yet the result is ZN_ERR_SCENE, so the scene index
    // is checked before the file is opened.
    EXPECT_EQ(znLoadAnimFile("a.znAnim", -1, nullptr, nullptr), ZN_ERR_SCENE);
    EXPECT_EQ(znLoadAnimFile("missing.znAnim", scene_, nullptr, nullptr), ZN_ERR_OPEN);
}

// ---- Posing ----

class PoseTest : public AnimTest {
protected:
    // Loads the sequences and binds the first to a two-object chain.
    void bind(const std::vector<Sequence> &sequences, ZnFrameCallback callback = nullptr)
    {
        // Writes and loads all the given sequences, but binds only the first one, found by its
        // name.
        write("p.znAnim", scenewriter::writeAnim(sequences));
        ASSERT_EQ(znLoadAnimFile("p.znAnim", scene_, nullptr, nullptr), 1);
        top_ = makeSceneObject(scene_, "top");
        leg_ = chainObject(top_, "leg");
        // Makes the leg the top object's child before the tree is linked; the binding then starts
        // at frame 0.
        engineState.objects[top_].childIndex = 1;
        znLinkObjectTree(&engineState.objects[top_]);
        ASSERT_EQ(znSetObjectSequence(top_, znFindSequence(sequences[0].name.c_str()), 0, callback), 1);
    }
    ZnObject *top() { return &engineState.objects[top_]; }
    ZnObject *leg() { return &engineState.objects[leg_]; }
    int top_ = -1, leg_ = -1;
};

TEST_F(PoseTest, LinearPositionsHiddenKeysAndLightColour)
{
    bind({walk("walk")});
    // Frames are set one after another from 0, so the key cursors move forward through the keys in
    // order.
    for (int f = 0; f <= 10; ++f) {
        ASSERT_EQ(znSetObjectFrame(top_, f, nullptr), 1);
        EXPECT_FLOAT_EQ(top()->animPosition.x, (float)f) << f;
        EXPECT_FLOAT_EQ(top()->animPosition.z, -2.0f * f) << f;
        EXPECT_EQ((top()->stateFlags & ZN_OBJECT_HIDDEN) != 0, f >= 3) << f;
        if (f == 1) {
            // At frame 1 the colour is half of the rise from 0 to 255 at frame 2, 127.5, and 127
            // is expected.
            EXPECT_EQ(leg()->diffuse[0], 127);
        }
    }
    ZnKeyframe *track = engineState.sequences[znFindSequence("walk")].firstTrack;
    // After frame 10 the position cursor is on the second key, eight elements on from the first.
    EXPECT_EQ(top()->keyCursors[ZN_KEYS_POSITION], track->keys[ZN_KEYS_POSITION] + 8);
    int state[2];
    EXPECT_EQ(znGetObjectAnimState(top_, state), 1);
    // Both entries read 10 after frame 10 of this 10-frame sequence.
    EXPECT_EQ(state[0], 10);
    EXPECT_EQ(state[1], 10);
    // Frame 0 applies the first keys again.
    ASSERT_EQ(znSetObjectFrame(top_, 0, nullptr), 1);
    EXPECT_FLOAT_EQ(top()->animPosition.x, 0.0f);
    EXPECT_FALSE(top()->stateFlags & ZN_OBJECT_HIDDEN);
    EXPECT_EQ(top()->keyCursors[ZN_KEYS_POSITION], track->keys[ZN_KEYS_POSITION]);
}

TEST_F(PoseTest, RotationMidpointLiesOnTheGreatArc)
{
    bind({walk("walk")});
    for (int f = 0; f <= 5; ++f)
        znSetObjectFrame(top_, f, nullptr);
    // Frame 5 is half of the 90-degree turn about y, so 45 degrees: w = cos 22.5° ≈ 0.924 and |y|
    // = sin 22.5° ≈ 0.383; the sign of y is not fixed, hence fabs.
    EXPECT_NEAR(leg()->animRotation.w, 0.924f, 0.01f);
    EXPECT_NEAR(std::fabs(leg()->animRotation.y), 0.383f, 0.01f);
    Quat q{0.0f, 0.0f, 0.0f, 1.0f}, r;
    // Slerp between two equal unit quaternions must give the same one back at any t, here 0.25.
    znQuatSlerp(&r, &q, &q, 0.25f);
    EXPECT_FLOAT_EQ(r.w, 1.0f);
}

TEST_F(PoseTest, CurvedTrackWithTwoKeysIsPosedLinearly)
{
    Sequence s = walk("curve");
    s.tracks[0].curved = true;
    bind({s});
    for (int f = 0; f <= 5; ++f)
        znSetObjectFrame(top_, f, nullptr);
    // A curved track with two keys poses like a linear one: halfway from 0 to 10 is x = 5 at frame
    // 5.
    EXPECT_FLOAT_EQ(top()->animPosition.x, 5.0f);
}

TEST_F(PoseTest, CurvedTrackFollowsTheBezier)
{
    Sequence s = walk("bezier");
    s.tracks[0].curved = true;
    // Three keys at frames 0, 5 and 10; the middle one shapes the curve but is not reached.
    s.tracks[0].position = {{0, 0, 0, 0}, {10, 10, 0, 5}, {20, 0, 0, 10}};
    bind({s});
    for (int f = 0; f <= 5; ++f)
        znSetObjectFrame(top_, f, nullptr);
    // At the midpoint the quadratic Bezier gives x = 0.25·0 + 0.5·10 + 0.25·20 = 10 and y = 0.25·0
    // + 0.5·10 + 0.25·0 = 5, not the middle key's y of 10.
    EXPECT_NEAR(top()->animPosition.x, 10.0f, 1e-4f);
    EXPECT_NEAR(top()->animPosition.y, 5.0f, 1e-4f);
}

TEST_F(PoseTest, LongPositionKeysArePosedAtTheirStride)
{
    Sequence s = walk("long");
    s.longKeys = true;
    // Tail bytes all 0xFF must not change the positions, which still end at x = 10 and z = -20.
    s.tracks[0].longTails = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
    bind({s});
    for (int f = 0; f <= 10; ++f)
        znSetObjectFrame(top_, f, nullptr);
    EXPECT_FLOAT_EQ(top()->animPosition.x, 10.0f);
    EXPECT_FLOAT_EQ(top()->animPosition.z, -20.0f);
}

int callbackCalls;
void *callbackValue;
int frameCallback(ZnObject *, void *value)
{
    // Counts the calls and keeps the last pointer it was passed, so the test can check both.
    ++callbackCalls;
    callbackValue = value;
    return 7;
}

TEST_F(PoseTest, CallbackDrivenObjectCallsItsCallback)
{
    bind({walk("walk")}, frameCallback);
    callbackCalls = 0;
    int value = 0;
    // With a callback bound, frame 4 calls it once with the given pointer and applies no keys, so
    // x stays at 0.
    EXPECT_EQ(znSetObjectFrame(top_, 4, &value), 1);
    EXPECT_EQ(callbackCalls, 1);
    EXPECT_EQ(callbackValue, &value);
    EXPECT_FLOAT_EQ(top()->animPosition.x, 0.0f);
    EXPECT_EQ(znGetObjectSequence(top_), znFindSequence("walk"));
}

TEST_F(PoseTest, InvalidBindingsAreRefused)
{
    bind({walk("walk")});
    // The leg is refused because it is not top-level; -1 and the unused sequence slot 7 are
    // refused as well.
    EXPECT_EQ(znSetObjectSequence(leg_, 0, 0, nullptr), 0); // not top-level
    EXPECT_EQ(znSetObjectSequence(-1, 0, 0, nullptr), 0);
    EXPECT_EQ(znSetObjectSequence(top_, 7, 0, nullptr), 0); // free sequence
    // After these refusals the top object reports no sequence, and frame setting and state queries
    // on it fail.
    EXPECT_EQ(znGetObjectSequence(top_), -1);
    EXPECT_EQ(znSetObjectFrame(top_, 1, nullptr), 0);
    // Filled with 5 first, to show that a failing query still writes 0 into the first entry.
    int state[2] = {5, 5};
    EXPECT_EQ(znGetObjectAnimState(top_, state), 0);
    EXPECT_EQ(state[0], 0);
}

TEST(EulerToQuat, QuarterTurnAboutY)
{
    // The maths tables are set up first, because this test runs without the engine fixture.
    initMathTables();
    Quat q;
    // A quarter turn about y gives w = cos 45° ≈ 0.7071 and |y| = sin 45° ≈ 0.7071, with x at
    // zero.
    znEulerToQuat(&q, 0.0f, 90.0f, 0.0f);
    EXPECT_NEAR(q.w, 0.7071f, 1e-3f);
    EXPECT_NEAR(std::fabs(q.y), 0.7071f, 1e-3f);
    EXPECT_NEAR(q.x, 0.0f, 1e-6f);
}

} // namespace
} // namespace enginetest
