// The ".script" loader: the current layout, the converted older records,
// configuration and recording binding, and malformed files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "instance_fixture.h"
#include "level/instance_script.h"
#include "level/level_file_writer.h"
#include "folder_names.h"

using namespace testsupport;
using namespace writers;
using entitytest::knownConfigNames;

namespace {

// Names the fake loader was asked for, in order. It returns -1 for "missing" and handle 3
// otherwise, and the tests read that value back as the record's recording.
std::vector<std::string> recordingsLoaded;

int fakeLoadRecording(const char *name)
{
    recordingsLoaded.push_back(name);
    return std::strcmp(name, "missing") == 0 ? -1 : 3;
}

class ScriptTest : public leveltest::InstanceFixture {
protected:
    void SetUp() override
    {
        InstanceFixture::SetUp();
        recordingsLoaded.clear();
        InstanceRecordingOps ops{};
        ops.loadInputRecording = fakeLoadRecording;
        setInstanceRecordingOps(&ops);
    }

    // Writes the description as a file in the levels folder. A failed write ends only this helper,
    // since ASSERT_TRUE returns from it.
    void put(const std::string &file, const ScriptFileDesc &d)
    {
        Bytes bytes = writeScriptFile(d);
        ASSERT_TRUE(writeFile(levelsPath(file), bytes.data(), bytes.size()));
    }
};

// A record whose start state is set in every field the tests check: position (x, 2, 3, 0.5), links
// 0 and 3, and flags 0x9A. The loader copies this start state into the live fields.
ScriptRecordDesc brick(float x)
{
    ScriptRecordDesc r;
    r.startPosition[0] = x;
    r.startPosition[1] = 2;
    r.startPosition[2] = 3;
    r.startPosition[3] = 0.5f;
    r.startLinks[0] = 4;
    r.startLinks[3] = 7;
    r.startFlags = 0x9A;
    return r;
}

TEST_F(ScriptTest, CurrentVersionFillsTheTableFromTheStartState)
{
    // Only "brick" is a known config, so "brick.cfg" is stored as "brick" and resolves to it.
    knownConfigNames = {"brick"};
    ScriptFileDesc d;
    d.records = {brick(1), brick(5)};
    d.records[0].configName = "brick.cfg";
    // The recording name goes to the fake loader, whose 3 lands in the record's recording.
    d.records[0].recordingName = "demo1";
    d.records[0].state = 0x0F;
    d.records[1].startOrientation[3] = 0;     // all zeros: identity
    // Record 1's local start orientation is all zero too. It comes out as identity, and so does
    // the live local orientation.
    d.records[1].startLocalOrientation[3] = 0;
    d.records[1].startLocalOrientation[0] = 0;
    // The header's reserved word is copied into the script state.
    d.reserved = 0xABCD;
    put("one.script", d);

    ASSERT_EQ(loadScript("one"), 1);
    EXPECT_EQ(level->script.instancesInUse, 2);
    EXPECT_EQ(level->script.reserved, 0xABCDu);
    EXPECT_STREQ(level->script.loadedScriptName, "one");
    const InstanceRecord &a = table[0];
    EXPECT_EQ(a.position[0], 1.0f);
    EXPECT_EQ(a.position[3], 0.5f);
    EXPECT_EQ(a.startPosition[1], 2.0f);
    EXPECT_EQ(a.flags, 0x9A);
    EXPECT_EQ(a.links[0], 4);
    EXPECT_EQ(a.links[3], 7);
    EXPECT_EQ(a.entity, nullptr);
    EXPECT_EQ(a.state, 0x0F);
    EXPECT_STREQ(a.configName, "brick");
    EXPECT_EQ(a.configHandle, findConfig("brick", 4));
    EXPECT_GE(a.configHandle, 0);
    EXPECT_EQ(a.recording, 3);
    const InstanceRecord &b = table[1];
    // With no config name the record falls back to defaultConfig. With no recording name it gets
    // -1, and the loader is never asked.
    EXPECT_EQ(b.configHandle, findConfig("defaultConfig", 4)); // empty name
    EXPECT_EQ(b.recording, -1);
    const float identity[4] = {0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(b.orientation, identity, sizeof identity), 0);
    EXPECT_EQ(std::memcmp(b.startLocalOrientation, identity, sizeof identity), 0);
    EXPECT_EQ(std::memcmp(b.localOrientation, identity, sizeof identity), 0);
    EXPECT_EQ(recordingsLoaded, std::vector<std::string>{"demo1"});
}

// Versions 266 to 268 use an older record layout. The start orientation is copied to the live one,
// and both local orientations are set to identity.
TEST_F(ScriptTest, OlderRecordsAreConverted)
{
    for (uint32_t version : {268u, 267u, 266u}) {
        SCOPED_TRACE(version);
        ScriptFileDesc d;
        d.version = version;
        d.records = {brick(1)};
        const float q[4] = {0.2f, 0.3f, 0.4f, 0.5f};
        std::memcpy(d.records[0].startOrientation, q, sizeof q);
        d.records[0].configName = "brick.cfg";
        d.records[0].recordingName = "demo1.keyb";
        d.records[0].state = 0xFE; // only bits 0 and 1 are taken
        put("old.script", d);
        // Fields are preset to show what the conversion keeps: the higher state bits and
        // reserved[0] survive, while configName and recordingName lose ".cfg" and ".keyb".
        clearInstance(0);
        // State takes bits 0 and 1 from the file and keeps the table's higher bits: 0xFE & 3 is 2,
        // which joined with 0x0C gives 0x0E.
        table[0].state = 0x0C;
        table[0].configHandle = 99; // kept, then resolved again
        table[0].reserved[0] = 0x44;
        ASSERT_EQ(loadScript("old"), 1);
        const InstanceRecord &r = table[0];
        EXPECT_EQ(std::memcmp(r.startOrientation, q, sizeof q), 0);
        EXPECT_EQ(std::memcmp(r.orientation, q, sizeof q), 0);
        EXPECT_EQ(r.startLocalOrientation[3], 1.0f);
        EXPECT_EQ(r.localOrientation[0], 0.0f);
        EXPECT_EQ(r.localOrientation[3], 1.0f);
        EXPECT_EQ(r.state, 0x0E);
        EXPECT_EQ(r.reserved[0], 0x44);
        EXPECT_STREQ(r.configName, "brick");
        EXPECT_STREQ(r.recordingName, "demo1");
        EXPECT_EQ(r.recording, 3);
        EXPECT_EQ(r.flags, 0x9A);
        EXPECT_EQ(r.links[3], 7);
        EXPECT_EQ(r.position[0], 1.0f);
    }
}

// A version below 266 is read like the current layout, so a nonzero local orientation survives
// instead of being reset to identity.
TEST_F(ScriptTest, VersionsBelow266UseTheCurrentLayout)
{
    ScriptFileDesc d;
    d.version = 265;
    d.records = {brick(8)};
    d.records[0].startLocalOrientation[2] = 0.25f;
    put("v265.script", d);
    ASSERT_EQ(loadScript("v265"), 1);
    EXPECT_EQ(table[0].position[0], 8.0f);
    EXPECT_EQ(table[0].localOrientation[2], 0.25f);
}

TEST_F(ScriptTest, CountsBeyondTheTableAndZero)
{
    ScriptFileDesc d;
    // The file holds exactly CAPACITY records although its count says CAPACITY + 5. instancesInUse
    // takes the count, and the last record read lands in the table's last slot.
    d.records.assign(CAPACITY, brick(1));
    d.records.back().startPosition[0] = 42;
    d.count = CAPACITY + 5;
    put("big.script", d); // holds only the records the table takes
    ASSERT_EQ(loadScript("big"), 1);
    EXPECT_EQ(level->script.instancesInUse, CAPACITY + 5);
    EXPECT_EQ(table[CAPACITY - 1].position[0], 42.0f);

    // An empty script sets instancesInUse to 0 and leaves the records in place.
    table[0].position[0] = 77;
    ScriptFileDesc empty;
    put("empty.script", empty);
    ASSERT_EQ(loadScript("empty"), 1);
    EXPECT_EQ(level->script.instancesInUse, 0);
    EXPECT_EQ(table[0].position[0], 77.0f);
}

TEST_F(ScriptTest, TheNameAsGivenIsStored)
{
    ScriptFileDesc d;
    d.records = {brick(1)};
    put("test.script", d);
    // Both names read test.script, and each is stored as given. "test.other" also loads, with only
    // test.script on disk.
    ASSERT_EQ(loadScript("test.script"), 1);
    EXPECT_STREQ(level->script.loadedScriptName, "test.script");
    ASSERT_EQ(loadScript("test"), 1);
    EXPECT_STREQ(level->script.loadedScriptName, "test");
    ASSERT_EQ(loadScript("test.other"), 1);
}

// A script may lie in a folder of the levels folder; only a name with a
// ".." component is refused.
TEST_F(ScriptTest, NamesMayLieInFoldersOfTheLevelsFolder)
{
    // folderNames gives each case a name to load and the file it should read; the file is empty
    // when the name must be refused.
    for (const char *sub : leveltest::NAME_FOLDERS)
        ASSERT_EQ(mkdir(levelsPath(sub).c_str(), 0755), 0);
    ScriptFileDesc d;
    d.records = {brick(99)};
    put("one.script", d);
    float x = 1;
    for (const leveltest::FolderName &c : leveltest::folderNames("one")) {
        SCOPED_TRACE(c.name);
        const bool loads = !c.file.empty();
        // A new x for each case shows which file was read.
        x++;
        if (loads) {
            d.records = {brick(x)};
            put(c.file + ".script", d);
        }
        // The name and record 0 are cleared so that a refused load is seen to change neither.
        level->script.loadedScriptName[0] = '\0';
        table[0].position[0] = 0;
        EXPECT_EQ(loadScript(c.name.c_str()), loads ? 1 : 0);
        EXPECT_EQ(table[0].position[0], loads ? x : 0.0f);
        EXPECT_STREQ(level->script.loadedScriptName, loads ? c.name.c_str() : "");
    }
}

TEST_F(ScriptTest, MalformedScriptsFailAndChangeNothing)
{
    ScriptFileDesc good;
    good.records = {brick(1), brick(2)};
    Bytes full = writeScriptFile(good);
    // Each case is written as bad.script, and every one must return 0 and leave the script name,
    // the count and record 0 as they were.
    struct Case {
        const char *what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    ScriptFileDesc d = good;
    d.magic1 = 0xFCFCFDFC;
    cases.push_back({"first magic", writeScriptFile(d)});
    d = good;
    d.magic2 = 0;
    cases.push_back({"second magic", writeScriptFile(d)});
    d = good;
    d.version = 270;
    cases.push_back({"version above 269", writeScriptFile(d)});
    cases.push_back({"empty", Bytes()});
    // Cuts at 10 and 40 bytes end early in the file, while dropping the last byte cuts the final
    // record short.
    cases.push_back({"header cut", Bytes(full.begin(), full.begin() + 10)});
    cases.push_back({"descriptor cut", Bytes(full.begin(), full.begin() + 40)});
    cases.push_back({"records cut", Bytes(full.begin(), full.end() - 1)});
    d = good;
    d.count = 0x7FFFFFFF;
    cases.push_back({"huge count", writeScriptFile(d)});
    d = good;
    d.version = 267;
    Bytes old = writeScriptFile(d);
    // An older-layout file missing its last 16 bytes.
    cases.push_back({"old records cut", Bytes(old.begin(), old.end() - 16)});

    std::snprintf(level->script.loadedScriptName, sizeof level->script.loadedScriptName, "%s", "before");
    level->script.instancesInUse = 1;
    table[0].position[0] = 55;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeFile(levelsPath("bad.script"), c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(loadScript("bad"), 0);
        EXPECT_STREQ(level->script.loadedScriptName, "before");
        EXPECT_EQ(level->script.instancesInUse, 1);
        EXPECT_EQ(table[0].position[0], 55.0f);
    }
    // A missing file, a null name and a name with a ".." component all fail.
    EXPECT_EQ(loadScript("absent"), 0);
    EXPECT_EQ(loadScript(nullptr), 0);
    EXPECT_EQ(loadScript("../levels/bad"), 0);

    d = good;
    // A negative count still loads, and afterwards record 0 is not handed out.
    d.count = -3;
    put("negative.script", d);
    EXPECT_EQ(loadScript("negative"), 1);
    EXPECT_EQ(getInstanceRecord(0), nullptr);
}

TEST_F(ScriptTest, UnterminatedNamesAndFailedRecordings)
{
    ScriptFileDesc d;
    d.version = 268;
    d.records = {brick(1)};
    // Fifteen characters with no terminator: the stored name keeps 14 of them, and the record's
    // config falls back to defaultConfig.
    d.records[0].configName = std::string(15, 'c');
    // The fake loader fails for "missing", so the record's recording stays -1.
    d.records[0].recordingName = "missing";
    put("names.script", d);
    ASSERT_EQ(loadScript("names"), 1);
    EXPECT_EQ(std::strlen(table[0].configName), 14u);
    EXPECT_EQ(table[0].configHandle, findConfig("defaultConfig", 4));
    EXPECT_EQ(table[0].recording, -1);
}

} // namespace
