/*
 * Tests the readers that turn object, animation, controller and entity chunks into chained pool
 * slots. Each test builds a chunk with the test writers and runs a reader on it through readChunk.
 * It then checks the fields of the resulting slots, how far the reader got in the file, and that
 * deleting the chain empties every pool again. SetUp registers three custom controllers, so
 * records carrying their name hashes bind to those functions, while unknown ids and names fall
 * back to the default controllers. The malformed cases check three outcomes: a refused top-level
 * chunk returns -1 and keeps no slot, a refused nested chunk is passed over by its header, and a
 * nested chunk that cannot be passed over ends the read.
 */
#include "entity_fixture.h"

#include "entity/kind_chunks.h"
#include "fs/crc.h"
#include "fs/filesystem.h"
#include "entity/kind_file_writer.h"
#include "support/temp_dir.h"

using namespace entitytest;
using namespace testsupport;
using namespace writers;

namespace {

// Each custom controller returns its own constant; the tests only compare these functions'
// addresses with the ones bound into slots.
int envCustom(Entity *, NodeSlot *, void *) { return 4; }
int anmCustom(Entity *, NodeSlot *, void *) { return 5; }
int bodyCustom(Entity *, NodeSlot *, void *) { return 6; }

// Gathers every text given to the entity print function; SetUp clears it, so a test can check that
// a reader printed nothing.
std::vector<std::string> printed;

class KindChunkTest : public EntityLibTest {
protected:
    void SetUp() override
    {
        EntityLibTest::SetUp();
        // Registers each custom controller under the name whose hash the records carry, so a
        // record holding nameHash("ENV_CUSTOM") binds to envCustom.
        registerController(envCustom, "ENV_CUSTOM", CTRL_ENV);
        registerController(anmCustom, "ANM_CUSTOM", CTRL_ANM);
        registerController(bodyCustom, "COL_CUSTOM", CTRL_BODY);
        printed.clear();
        setEntityPrintFn([](const char *text) { printed.push_back(text); });
    }

    // Writes bytes to a file, runs reader on it and remembers how far it read.
    int readChunk(const Bytes &bytes, int (*reader)(ZnFile *))
    {
        std::string path = dir.file("chunk.bin");
        // EXPECT is used here rather than ASSERT because gtest's fatal assertions can only be used
        // in functions returning void.
        EXPECT_TRUE(writeFile(path, bytes.data(), bytes.size()));
        ZnFile *file = znFileOpen(path.c_str());
        EXPECT_NE(file, nullptr);
        int result = reader(file);
        // The position is taken before the file is closed; tests compare it with the chunk's size
        // to show that nested chunks were read or passed over to their end.
        consumed = znFileTell(file);
        znFileClose(file);
        return result;
    }

    // Returns a fresh copy of the library's configuration, including its used-slot counters.
    EntityLibConfig counters()
    {
        EntityLibConfig c{};
        getEntityLibConfig(&c);
        return c;
    }

    // Called after a delete or a refused read, so any object, animation, controller or entity slot
    // left behind fails the test.
    void expectPoolsEmpty()
    {
        EntityLibConfig c = counters();
        EXPECT_EQ(c.objectSlotsUsed, 0u);
        EXPECT_EQ(c.animSlotsUsed, 0u);
        EXPECT_EQ(c.ctrlSlotsUsed, 0u);
        EXPECT_EQ(c.entitySlotsUsed, 0u);
    }

    TempDir dir;
    // File position reached by the last readChunk call; it stays 0 until the first call.
    int consumed = 0;
};

// Gives each field a distinct value so that a field read from the wrong place shows up; slotFlags
// 0x2 comes back as 0x3 in the version-263 test.
ObjectRecordDesc sampleObject()
{
    ObjectRecordDesc o;
    o.scale[0] = 2.0f;
    o.scale[1] = 3.0f;
    o.scale[2] = 4.0f;
    o.scaleW = 5.0f;
    o.parentSlot = 0;
    o.parentNode = 6;
    o.slotFlags = 0x2;
    o.startAnim = 1;
    o.rootMark = 0;
    o.sceneName = "hero";
    o.maskName = "heromask";
    o.scene2Name = "herocol";
    return o;
}

TEST_F(KindChunkTest, ObjectChunk263WithNestedAnimationsAndControllers)
{
    ObjectRecordDesc o = sampleObject();
    // Id 0 matches no registered controller, so the reader binds ENV_CTRL_DEFAULT and rewrites
    // envId to that name's hash.
    o.envId = 0; // nobody has id 0
    AnimRecordDesc walk;
    walk.animName = "walk";
    walk.soundName = "step";
    walk.pushVector[0] = 1.5f;
    walk.bodyNode = 2;
    walk.soundFrame = 7;
    walk.volumeScale = 0.5f;
    walk.bodySize[2] = 50;
    // Packs the body shape at bit 2 and the attack shape 6 at bit 5, together with the two loaded
    // bits that the reader clears and bit 0x200 that it keeps.
    walk.animFlags = (uint16_t)((SHAPE_BOX << 2) | (6 << 5) | ANIM_LOADED | ANIM_SOUND_LOADED | 0x200);
    walk.childGroup = 3;
    walk.bodyId = nameHash("COL_CUSTOM");
    walk.attackId = 0x4242;
    walk.nodeId = 0x4343;
    walk.bodyOffset[1] = -8;
    // The first controller id matches ANM_CUSTOM; 0x9999 matches nothing and is expected to become
    // ANM_CTRL_NONE.
    walk.ctrls = {{nameHash("ANM_CUSTOM")}, {0x9999}};
    AnimRecordDesc idle;
    idle.animName = "idle";
    o.anims = {walk, idle};
    ObjectRecordDesc plain;
    plain.envId = nameHash("ENV_CUSTOM");
    Bytes bytes;
    // The second object has no animations and names ENV_CUSTOM by id, which exercises the
    // registered environment binding.
    writeObjectChunk(bytes, {o, plain}, 263);

    // The reader returns the head index of the object chain, or a negative value when it refuses
    // the chunk.
    int chain = readChunk(bytes, readObjectSlots);
    ASSERT_GE(chain, 0);
    EXPECT_EQ(consumed, (int)bytes.size());
    ObjectSlot *s = getObjectSlot(chain, 0);
    EXPECT_EQ(s->scaleX, 2.0f);
    EXPECT_EQ(s->scaleZ, 4.0f);
    EXPECT_EQ(s->scaleW, 5.0f);
    EXPECT_EQ(s->parentSlot, 0);
    EXPECT_EQ(s->parentNode, 6);
    // The record holds 0x2, but the slot reads 0x3: the reader sets bit 0 on each slot it fills.
    EXPECT_EQ(s->slotFlags, 0x3);
    EXPECT_EQ(s->startAnim, 1);
    EXPECT_EQ(s->rootMark, 0);
    EXPECT_STREQ(s->sceneName, "hero");
    EXPECT_STREQ(s->maskName, "heromask");
    EXPECT_STREQ(s->scene2Name, "herocol");
    EXPECT_EQ(s->animCount, 2);
    // Handles of the writer's run are not taken over.
    EXPECT_EQ(s->object, -1);
    EXPECT_EQ(s->scene, -1);
    EXPECT_EQ(s->mask, -1);
    EXPECT_EQ(s->auxObject, -1);
    EXPECT_EQ(s->envFn, &ENV_CTRL_DEFAULT);
    EXPECT_EQ(s->envId, nameHash("ENV_CTRL_DEFAULT"));
    EXPECT_EQ(getObjectSlot(chain, 1)->envFn, &envCustom);
    // An object whose record has no animations gets no animation chain, shown by -1.
    EXPECT_EQ(getObjectSlot(chain, 1)->animChain, -1);

    AnimSlot *a = getAnimSlot(s->animChain, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->pushVector[0], 1.5f);
    EXPECT_EQ(a->bodyNode, 2);
    EXPECT_EQ(a->soundFrame, 7);
    EXPECT_EQ(a->volumeScale, 0.5f);
    EXPECT_EQ(a->bodySize[2], 50);
    EXPECT_EQ(a->bodyOffset[1], -8);
    EXPECT_EQ(a->childGroup, 3);
    EXPECT_STREQ(a->animName, "walk");
    EXPECT_STREQ(a->soundName, "step");
    EXPECT_EQ(a->animHandle, -1);
    EXPECT_EQ(a->sound, -1);
    // The loaded bits are cleared because no handle is carried over; 0x201 checks that 0x200
    // survives and that bit 0 is set on read.
    EXPECT_EQ(a->animFlags & (ANIM_LOADED | ANIM_SOUND_LOADED), 0);
    EXPECT_EQ(a->animFlags & 0x201, 0x201);
    EXPECT_EQ(animBodyShape(*a), SHAPE_BOX);
    EXPECT_EQ(animAttackShape(*a), SHAPE_MESH); // 6 is read back as 4
    EXPECT_EQ(a->bodyFn, &bodyCustom);
    // Attack id 0x4242 is unknown, so it binds COL_CTRL_NONE; node id 0x4343 leaves nodeFn null
    // but gets the NODE_CTRL_NONE hash as its id.
    EXPECT_EQ(a->attackFn, &COL_CTRL_NONE);
    EXPECT_EQ(a->attackId, nameHash("COL_CTRL_NONE"));
    EXPECT_EQ(a->nodeFn, nullptr);
    EXPECT_EQ(a->nodeId, nameHash("NODE_CTRL_NONE"));
    ASSERT_EQ(a->ctrlCount, 2);
    CtrlSlot *c0 = getCtrlSlot(a->ctrlChain, 0);
    CtrlSlot *c1 = getCtrlSlot(a->ctrlChain, 1);
    EXPECT_EQ(c0->fn, &anmCustom);
    EXPECT_EQ(c1->fn, &ANM_CTRL_NONE);
    EXPECT_EQ(c1->ctrlId, nameHash("ANM_CTRL_NONE"));
    // Checks the relation the reader keeps between the last controller entry's indexUsed and the
    // chain's next slot index.
    EXPECT_EQ(c1->indexUsed, getNextCtrlSlotIndex(a->ctrlChain) * 2 + 1);

    AnimSlot *b = getAnimSlot(s->animChain, 1);
    EXPECT_EQ(b->ctrlCount, 0);
    EXPECT_EQ(b->ctrlChain, -1);
    // No body shape and full sizes: the volume is switched off.
    EXPECT_EQ(b->bodySize[0], 0);
    EXPECT_EQ(b->bodySize[1], 0);
    EXPECT_EQ(b->bodySize[2], 100);
    EXPECT_EQ(b->bodyNode, -1);

    // Deleting the object chain must also free the nested animation and controller slots, which
    // expectPoolsEmpty then checks.
    deleteObjectSlots(chain, 0, 1);
    expectPoolsEmpty();
}

TEST_F(KindChunkTest, OlderObjectVersionsConvertAsTabled)
{
    // Versions 262 to 260 name the environment controller by string, and the name is resolved on
    // read; version 260 carries no scaleW, and only 262 keeps rootMark.
    for (uint32_t version : {262u, 261u, 260u}) {
        SCOPED_TRACE(version);
        ObjectRecordDesc o = sampleObject();
        o.envName = "ENV_CUSTOM";
        o.rootMark = 1;
        // A single default animation is enough to show that the nested chunk is still read in the
        // older layouts.
        o.anims = {AnimRecordDesc{}};
        ObjectRecordDesc defaults;
        defaults.envName = "ENV_CTRL_DEFAULT";
        ObjectRecordDesc unknown;
        // An unregistered name falls back to ENV_CTRL_DEFAULT, just as an unknown id does in
        // version 263.
        unknown.envName = "ENV_NOBODY";
        Bytes bytes;
        writeObjectChunk(bytes, {o, defaults, unknown}, version);
        int chain = readChunk(bytes, readObjectSlots);
        ASSERT_GE(chain, 0);
        EXPECT_EQ(consumed, (int)bytes.size());
        ObjectSlot *s = getObjectSlot(chain, 0);
        EXPECT_EQ(s->scaleX, 2.0f);
        EXPECT_EQ(s->scaleY, 3.0f);
        EXPECT_EQ(s->scaleZ, 4.0f);
        EXPECT_EQ(s->scaleW, version == 260 ? 0.0f : 5.0f);
        EXPECT_EQ(s->parentSlot, 0);
        EXPECT_EQ(s->parentNode, 6);
        // startAnim is written as 1 but read as 0 in each of these older versions.
        EXPECT_EQ(s->startAnim, 0);
        EXPECT_EQ(s->rootMark, version == 262 ? 1 : -1);
        EXPECT_STREQ(s->sceneName, "hero");
        EXPECT_STREQ(s->maskName, "heromask");
        EXPECT_STREQ(s->scene2Name, "herocol");
        EXPECT_EQ(s->envFn, &envCustom);
        EXPECT_EQ(s->envId, nameHash("ENV_CUSTOM"));
        EXPECT_NE(getAnimSlot(s->animChain, 0), nullptr);
        EXPECT_EQ(getObjectSlot(chain, 1)->envFn, &ENV_CTRL_DEFAULT);
        EXPECT_EQ(getObjectSlot(chain, 1)->envId, nameHash("ENV_CTRL_DEFAULT"));
        EXPECT_EQ(getObjectSlot(chain, 2)->envFn, &ENV_CTRL_DEFAULT);
        EXPECT_EQ(getObjectSlot(chain, 2)->envId, nameHash("ENV_CTRL_DEFAULT"));
        deleteObjectSlots(chain, 0, 1);
        expectPoolsEmpty();
    }
}

TEST_F(KindChunkTest, NamesFillingTheirFieldsAreCutWithinIt)
{
    ObjectRecordDesc o;
    // Each name is 40 characters long, longer than its field; sceneName and maskName come back as
    // 30 characters and scene2Name as 31.
    o.sceneName = std::string(40, 'S');
    o.maskName = std::string(40, 'M');
    o.scene2Name = std::string(40, 'T');
    Bytes v263, v261;
    writeObjectChunk(v263, {o}, 263);
    // envName is set only for the version-261 chunk, because version 263 refers to the controller
    // by id.
    o.envName = std::string(40, 'E');
    writeObjectChunk(v261, {o}, 261);
    for (const Bytes *bytes : {&v263, &v261}) {
        int chain = readChunk(*bytes, readObjectSlots);
        ASSERT_GE(chain, 0);
        ObjectSlot *s = getObjectSlot(chain, 0);
        EXPECT_EQ(std::string(s->sceneName), std::string(30, 'S'));
        EXPECT_EQ(std::string(s->maskName), std::string(30, 'M'));
        EXPECT_EQ(std::string(s->scene2Name), std::string(31, 'T'));
        deleteObjectSlots(chain, 0, 1);
    }
}

TEST_F(KindChunkTest, EntityChunkVersionsConvertAsTabled)
{
    // Version 256 has no childLocalOrientation, and 256 and 257 have no velocityStep or
    // positionStep; these fields come back as 0 there.
    for (uint32_t version : {258u, 257u, 256u}) {
        SCOPED_TRACE(version);
        EntityRecordDesc e;
        e.offset[1] = 3.0f;
        e.childScale[0] = 2.0f;
        e.childOrientation[2] = 1024;
        e.childLocalOrientation[0] = 512;
        e.velocityStep[2] = 9.0f;
        e.positionStep[0] = 8.0f;
        e.parentSlot = 1;
        e.parentNode = 2;
        e.chainLink = 0;
        e.childValues[0] = 10;
        e.childValues[1] = 3;
        e.childValues[2] = -1;
        e.childValues[3] = 20;
        e.recordingName = "demo";
        e.entitySlotFlags = 0x6;
        e.configName = "spark";
        e.childKind = KIND_HIT;
        // Forty characters are written; the slot keeps 31.
        e.targetName = std::string(40, 'X');
        e.childParams[0] = 0x3F80;
        e.childParams[2] = -0x3F80;
        Bytes bytes;
        // A default second record checks that the reader moves on by the right record size for
        // each version.
        writeEntityChunk(bytes, {e, EntityRecordDesc{}}, version);
        int chain = readChunk(bytes, readEntitySlots);
        ASSERT_GE(chain, 0);
        EXPECT_EQ(consumed, (int)bytes.size());
        EntitySlot *s = getEntitySlot(chain, 0);
        EXPECT_EQ(s->offset[1], 3.0f);
        EXPECT_EQ(s->childScale[0], 2.0f);
        EXPECT_EQ(s->childOrientation[2], 1024);
        EXPECT_EQ(s->childLocalOrientation[0], version == 256 ? 0 : 512);
        EXPECT_EQ(s->velocityStep[2], version == 258 ? 9.0f : 0.0f);
        EXPECT_EQ(s->positionStep[0], version == 258 ? 8.0f : 0.0f);
        EXPECT_EQ(s->parentSlot, 1);
        EXPECT_EQ(s->parentNode, 2);
        EXPECT_EQ(s->chainLink, 0);
        EXPECT_EQ(s->childValues[0], 10);
        EXPECT_EQ(s->childValues[2], -1);
        EXPECT_EQ(s->childValues[3], 20);
        EXPECT_STREQ(s->recordingName, "demo");
        // Written as 0x6, read as 0x7: as with objects, the reader sets bit 0.
        EXPECT_EQ(s->entitySlotFlags, 0x7);
        EXPECT_STREQ(s->configName, "spark");
        EXPECT_EQ(s->childKind, KIND_HIT);
        EXPECT_EQ(std::string(s->targetName), std::string(31, 'X'));
        EXPECT_EQ(s->childParams[0], 0x3F80);
        EXPECT_EQ(s->childParams[2], -0x3F80);
        // Config and recording handles stay -1 until resolveEntitySlotConfigs runs.
        EXPECT_EQ(s->configHandle, -1);
        EXPECT_EQ(s->recordingHandle, -1);
        EXPECT_NE(getEntitySlot(chain, 1), nullptr);
        deleteEntitySlots(chain, 0, 1);
        expectPoolsEmpty();
    }
}

TEST_F(KindChunkTest, ResolvingEntitySlotsAcquiresConfigurations)
{
    // The kind has to be registered, and the later start-up stage run, before configurations of
    // KIND_HIT can be found.
    ASSERT_EQ(registerTestKind(KIND_HIT), 1);
    runStage2();
    knownConfigNames = {"spark"};
    // Static, so that the captureless seam lambda can reach it without capturing anything.
    static std::vector<std::string> recordings;
    recordings.clear();
    EntityLevelSeams level{};
    level.loadInputRecording = [](const char *name) {
        recordings.push_back(name);
        // Every recording load yields handle 4 and logs the requested name, so the test can check
        // that only named recordings are loaded.
        return 4;
    };
    setEntityLevelSeams(&level);

    // Four cases: a known name, an empty name and an unknown name, each of a registered kind, plus
    // a known name of an unregistered kind.
    EntityRecordDesc named, empty, missing, badKind;
    named.configName = "spark";
    named.childKind = KIND_HIT;
    named.recordingName = "demo1";
    empty.childKind = KIND_HIT;
    missing.configName = "nothing";
    missing.childKind = KIND_HIT;
    badKind.configName = "spark";
    badKind.childKind = 200; // no such kind
    Bytes bytes;
    writeEntityChunk(bytes, {named, empty, missing, badKind}, 258);
    int chain = readChunk(bytes, readEntitySlots);
    ASSERT_GE(chain, 0);
    resolveEntitySlotConfigs(chain);
    EXPECT_EQ(getEntitySlot(chain, 0)->configHandle, findConfig("spark", KIND_HIT));
    EXPECT_EQ(getEntitySlot(chain, 0)->recordingHandle, 4);
    // Both the empty name and the unknown name get config 0, while an unknown kind gets -1.
    EXPECT_EQ(getEntitySlot(chain, 1)->configHandle, 0); // "defaultConfig"
    EXPECT_EQ(getEntitySlot(chain, 1)->recordingHandle, -1);
    EXPECT_EQ(getEntitySlot(chain, 2)->configHandle, 0);
    EXPECT_EQ(getEntitySlot(chain, 3)->configHandle, -1);
    // Only the named record carries a recording, so the seam is called exactly once.
    EXPECT_EQ(recordings, std::vector<std::string>{"demo1"});

    // Deleting the slots releases the configuration they acquired: "spark" is no longer found, and
    // config 0 reports flags 3 again.
    deleteEntitySlots(chain, 0, 1);
    EXPECT_EQ(findConfig("spark", KIND_HIT), -1);
    ConfigSlot slot{};
    ASSERT_TRUE(getConfigSlotInfo(0, KIND_HIT, &slot));
    EXPECT_EQ(slot.flags, 3); // back to the start-up's own user
}

// Builds a chunk, then lets a case damage it.
struct MalformedCase {
    // Label shown through SCOPED_TRACE.
    const char *name;
    // Reader that must refuse the built bytes.
    int (*reader)(ZnFile *);
    // Builds the damaged bytes afresh for each run.
    Bytes (*build)();
};

// Two objects, each with two animations of two controllers, in version 263; the malformed cases
// pass 256 and -1 through to the writer.
Bytes objectWithAnims(uint32_t ctrlVersion, int ctrlCount)
{
    ObjectRecordDesc o;
    AnimRecordDesc a;
    a.ctrls = {{1}, {2}};
    a.ctrlVersion = ctrlVersion;
    a.ctrlCount = ctrlCount;
    o.anims = {a, a};
    Bytes b;
    writeObjectChunk(b, {o, o}, 263);
    return b;
}

Bytes cut(Bytes b, size_t size)
{
    // Truncates to at most size bytes; a larger size leaves the bytes whole.
    b.resize(std::min(b.size(), size));
    return b;
}

Bytes withU32(Bytes b, size_t at, uint32_t v)
{
    // Stores v little-endian, low byte first, at offset at, as the chunk header fields are
    // patched: tag at 0, version at 4, count at 8.
    for (int i = 0; i < 4; ++i)
        b[at + i] = (uint8_t)(v >> (8 * i));
    return b;
}

Bytes entities(uint32_t version)
{
    Bytes b;
    // Two default entity records in the given version.
    writeEntityChunk(b, {EntityRecordDesc{}, EntityRecordDesc{}}, version);
    return b;
}

// Offsets use a 12-byte header and the 144-byte object and animation records and 12-byte
// controller records of RecordSizesMatchTheFormatTables; for example 12 + 144 + 12 + 50 ends
// inside the first object's first animation. Versions 259 and 264 lie outside the accepted object
// range 260 to 263, and 255 and 259 lie outside the entity range 256 to 258.
const MalformedCase malformedCases[] = {
    {"empty file", readObjectSlots, [] { return Bytes{}; }},
    {"header cut", readObjectSlots, [] { return cut(objectWithAnims(256, -1), 10); }},
    {"wrong tag", readObjectSlots, [] { return withU32(objectWithAnims(256, -1), 0, TAG_ENTI); }},
    {"version 259", readObjectSlots, [] { return withU32(objectWithAnims(256, -1), 4, 259); }},
    {"version 264", readObjectSlots, [] { return withU32(objectWithAnims(256, -1), 4, 264); }},
    {"count 0", readObjectSlots, [] { return withU32(objectWithAnims(256, -1), 8, 0); }},
    {"count huge", readObjectSlots, [] { return withU32(objectWithAnims(256, -1), 8, 0xFFFFFFFFu); }},
    {"count beyond the data", readObjectSlots, [] { return withU32(objectWithAnims(256, -1), 8, 3); }},
    {"record cut", readObjectSlots, [] { return cut(objectWithAnims(256, -1), 12 + 100); }},
    {"nested animations cut", readObjectSlots, [] { return cut(objectWithAnims(256, -1), 12 + 144 + 12 + 50); }},
    {"nested controllers cut", readObjectSlots,
     [] { return cut(objectWithAnims(256, -1), 12 + 144 + 12 + 144 + 12 + 20); }},
    {"nested animation tag", readObjectSlots, [] { return withU32(objectWithAnims(256, -1), 12 + 144, TAG_CTRL); }},
    {"animation count huge", readAnimSlots, [] {
         Bytes b;
         writeAnimChunk(b, {AnimRecordDesc{}});
         // An animation count of 0x80000000 must be refused rather than sized from.
         return withU32(b, 8, 0x80000000u);
     }},
    {"controller chunk cut", readCtrlSlots, [] {
         Bytes b;
         writeCtrlChunk(b, {{1}, {2}});
         // Cuts at 12 + 12 + 5, inside the second controller record.
         return cut(b, 12 + 12 + 5);
     }},
    {"entity version 255", readEntitySlots, [] { return withU32(entities(258), 4, 255); }},
    {"entity version 259", readEntitySlots, [] { return withU32(entities(258), 4, 259); }},
    {"entity count 0", readEntitySlots, [] { return withU32(entities(258), 8, 0); }},
    {"entity count huge", readEntitySlots, [] { return withU32(entities(257), 8, 0x7FFFFFFFu); }},
    {"entity record cut", readEntitySlots, [] { return cut(entities(256), 12 + 176 + 100); }},
    {"entity tag", readEntitySlots, [] { return withU32(entities(258), 0, TAG_OBJS); }},
};

TEST_F(KindChunkTest, MalformedChunksFailWithNothingKept)
{
    for (const MalformedCase &c : malformedCases) {
        SCOPED_TRACE(c.name);
        // The temporary built by c.build() lives until readChunk returns, and every case must
        // return -1 and leave the pools empty.
        EXPECT_EQ(readChunk(c.build(), c.reader), -1);
        expectPoolsEmpty();
    }
    // A null file is refused by every reader.
    EXPECT_EQ(readObjectSlots(nullptr), -1);
    EXPECT_EQ(readAnimSlots(nullptr), -1);
    EXPECT_EQ(readCtrlSlots(nullptr), -1);
    EXPECT_EQ(readEntitySlots(nullptr), -1);
}

// The bytes of one record of a chunk the writer makes (its header cut off).
template <class Desc>
Bytes recordOf(void (*write)(Bytes &, const std::vector<Desc> &, uint32_t), const Desc &d, uint32_t version)
{
    // Writes a one-record chunk and drops its 12-byte header, so that records can be spliced after
    // headers made by hand.
    Bytes b;
    write(b, {d}, version);
    return Bytes(b.begin() + 12, b.end());
}

Bytes header(uint32_t tag, uint32_t version, uint32_t count)
{
    Bytes b;
    // Lets the tests write headers whose counts differ from the records that follow them.
    putChunkHeader(b, tag, version, count);
    return b;
}

Bytes operator+(Bytes a, const Bytes &b)
{
    // Concatenates by taking the left side by value, so chained additions build one buffer.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Objects whose first record's nested chunk is refused: the chunk is passed
// over by its header, the first object keeps its record without that chain
// (its count as read) and the second object is read whole after it.
TEST_F(KindChunkTest, RefusedNestedChunksArePassedOverAndTheirParentsKept)
{
    // Only two animation slots are set up, so the three-animation case overflows the pool.
    startLibrary([](EntityLibConfig &c) { c.animSlots = 2; });
    ObjectRecordDesc second;
    second.sceneName = "second";
    AnimRecordDesc plainAnim;
    second.anims = {plainAnim};
    // The second object is read whole after each damaged first object, which shows where reading
    // went on.
    const Bytes secondObject = recordOf(writeObjectChunk, second, 263u);
    // An object record announcing n animations, written without them.
    auto firstObject = [](int n) {
        ObjectRecordDesc o;
        o.sceneName = "first";
        // The record announces n animations; the test appends the nested chunk itself.
        o.animCount = n;
        return recordOf(writeObjectChunk, o, 263);
    };
    // An animation record announcing n controllers, written without them.
    auto announcing = [](int n) {
        AnimRecordDesc a;
        a.animName = "announcing";
        a.ctrlCount = n;
        return recordOf(writeAnimChunk, a, 256);
    };
    AnimRecordDesc withCtrls;
    withCtrls.ctrls = {{1}};
    struct Case {
        const char *name;
        int announced;     // the animations the first object's record counts
        Bytes nested;      // what follows the first object's record
        bool anims;        // the first object keeps an animation chain
    } cases[] = {
        {"animation count 0", 2, header(TAG_ANMS, 256, 0), false},
        {"more animations than the pool holds", 3,
         header(TAG_ANMS, 256, 3) + recordOf(writeAnimChunk, withCtrls, 256) +
             recordOf(writeAnimChunk, withCtrls, 256) + recordOf(writeAnimChunk, withCtrls, 256),
         false},
        {"controller version 257", 1,
         header(TAG_ANMS, 256, 1) + announcing(2) + header(TAG_CTRL, 257, 2) + Bytes(24, 0x5A), true},
        {"controller count 0", 1, header(TAG_ANMS, 256, 1) + announcing(2) + header(TAG_CTRL, 256, 0), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Object header of count 2, the first record, the case's nested bytes, then the whole
        // second object.
        Bytes bytes = header(TAG_OBJS, 263, 2) + firstObject(c.announced) + c.nested + secondObject;
        int chain = readChunk(bytes, readObjectSlots);
        ASSERT_GE(chain, 0);
        EXPECT_EQ(consumed, (int)bytes.size());
        ObjectSlot *first = getObjectSlot(chain, 0);
        ASSERT_NE(first, nullptr);
        EXPECT_STREQ(first->sceneName, "first");
        // animCount stays as the record announced it, even when its chain was refused.
        EXPECT_EQ(first->animCount, c.announced);
        ObjectSlot *next = getObjectSlot(chain, 1);
        ASSERT_NE(next, nullptr);
        EXPECT_STREQ(next->sceneName, "second");
        EXPECT_GE(next->animChain, 0);
        if (c.anims) {
            AnimSlot *a = getAnimSlot(first->animChain, 0);
            ASSERT_NE(a, nullptr);
            EXPECT_STREQ(a->animName, "announcing");
            EXPECT_EQ(a->ctrlChain, -1);
            EXPECT_EQ(a->ctrlCount, 2);
            EXPECT_EQ(a->bodyFn, &COL_CTRL_NONE); // the record is bound all the same
        } else {
            EXPECT_EQ(first->animChain, -1);
        }
        deleteObjectSlots(chain, 0, 1);
        expectPoolsEmpty();
    }
    // Passing over a refused nested chunk prints nothing and leaves no animation slot in use.
    EXPECT_TRUE(printed.empty());
    EXPECT_EQ(counters().animSlotsUsed, 0u);
}

// A pool that runs out within a nested chunk refuses that chunk only: its
// records are passed over and reading goes on with the parent's next record.
TEST_F(KindChunkTest, AnExhaustedPoolRefusesTheChunkItRunsOutIn)
{
    // Two object slots and three controller slots make the pools run out at known points.
    startLibrary([](EntityLibConfig &c) {
        c.objectSlots = 2;
        c.ctrlSlots = 3;
    });
    ObjectRecordDesc o;
    Bytes three;
    writeObjectChunk(three, {o, o, o}, 263);
    // Three objects exceed the two-slot object pool, so the whole top-level read is refused.
    EXPECT_EQ(readChunk(three, readObjectSlots), -1);
    expectPoolsEmpty();
    // Two objects of two animations with two controllers each: the first
    // animation takes two entries of three, the others find too few.
    Bytes bytes = objectWithAnims(256, -1);
    int chain = readChunk(bytes, readObjectSlots);
    ASSERT_GE(chain, 0);
    EXPECT_EQ(consumed, (int)bytes.size());
    for (int k = 0; k < 2; k++) {
        ObjectSlot *s = getObjectSlot(chain, k);
        ASSERT_NE(s, nullptr);
        for (int i = 0; i < 2; i++) {
            AnimSlot *a = getAnimSlot(s->animChain, i);
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->ctrlCount, 2);
            EXPECT_EQ(a->ctrlChain >= 0, k == 0 && i == 0) << k << " " << i;
        }
    }
    // Only the first animation's two controllers hold slots, as the loop above checks.
    EXPECT_EQ(counters().ctrlSlotsUsed, 2u);
    deleteObjectSlots(chain, 0, 1);
    expectPoolsEmpty();
    // A controller chunk counting more entries than the pool has is passed
    // over whole as well.
    Bytes many = header(TAG_OBJS, 263, 1) + recordOf(writeObjectChunk, [] {
                     ObjectRecordDesc one;
                     one.animCount = 1;
                     return one;
                 }(), 263u) +
                 header(TAG_ANMS, 256, 1) + [] {
                     AnimRecordDesc a;
                     a.ctrlCount = 4;
                     return recordOf(writeAnimChunk, a, 256u);
                 }() + header(TAG_CTRL, 256, 4) + Bytes(48, 0);
    chain = readChunk(many, readObjectSlots);
    ASSERT_GE(chain, 0);
    EXPECT_EQ(consumed, (int)many.size());
    EXPECT_EQ(getAnimSlot(getObjectSlot(chain, 0)->animChain, 0)->ctrlChain, -1);
    deleteObjectSlots(chain, 0, 1);
    Bytes two;
    writeObjectChunk(two, {o, o}, 263);
    // After the delete, the object pool again has room for two objects.
    EXPECT_GE(readChunk(two, readObjectSlots), 0);
}

// A nested chunk that cannot be passed over (not its tag, or its data ends
// early) leaves no way to the next record: the objects read whole before
// the damaged one are kept, that one and those after it are not, and the
// reader says nothing. Damage in the first object keeps nothing.
TEST_F(KindChunkTest, ADamagedNestedChunkKeepsTheObjectsReadWholeBeforeIt)
{
    // Three objects of two animations with two controllers each; the
    // first one's chunks take 12 + 2 x (144 + 12 + 2 x 12) bytes.
    auto three = [] {
        // All objects are alike except their scene names, which tell which objects were kept.
        ObjectRecordDesc o;
        AnimRecordDesc a;
        a.ctrls = {{1}, {2}};
        o.anims = {a, a};
        std::vector<ObjectRecordDesc> objects(3, o);
        objects[0].sceneName = "first";
        objects[1].sceneName = "second";
        objects[2].sceneName = "third";
        Bytes b;
        writeObjectChunk(b, objects, 263);
        return b;
    };
    // nested = 12 + 2 × (144 + 12 + 24) = 372, so second = 12 + 144 + 372 = 528.
    const size_t nested = 12 + 2 * (144 + 12 + 2 * 12);
    const size_t second = 12 + 144 + nested; // the second object's record
    struct Case {
        const char *what;
        Bytes bytes;
        int kept; // objects in the chain
    } cases[] = {
        {"second object's animation tag", withU32(three(), second + 144, TAG_CTRL), 1},
        {"second object's controller tag", withU32(three(), second + 144 + 12 + 144, TAG_ENTI), 1},
        {"second object's controllers cut", cut(three(), second + 144 + 12 + 144 + 12 + 20), 1},
        {"third object's animations cut", cut(three(), second + 144 + nested + 144 + 12 + 50), 2},
        {"first object's animation tag", withU32(three(), 12 + 144, TAG_CTRL), 0},
        {"first object's controllers cut", cut(three(), 12 + 144 + 12 + 144 + 12 + 20), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        printed.clear();
        int chain = readChunk(c.bytes, readObjectSlots);
        // Even an unrecoverable nested chunk must print nothing.
        EXPECT_EQ(printed, std::vector<std::string>{});
        if (c.kept == 0) {
            EXPECT_EQ(chain, -1);
            expectPoolsEmpty();
            continue;
        }
        ASSERT_GE(chain, 0);
        const char *names[] = {"first", "second"};
        for (int k = 0; k < c.kept; k++) {
            ObjectSlot *s = getObjectSlot(chain, k);
            ASSERT_NE(s, nullptr) << k;
            EXPECT_STREQ(s->sceneName, names[k]);
            EXPECT_EQ(s->animCount, 2);
            for (int i = 0; i < 2; i++) {
                AnimSlot *a = getAnimSlot(s->animChain, i);
                ASSERT_NE(a, nullptr) << k << " " << i;
                EXPECT_NE(getCtrlSlot(a->ctrlChain, 1), nullptr) << k << " " << i;
            }
        }
        // No object follows the kept ones in the chain.
        EXPECT_EQ(getObjectSlot(chain, c.kept), nullptr);
        // Only the kept objects hold slots.
        EntityLibConfig used = counters();
        // Each kept object holds one object slot, two animation slots and four controller slots;
        // everything from the damaged object onward has been freed.
        EXPECT_EQ(used.objectSlotsUsed, (uint32_t)c.kept);
        EXPECT_EQ(used.animSlotsUsed, 2u * c.kept);
        EXPECT_EQ(used.ctrlSlotsUsed, 4u * c.kept);
        deleteObjectSlots(chain, 0, 1);
        expectPoolsEmpty();
    }
}

// Version 263 records are 144 bytes, 262 and 261 are 176, and 260 is 172; entity versions 258, 257
// and 256 are 224, 192 and 176 bytes. An animation record is 144 bytes and a controller entry is
// 12, and each chunk adds a 12-byte header.
TEST(KindFileWriter, RecordSizesMatchTheFormatTables)
{
    Bytes b;
    writeObjectChunk(b, {ObjectRecordDesc{}}, 263);
    EXPECT_EQ(b.size(), 12u + 144u);
    for (auto [version, size] : {std::pair{262u, 176u}, {261u, 176u}, {260u, 172u}}) {
        b.clear();
        writeObjectChunk(b, {ObjectRecordDesc{}}, version);
        EXPECT_EQ(b.size(), 12u + size);
    }
    for (auto [version, size] : {std::pair{258u, 224u}, {257u, 192u}, {256u, 176u}}) {
        b.clear();
        writeEntityChunk(b, {EntityRecordDesc{}}, version);
        EXPECT_EQ(b.size(), 12u + size);
    }
    b.clear();
    writeAnimChunk(b, {AnimRecordDesc{}});
    EXPECT_EQ(b.size(), 12u + 144u);
    // The animation chunk begins with the four tag bytes named here.
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "SMNA");
    b.clear();
    writeCtrlChunk(b, {{1}});
    EXPECT_EQ(b.size(), 12u + 12u);
}

} // namespace
