// Engine configuration: clamps, the memory need on this host, start-up,
// states, jitter tables, light slots, distance levels and the allocators.
#include "engine_fixture.h"

#include <climits>
#include <cstring>

#include "port/memory.h"

namespace enginetest {
namespace {

// The game's configuration (start-up defaults).
ZnEngineConfig gameConfig()
{
    ZnEngineConfig c{};
    c.maxScenes = 192;
    c.maxObjects = 14000;
    c.maxLights = 8;
    c.maxLightSets = 256;
    c.maxSequences = 16;
    c.maxKeyframes = 64;
    c.keyMemorySize = 4096;
    c.vertexMemorySize = 2252800;
    c.maxMaterials = 64;
    c.maxLists = 400;
    c.maxBitmaps = 48;
    c.maxTextureUnits = 2;
    c.shadowMapsPerLight = 0;
    c.renderItemMemorySize = 131072;
    c.lightListMemorySize = 131072;
    c.maxChainedMaterials = 128;
    c.maxChainedChannels = 64;
    c.maxChainedSequences = 16;
    c.maxPasses = 0;
    return c;
}

// Each case writes one limit through its index from maxScenes, which relies on the limits being
// consecutive int32_t fields in the config. For example, 9 given to field 2 clamps to 8, field 18
// takes 8 or 100 down to 7 and keeps 6, and -5 in field 1 rises to 0.
TEST(EngineConfig, ClampsEachLimit)
{
    struct Case {
        int field; // index into the 19 limits
        int32_t given;
        int32_t expected;
    };
    const Case cases[] = {
        {0, 40000, 32767},       {1, 32768, 32767},    {2, 9, 8},
        {3, 5000, 1024},         {4, 40000, 32767},    {5, 20000, 16384},
        {6, 1 << 20, 1 << 20},   {7, 1 << 22, 1 << 22}, {8, 32768, 32767},
        {9, 20000, 16384},       {10, 40000, 32767},   {11, 9, 8},
        {12, 9, 8},              {13, 1 << 20, 1 << 20}, {15, 0x40000000, 0x3FFF0001},
        {16, 0x40000, 0x3FFF8},  {17, 0x7FFFFFFF, 0x3FFF0001}, {18, 8, 7},
        {18, 100, 7},            {18, 6, 6},           {1, -5, 0},
    };
    for (const Case &c : cases) {
        ZnEngineConfig config = smallConfig();
        (&config.maxScenes)[c.field] = c.given;
        znClampConfig(&config);
        EXPECT_EQ((&config.maxScenes)[c.field], c.expected) << "field " << c.field << " given " << c.given;
    }
    // A null config is refused with 0.
    EXPECT_EQ(znClampConfig(nullptr), 0);
}

// Each region's size is its record size times its count plus 16 bytes, and memorySize is their
// sum. With the game's numbers there are 131072 / 40 = 3276 render items and 131072 / 24 = 5461
// light-list nodes; groups number maxLists + 1 = 401, vertex memory gets 32 extra bytes, and the
// matrix region holds 64 bytes for each of 14000 + 3276 matrices.
TEST(EngineConfig, MemoryNeedIsTheSumOfHostRegions)
{
    ZnEngineConfig c = gameConfig();
    ASSERT_EQ(znClampConfig(&c), 1);
    int64_t r[ZN_REGION_COUNT];
    int64_t total = znEngineRegionSizes(&c, r);
    EXPECT_EQ(c.memorySize, total);

    const int64_t items = 131072 / 40, lightNodes = 131072 / 24;
    const int64_t expected[ZN_REGION_COUNT] = {
        (int64_t)sizeof(ZnScene) * 192 + 16,
        (int64_t)sizeof(ZnObject) * 14000 + 16,
        (int64_t)sizeof(ZnObjectNode) * 14000 + 16,
        (int64_t)sizeof(ZnPrimitiveGroup) * 401 + 16,
        2252800 + 32,
        (int64_t)sizeof(ZnMaterial) * 64 + 16,
        (int64_t)sizeof(ZnMaterialNode) * 128 + 16,
        (int64_t)sizeof(ZnMaterialChannel) * 64 + 16,
        (int64_t)sizeof(ZnSequence) * 16 + 16,
        (int64_t)sizeof(ZnSequenceNode) * 16 + 16,
        (int64_t)sizeof(ZnKeyframe) * 64 + 16,
        4096 + 16,
        (int64_t)sizeof(ZnRenderItem) * items + 16,
        (int64_t)sizeof(ZnLightListNode) * lightNodes + 16,
        2 * 8 + 16,
        2 * 8 + 16,
        (int64_t)sizeof(ZnLightSet) * 256 + 16,
        (int64_t)sizeof(ZnBucket) * 65 + 16,
        64 * (14000 + items) + 16, // one matrix per object and item
        16,                        // no shadow maps
        280 + 16,
    };
    int64_t sum = 0;
    for (int i = 0; i < ZN_REGION_COUNT; ++i) {
        EXPECT_EQ(r[i], expected[i]) << "region " << i;
        sum += r[i];
    }
    EXPECT_EQ(total, sum);

    // The 32-bit layout of the records is a minimum of the host's need.
    int64_t layout32 = 44 * 192 + 16 + 320 * 14000 + 16 + 8 * 14000 + 16 + 16 * 401 + 2252800 + 80 * 64 + 16 +
                       8 * 128 + 16 + 192 * 64 + 16 + 68 * 16 + 16 + 8 * 16 + 16 + 68 * 64 + 16 + 4096 + 131072 +
                       16 + 131072 + 16 + 2 * 8 + 16 + 2 * 8 + 16 + 32 * 256 + 16 + 16 * 65 + 64 * (14000 + items) +
                       16 + 16 + 296;
    // The 32-bit record sizes only give a lower bound, since host records may be wider.
    EXPECT_GE(total, layout32);
}

TEST(EngineConfig, NeedBeyondThirtyTwoBitsIsRefused)
{
    ZnEngineConfig c = smallConfig();
    // A limit this large pushes the need past 32 bits: clamping returns 0 and sets memorySize to
    // -1, and znInit then refuses even though a block is supplied.
    c.maxChainedMaterials = 0x3FFF0001;
    EXPECT_EQ(znClampConfig(&c), 0);
    EXPECT_EQ(c.memorySize, -1);
    std::vector<uint8_t> block(64);
    c.memoryBlock = block.data();
    EXPECT_EQ(znInit(&c), 0);
    EXPECT_EQ(znInit(nullptr), 0);
}

TEST(EngineConfig, GameConfigurationOwnsOneMatrixPerObject)
{
    initMathTables();
    ZnEngineConfig c = gameConfig();
    ASSERT_EQ(znClampConfig(&c), 1);
    std::vector<uint8_t> block(static_cast<size_t>(c.memorySize));
    c.memoryBlock = block.data();
    ASSERT_EQ(znInit(&c), 1);
    // Object i's matrix run starts i matrices into engineState.matrices; index 14000 lies past the
    // pool and gives null, and the render items' matrices start right after the objects'.
    Mat4 *first = znObjectMatrixRun(0);
    EXPECT_EQ(first, engineState.matrices);
    EXPECT_EQ(znObjectMatrixRun(1), first + 1);
    EXPECT_EQ(znObjectMatrixRun(13999), first + 13999);
    EXPECT_EQ(znObjectMatrixRun(14000), nullptr);
    EXPECT_EQ(engineState.renderItems[0].matrices, first + 14000);
    // Every region lies inside the block.
    uint8_t *end = block.data() + block.size();
    // The jitter tables hold 2 × (2 + 3 + ... + 8) = 70 floats, so their end must not pass the
    // block's end.
    EXPECT_LE(reinterpret_cast<uint8_t *>(engineState.jitter + 70), end);
    // Vertex memory starts on a 32-byte boundary, which its 32 extra bytes of region size allow
    // for.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(engineState.vertexMemory) % 32, 0u);
    ZnEngineInfo info;
    znGetEngineInfo(&info);
    EXPECT_EQ(info.maxObjects, 14000);
    EXPECT_EQ(info.memorySize, c.memorySize);
    EXPECT_EQ(info.memoryBlock, block.data());
    EXPECT_STREQ(info.driverName, "3D engine reference driver");
    znShutdown();
}

// A restarted engine hands the pages of its object pool back: the pool reads
// as empty, costs no memory until slots are taken, and a slot taken gets its
// matrix run as identities, whatever the run held before.
TEST(EngineConfig, ObjectPoolIsUntouchedUntilSlotsAreTaken)
{
    initMathTables();
    ZnEngineConfig c = gameConfig();
    ASSERT_EQ(znClampConfig(&c), 1);
    // The memset below makes every page of the reservation resident and fills it with 0xA5, so the
    // checks after znInit show the pool's pages were handed back and read as zero.
    uint8_t *block = static_cast<uint8_t *>(reservePages((uint64_t)c.memorySize));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xA5, (size_t)c.memorySize);
    c.memoryBlock = block;
    ASSERT_EQ(znInit(&c), 1);
    const size_t poolBytes = sizeof(ZnObject) * 14000;
    // At most 8192 bytes of the 14000-object pool stay resident after start-up.
    EXPECT_LE(residentBytes(engineState.objects, poolBytes), 8192u);
    for (int i : {0, 1, 6999, 13999}) {
        EXPECT_EQ(engineState.objects[i].stateFlags, 0);
        EXPECT_EQ(engineState.objects[i].matrices, nullptr);
        EXPECT_EQ(engineState.objectNodes[i].object, nullptr);
    }

    // On an empty pool the first object taken is slot 0.
    int taken = znAllocObject();
    ASSERT_EQ(taken, 0);
    const ZnObject &o = engineState.objects[taken];
    ASSERT_EQ(o.matrices, znObjectMatrixRun(taken));
    // The taken slot's run is set to identity whatever the 0xA5 fill left there.
    EXPECT_EQ(std::memcmp(o.matrices, &identityMatrix, sizeof(Mat4)), 0);
    EXPECT_EQ(znGetObjectTransform(taken, 0), o.matrices[0].m);
    // A slot not taken still answers with its run, as identities.
    const float *unused = znGetObjectTransform(5, 0);
    ASSERT_EQ(unused, znObjectMatrixRun(5)->m);
    EXPECT_EQ(std::memcmp(unused, &identityMatrix, sizeof(Mat4)), 0);
    // Taking one slot and reading another touches only a little of the pool: at most 16384 bytes.
    EXPECT_LE(residentBytes(engineState.objects, poolBytes), 16384u);
    releasePages(block, (uint64_t)c.memorySize);
}

using EngineStart = EngineTest;

TEST_F(EngineStart, StartsWithItsDefaults)
{
    // State codes 0 to 3 and 7 start switched on.
    for (int code = 0; code < 4; ++code)
        EXPECT_EQ(znGetState(code), 1);
    EXPECT_EQ(znGetState(7), 1);
    EXPECT_EQ(znGetJitterCount(), 0);
    int lod = 0;
    znGetLodCount(&lod);
    // A fresh engine has three distance levels, texture mode 5, no current scene or camera, an
    // empty texture path and all eight light slots empty (-1).
    EXPECT_EQ(lod, 3);
    EXPECT_EQ(znGetTextureMode(), 5);
    EXPECT_EQ(znGetCurrentScene(), -1);
    EXPECT_EQ(znGetCurrentCamera(), -1);
    EXPECT_STREQ(znGetTexturePath(), "");
    for (int slot = 0; slot < 8; ++slot)
        EXPECT_EQ(znGetLightSlot(slot, nullptr), -1);
    float dof[3];
    znGetDepthOfField(dof);
    EXPECT_FLOAT_EQ(dof[0], 2500.0f);
    EXPECT_FLOAT_EQ(dof[1], 19.33f);
    ZnAccumPass pass;
    znGetAccumPass(4, &pass);
    EXPECT_EQ(pass.word, 0u);
    EXPECT_FLOAT_EQ(pass.weight, 1.0f);

    // The three built-in materials.
    struct Builtin {
        const char *name;
        uint32_t flags;
        int blendSource, blendDestination;
    };
    const Builtin builtins[] = {
        {"ZN_DEFAULT_MATERIAL", (1u << 0) | (1u << 2) | (1u << 5) | (1u << 18), 0, 0},
        {"ZN_FINS_MATERIAL", (1u << 1) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 18), 4, 5},
        {"ZN_SHELLS_MATERIAL", (1u << 3) | (1u << 4) | (1u << 5) | (1u << 18), 4, 5},
    };
    // The built-in materials sit at indices 0 to 2, each with one reference, and each is found
    // again by name.
    for (int i = 0; i < 3; ++i) {
        ZnMaterial *m = znGetMaterial(i);
        ASSERT_NE(m, nullptr);
        EXPECT_STREQ(m->name, builtins[i].name);
        EXPECT_EQ(m->flags, builtins[i].flags);
        EXPECT_EQ(m->blendSource, builtins[i].blendSource);
        EXPECT_EQ(m->blendDestination, builtins[i].blendDestination);
        EXPECT_EQ(m->references, 1);
        EXPECT_EQ(znFindMaterial(builtins[i].name), i);
    }
    EXPECT_EQ(znGetMaterial(0)->ambient[1], 128);
    EXPECT_EQ(znGetMaterial(0)->specular[3], 255);
    EXPECT_EQ(znGetMaterial(0)->alpha, 255);
    EXPECT_EQ(znGetMaterial(3), nullptr);
    // An unknown or null name gives 0, the default material's index; index 3 holds no material.
    EXPECT_EQ(znFindMaterial("unknown"), 0);
    EXPECT_EQ(znFindMaterial(nullptr), 0);
}

TEST_F(EngineStart, StatesSwitchOnlyKnownCodes)
{
    znDisableState(ZN_PARALLELISM);
    EXPECT_EQ(znGetState(ZN_PARALLELISM), 0);
    znDisableState(ZN_MATERIAL_LIGHTING);
    EXPECT_EQ(znGetState(ZN_MATERIAL_LIGHTING), 0);
    // Code 9 is not a known state: disabling it changes nothing and it still reads 1.
    znDisableState(9);
    EXPECT_EQ(znGetState(9), 1);
    znEnableState(ZN_PARALLELISM);
    EXPECT_EQ(znGetState(ZN_PARALLELISM), 1);
}

// The tables drawn by hand from the generator, as znInit must draw them.
std::vector<float> expectedJitter(uint32_t seed)
{
    // Mirrors znInit from one seed: for each size n from 2 to 8 it draws one x and one y in each
    // of the n strata, throws away n draws, then shuffles only the y values. That is 4n draws per
    // table, 4 × 35 = 140 in all.
    setRandomState(seed);
    std::vector<float> all;
    for (int n = 2; n <= 8; ++n) {
        std::vector<float> t(2 * n);
        for (int i = 0; i < n; ++i) {
            // Dividing by 2^31 maps a draw below 2^31 into [0, 1).
            double u = randomNext() / 2147483648.0;
            double v = randomNext() / 2147483648.0;
            t[2 * i] = (float)((i + u) / n);
            t[2 * i + 1] = (float)((i + v) / n);
        }
        for (int i = 0; i < n; ++i)
            randomNext();
        for (int j = 0; j < n; ++j) {
            double w = randomNext() / 2147483648.0;
            // With w below 1, k falls between j and n - 1, so each y is swapped with itself or a
            // later one.
            int k = j + (int)(w * (n - j));
            std::swap(t[2 * j + 1], t[2 * k + 1]);
        }
        all.insert(all.end(), t.begin(), t.end());
    }
    return all;
}

TEST_F(EngineStart, JitterTablesFollowTheSeededGenerator)
{
    const uint32_t seed = 0x57F53DAD;
    std::vector<float> expected = expectedJitter(seed);
    // The generator's state after the hand-drawn tables; start() must leave it the same, consuming
    // exactly the 140 draws.
    uint32_t after = getRandomState();

    setRandomState(seed);
    start(smallConfig());
    EXPECT_EQ(getRandomState(), after); // 140 draws
    size_t offset = 0;
    for (int n = 1; n <= 7; ++n) {
        ZnJitterTable table{};
        // Table index n holds n + 1 samples, so indices 1 to 7 cover sizes 2 to 8.
        ASSERT_EQ(znGetJitterTable(n, &table), 1);
        ASSERT_EQ(table.count, n + 1);
        for (int i = 0; i < 2 * table.count; ++i) {
            EXPECT_EQ(table.samples[i], expected[offset + i]) << "table " << n + 1 << " value " << i;
            EXPECT_GE(table.samples[i], 0.0f);
            EXPECT_LT(table.samples[i], 1.0f);
        }
        // x values keep their strata in order.
        for (int i = 0; i < table.count; ++i)
            EXPECT_EQ((int)(table.samples[2 * i] * table.count), i);
        offset += 2 * table.count;
    }

    // Filled with non-empty values so the failed lookup can be seen to clear them to null and 0;
    // indices 0 and 8 are out of range and a null table is refused.
    ZnJitterTable table{reinterpret_cast<const float *>(1), 5};
    EXPECT_EQ(znGetJitterTable(0, &table), 0);
    EXPECT_EQ(table.samples, nullptr);
    EXPECT_EQ(table.count, 0);
    EXPECT_EQ(znGetJitterTable(8, &table), 0);
    EXPECT_EQ(znGetJitterTable(3, nullptr), 0);
    EXPECT_EQ(znGetJitterTable(3, &table), 1);
    EXPECT_EQ(table.count, 4);
}

// A light-setter recorder.
struct LightCall {
    int op; // 0 colour, 1 scalar, 2 vector, 3 enable
    int slot, k;
    float v[4];
};
// Shared by the recorders and cleared in SetUp, so each test sees only its own calls.
std::vector<LightCall> lightCalls;

void recordColour(int slot, int k, float a, float r, float g, float b)
{
    lightCalls.push_back({0, slot, k, {a, r, g, b}});
}
void recordScalar(int slot, int k, float value)
{
    lightCalls.push_back({1, slot, k, {value, 0, 0, 0}});
}
void recordVector(int slot, int k, float x, float y, float z, float w)
{
    lightCalls.push_back({2, slot, k, {x, y, z, w}});
}
void recordEnable(int slot, int on)
{
    lightCalls.push_back({3, slot, on, {0, 0, 0, 0}});
}

class LightSlots : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Static so the ops outlive SetUp, as znSetLightOps keeps the pointer.
        static const ZnLightOps ops = {recordColour, recordScalar, recordVector, recordEnable};
        znSetLightOps(&ops);
        lightCalls.clear();
        scene_ = znNewScene();
        light_ = makeSceneObject(scene_, "lamp");
        ZnObject *o = znGetObject(light_);
        // Set so the colour calls can be checked by value: 255 / 255 = 1.0 for red, 51 / 255 = 0.2
        // for green, 102 / 255 = 0.4 for blue; lightParams 0 and 4 carry 2.0 and 0.5.
        o->ambient[0] = 255;
        o->diffuse[1] = 51;
        o->specular[2] = 102;
        o->lightParams[0] = packFloat(2.0f);
        o->lightParams[4] = packFloat(0.5f);
        float m[16];
        std::memcpy(m, identityMatrix.m, sizeof m);
        // The third row (0, 0.6, 0.8) gives a spot its direction and the fourth row (10, 20, 30)
        // its position.
        m[8] = 0.0f, m[9] = 0.6f, m[10] = 0.8f;
        m[12] = 10.0f, m[13] = 20.0f, m[14] = 30.0f;
        znSetObjectMatrix(light_, m);
    }
    void TearDown() override
    {
        // Cleared so later tests do not call recorders pushing into a vector no one reads.
        znSetLightOps(nullptr);
        EngineTest::TearDown();
    }
    int scene_ = -1;
    int light_ = -1;
};

TEST_F(LightSlots, BindingProgramsTheLightFromItsObject)
{
    ZnObject *o = znGetObject(light_);
    o->stateFlags |= ZN_OBJECT_LIGHT_ON | (ZN_LIGHT_SPOT << ZN_OBJECT_LIGHT_TYPE_SHIFT);
    znSetLight(2, light_, 1, 200);
    int intensity = 0;
    EXPECT_EQ(znGetLightSlot(2, &intensity), light_);
    EXPECT_EQ(intensity, 200);
    // Three colour calls, five scalar calls taken from lightParams 0 to 4 (calls 3 to 7), two
    // vectors for a spot and one enable: 11 in all.
    ASSERT_EQ(lightCalls.size(), 3u + 5u + 2u + 1u);
    // Ambient (k 1), diffuse (k 0), specular (k 3), alpha 0, divided by 255.
    EXPECT_EQ(lightCalls[0].k, 1);
    EXPECT_FLOAT_EQ(lightCalls[0].v[1], 1.0f);
    EXPECT_EQ(lightCalls[1].k, 0);
    EXPECT_NEAR(lightCalls[1].v[2], 0.2f, 1e-6);
    EXPECT_EQ(lightCalls[2].k, 3);
    EXPECT_NEAR(lightCalls[2].v[3], 0.4f, 1e-6);
    EXPECT_FLOAT_EQ(lightCalls[0].v[0], 0.0f);
    EXPECT_FLOAT_EQ(lightCalls[3].v[0], 2.0f);
    EXPECT_FLOAT_EQ(lightCalls[7].v[0], 0.5f);
    // Spot: position with w 1, direction minus the third row.
    EXPECT_EQ(lightCalls[8].k, 0);
    EXPECT_FLOAT_EQ(lightCalls[8].v[0], 10.0f);
    EXPECT_FLOAT_EQ(lightCalls[8].v[3], 1.0f);
    EXPECT_EQ(lightCalls[9].k, 1);
    EXPECT_FLOAT_EQ(lightCalls[9].v[1], -0.6f);
    EXPECT_FLOAT_EQ(lightCalls[9].v[2], -0.8f);
    EXPECT_EQ(lightCalls[10].op, 3);
    EXPECT_EQ(lightCalls[10].k, 1);

    // Binding slot 2 leaves a slot count of 3 and the highest slot at 2, with one light
    // programmed.
    EXPECT_EQ(engineState.lightSlotCount, 3);
    EXPECT_EQ(engineState.lightsProgrammed, 1);
    EXPECT_EQ(engineState.highestLightSlot, 2);

    // The index the slot already holds changes and programs nothing.
    lightCalls.clear();
    // The slot already holds this object, so nothing is programmed and the intensity stays 200,
    // not 17.
    znSetLight(2, light_, 1, 17);
    EXPECT_TRUE(lightCalls.empty());
    znGetLightSlot(2, &intensity);
    EXPECT_EQ(intensity, 200);
}

TEST_F(LightSlots, LightTypesSetTheirVectors)
{
    struct Case {
        int type;
        int vectors;
        float w0;
    };
    const Case cases[] = {{ZN_LIGHT_POINT, 1, 1.0f}, {ZN_LIGHT_DIRECTIONAL, 1, 0.0f}, {ZN_LIGHT_NONE, 0, 0.0f}};
    for (const Case &c : cases) {
        ZnObject *o = znGetObject(light_);
        // Keeps the low six bits of stateFlags and puts the case's light type above them; SetUp
        // never sets the light-on bit, so every case ends with an off call.
        o->stateFlags = (uint8_t)((o->stateFlags & 0x3F) | (c.type << ZN_OBJECT_LIGHT_TYPE_SHIFT));
        lightCalls.clear();
        znApplyLight(0, o);
        int vectors = 0;
        for (const LightCall &call : lightCalls)
            if (call.op == 2) {
                ++vectors;
                EXPECT_EQ(call.k, 0);
                EXPECT_FLOAT_EQ(call.v[3], c.w0);
            }
        EXPECT_EQ(vectors, c.vectors) << "type " << c.type;
        EXPECT_EQ(lightCalls.back().op, 3);
        EXPECT_EQ(lightCalls.back().k, 0); // light-on bit clear
    }
}

TEST_F(LightSlots, FreeingSwitchesTheLightOff)
{
    // An out-of-range object index such as -128 is stored as given and only switches the light
    // off.
    znSetLight(3, -128, 1, 255);
    EXPECT_EQ(znGetLightSlot(3, nullptr), -128);
    ASSERT_EQ(lightCalls.size(), 1u);
    EXPECT_EQ(lightCalls[0].op, 3);
    EXPECT_EQ(lightCalls[0].slot, 3);
    EXPECT_EQ(lightCalls[0].k, 0);
    // The same out-of-range value again stops at once.
    lightCalls.clear();
    znSetLight(3, -128, 1, 255);
    EXPECT_TRUE(lightCalls.empty());
    // An object not in use stores -1.
    znSetLight(3, 20, 1, 255);
    EXPECT_EQ(znGetLightSlot(3, nullptr), -1);
    // Slots outside the pool do nothing.
    lightCalls.clear();
    // There are eight slots, so 8 and -1 lie outside the pool and do nothing.
    znSetLight(8, light_, 1, 255);
    znSetLight(-1, light_, 1, 255);
    EXPECT_TRUE(lightCalls.empty());
}

TEST_F(EngineStart, DistanceLevelsAndTextureOptions)
{
    znSetLodDistance(2, -3000.0f);
    float d = 0.0f;
    znGetLodDistance(2, &d);
    EXPECT_FLOAT_EQ(d, -3000.0f);
    // Reading index 4 gives the -3000 held at index 2.
    znGetLodDistance(4, &d);
    EXPECT_FLOAT_EQ(d, -3000.0f);
    // Distance thresholds outlive a restart, so each one changed here is set back, keeping later
    // tests unaffected; the texture size limit and distance channel are set back below for the
    // same reason.
    znSetLodDistance(2, -2800.0f);
    // The thresholds survive a restart.
    znSetLodDistance(0, -500.0f);
    start(smallConfig());
    znGetLodDistance(0, &d);
    EXPECT_FLOAT_EQ(d, -500.0f);
    znSetLodDistance(0, -400.0f);

    EXPECT_EQ(znSetTextureSizeLimit(1, 256), 256);
    int n = 0;
    znGetTextureSizeLimit(1, &n);
    EXPECT_EQ(n, 256);
    znSetTextureSizeLimit(1, 512);
    znSetLodChannel(3, 1);
    znGetLodChannel(3, &n);
    EXPECT_EQ(n, 1);
    znSetLodChannel(3, 3);
    znGetLodChannel(4, &n);
    // Channel 4 holds the fins material's index.
    EXPECT_EQ(n, ZN_FINS_MATERIAL_INDEX);

    // Nine levels is refused, so the count stays 3.
    znSetLodCount(9);
    znGetLodCount(&n);
    EXPECT_EQ(n, 3);

    struct Case {
        int type, mode;
    };
    const Case cases[] = {{0, 0}, {9, 0}, {4, 2}, {10, 2}, {6, 6}, {11, 6}, {7, 8}, {12, 8}, {13, 8}};
    for (const Case &c : cases) {
        // Each call returns its third argument, 5; the type picks the mode, for example types 4
        // and 10 both give mode 2, and types 7, 12 and 13 give mode 8.
        EXPECT_EQ(znSetTextureOptions(c.type, 2, 5), 5);
        EXPECT_EQ(znGetTextureMode(), c.mode) << "type " << c.type;
    }
    znGetLodCount(&n);
    // The texture options above leave two distance levels.
    EXPECT_EQ(n, 2);

    EXPECT_EQ(znSetTexturePath(nullptr), 0);
    EXPECT_EQ(znSetTexturePath("/data/pics/"), 1);
    EXPECT_STREQ(znGetTexturePath(), "/data/pics/");
}

TEST_F(EngineStart, AllocatorsStayInsideTheirPools)
{
    // Groups: rotating search, full pool.
    int first = znAllocList();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(engineState.groups[first].list, -1);
    engineState.groups[first].flags = ZN_GROUP_USED;
    for (int i = 1; i < 16; ++i) {
        int g = znAllocList();
        ASSERT_EQ(g, i);
        engineState.groups[g].flags = ZN_GROUP_USED;
    }
    EXPECT_EQ(znAllocList(), -1);
    engineState.groups[5].flags = 0;
    EXPECT_EQ(znAllocList(), 5);

    // Vertex memory: 4096 bytes, strides 20 + 8 n.
    uint8_t *a = znAllocVertices(100, 1, 0); // 2800 bytes
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, engineState.vertexMemory);
    EXPECT_EQ(znAllocVertices(65, 0, 0), nullptr); // 1300 more would pass 4096
    uint8_t *b = znAllocVertices(64, 0, 0);        // exactly fills it
    EXPECT_EQ(b, a + 2800);
    // A request for zero vertices returns the next free address, b + 1280; a negative count or n =
    // 9 is refused.
    EXPECT_EQ(znAllocVertices(0, 0, 0), b + 1280);
    EXPECT_EQ(znAllocVertices(-1, 0, 0), nullptr);
    EXPECT_EQ(znAllocVertices(1, 9, 0), nullptr);

    // Matrices: every object and render item owns one; nothing is left.
    EXPECT_EQ(znAllocMatrices(1), nullptr);
}

TEST_F(EngineStart, AccumulationPassesPackTheirFields)
{
    znSetAccumPass(0, 0.5f, 9, 1.0f, 0.5f, 0.0f, 1.0f);
    ZnAccumPass pass;
    znGetAccumPass(0, &pass);
    // Kind 9 keeps only its low three bits (9 & 7 = 1) in bits 3 to 5; the four colour values pack
    // high byte first in argument order, 0.5 giving 0x7F.
    EXPECT_EQ((pass.word >> 3) & 7, 1u);
    EXPECT_EQ(pass.colour, 0xFF7F00FFu);
    EXPECT_FLOAT_EQ(pass.weight, 0.5f);
    engineState.accumPasses[1].word = 0xFFFFFFFFu;
    znSetAccumPass(1, 1.0f, 2, 0, 0, 0, 0);
    znGetAccumPass(1, &pass);
    // From an all-ones word, kind 2 sets bits 3 to 5 to 010 and clears bits 0 to 2, giving
    // 0xFFFFFFD0 with every bit from 6 up kept.
    EXPECT_EQ(pass.word, 0xFFFFFFD0u); // bits 0-2 cleared, kind 2, bits 6 up kept
    znSetAccumPass(5, 2.0f, 1, 0, 0, 0, 0);
}

} // namespace
} // namespace enginetest
