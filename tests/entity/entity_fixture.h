// A freshly initialised entity library for each test, with helpers to
// register small test kinds and run stage 2.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "entity/config_slot.h"
#include "entity/controller.h"
#include "entity/entity.h"
#include "entity/entity_lib.h"
#include "entity/entity_seams.h"
#include "entity/slot_pool.h"
#include "platform/math_tables.h"

namespace entitytest {

// A test entity that records what its operations were asked to do.
struct TestEntity : Entity {
    // Each overridden operation bumps its own counter, so a test can check how often the library
    // called it.
    int thinks = 0;
    int postThinks = 0;
    int preFrames = 0;
    int displays = 0;
    int removes = 0;
    // Optional per-test hook. think returns its result, or 0 when it is null.
    int (*onThink)(TestEntity *self) = nullptr;
    // Owned by the test. Entries read "tag:operation", and a null log records nothing.
    std::vector<std::string> *log = nullptr;
    // Zero-filled, so an untagged entity logs as ":think". snprintf keeps at most 7 characters
    // plus the terminator.
    char tag[8] = {};

    void note(const char *what)
    {
        if (log != nullptr)
            log->push_back(std::string(tag) + ":" + what);
    }
    int think() override
    {
        ++thinks;
        note("think");
        return onThink != nullptr ? onThink(this) : 0;
    }
    int postThink() override
    {
        ++postThinks;
        note("post");
        return 0;
    }
    int preFrame() override
    {
        ++preFrames;
        note("pre");
        return 0;
    }
    int display() override
    {
        ++displays;
        note("display");
        return 0;
    }
    // Returns 7 and logs nothing. The kill tests compare killEntity's result against this 7.
    int remove() override
    {
        ++removes;
        return 7;
    }
};

// A configuration record of the test kinds.
struct TestConfig {
    // Holds "builtin" for the default record, or "file:" plus the first 10 characters of the name
    // for a loaded one.
    char origin[16];
    int value;
    int16_t objectChain;
    int16_t entityChain;
};

// Pool entries per kind, the number of kind ids (0..19) and config slots per kind.
constexpr int TEST_POOL = 40;
constexpr int TEST_KINDS = 20;
constexpr int TEST_CONFIGS = 4;

// Per-kind test storage (indexed by kind id).
struct TestKindStore {
    // The library receives this array through getPool, so created entities live here and tests can
    // compare pointers into it.
    TestEntity pool[TEST_POOL];
    TestConfig configs[TEST_CONFIGS];
    TestConfig defaults;
    // Counts deleteConfig calls for each slot.
    int deleted[TEST_CONFIGS];
    int loads;
};

// Inline globals are one shared instance across all test files, which is why SetUp resets them.
inline TestKindStore kindStore[TEST_KINDS];
// The configuration names the test kinds' loader knows; any other name
// fails to load. Every name asked for is logged.
inline std::vector<std::string> knownConfigNames;
// Records every name passed to loadConfig, including names that fail.
inline std::vector<std::string> loadedNames;
// The kind id the loader functions serve, set by the per-kind trampolines.
template <int Id>
struct KindCallbacks {
    static void *getPool() { return kindStore[Id].pool; }
    static void *getConfigArray() { return kindStore[Id].configs; }
    // Example: "defaultConfig" is cut to "defaultCon" by %.10s, and 5 + 10 characters exactly fill
    // origin's 15 usable bytes, giving "file:defaultCon".
    static void *loadConfig(const char *name)
    {
        loadedNames.push_back(name);
        ++kindStore[Id].loads;
        for (const std::string &known : knownConfigNames) {
            if (known == name) {
                // There is one static per kind Id. Each successful load of that kind overwrites
                // the record returned by the previous call.
                static TestConfig loaded;
                loaded = TestConfig{};
                std::snprintf(loaded.origin, sizeof loaded.origin, "file:%.10s", name);
                loaded.value = Id;
                loaded.objectChain = -1;
                loaded.entityChain = -1;
                return &loaded;
            }
        }
        return nullptr;
    }
    // Writes into the kind's own defaults record, with value 100 + Id; kind 5 gives 105.
    static void *defaultConfig()
    {
        TestConfig &d = kindStore[Id].defaults;
        std::snprintf(d.origin, sizeof d.origin, "builtin");
        d.value = 100 + Id;
        return &d;
    }
    static void deleteConfig(int slot)
    {
        // Slots outside 0..3 are ignored.
        if (slot >= 0 && slot < TEST_CONFIGS)
            ++kindStore[Id].deleted[slot];
    }
};

template <int... Ids>
struct KindTable {
    // The fold expression runs fill only for the Id equal to id. Any other id, such as 20, gives a
    // descriptor whose callbacks are all null.
    static EntityKindDesc make(uint32_t id)
    {
        EntityKindDesc d{};
        ((id == (uint32_t)Ids ? (fill<Ids>(d), 0) : 0), ...);
        return d;
    }
    template <int Id>
    static void fill(EntityKindDesc &d)
    {
        d.getPool = KindCallbacks<Id>::getPool;
        d.getConfigArray = KindCallbacks<Id>::getConfigArray;
        d.loadConfig = KindCallbacks<Id>::loadConfig;
        d.defaultConfig = KindCallbacks<Id>::defaultConfig;
        d.deleteConfig = KindCallbacks<Id>::deleteConfig;
    }
};

using AllKinds = KindTable<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19>;

class EntityLibTest : public ::testing::Test {
protected:
    // The stores, name lists and seams are globals that outlive each test, so everything is reset
    // before the library starts.
    void SetUp() override
    {
        initMathTables();
        for (TestKindStore &k : kindStore) {
            for (TestEntity &e : k.pool)
                e = TestEntity{};
            std::memset(k.configs, 0, sizeof k.configs);
            std::memset(k.deleted, 0, sizeof k.deleted);
            k.defaults = TestConfig{};
            k.loads = 0;
        }
        knownConfigNames.clear();
        loadedNames.clear();
        setEntityEngineSeams(nullptr);
        setEntitySoundSeams(nullptr);
        setEntityLevelSeams(nullptr);
        setEntityPartSeams(nullptr);
        setEntityPrintFn(nullptr);
        startLibrary();
    }

    void TearDown() override { setEntityPrintFn(nullptr); }

    // Starts the library with the start-up counts changed by adjust.
    void startLibrary(void (*adjust)(EntityLibConfig &) = nullptr)
    {
        setEntityLibDefaults(&config);
        if (adjust != nullptr)
            adjust(config);
        ASSERT_TRUE(sizeEntityLibStage1(&config));
        arena1.assign(config.stage1Size, 0xA5);
        // The arena is owned by the fixture and must stay alive while the library uses it. A
        // second startLibrary replaces the buffer.
        config.arena = arena1.data();
        ASSERT_TRUE(initEntityLibPools(&config));
    }

    // Registers test kind id with a pool of poolSize and configCount slots.
    int registerTestKind(uint32_t id, uint32_t poolSize = TEST_POOL, uint32_t configCount = TEST_CONFIGS,
                         bool withLoader = true)
    {
        // Ids above 19 get null callbacks, which registration refuses.
        EntityKindDesc d = AllKinds::make(id);
        d.id = id;
        std::snprintf(d.name, sizeof d.name, "kind%u", id);
        std::snprintf(d.folder, sizeof d.folder, "folder%u", id);
        std::snprintf(d.extension, sizeof d.extension, ".k%u", id);
        d.poolSize = poolSize;
        d.entitySize = sizeof(TestEntity);
        d.configCount = configCount;
        d.configSize = sizeof(TestConfig);
        // Tests use this to check that a kind without a loader gets no slot 0.
        if (!withLoader)
            d.loadConfig = nullptr;
        // Returns registerEntityKind's result: 1 when the kind is accepted, 0 when it is refused.
        return registerEntityKind(&d);
    }

    void runStage2()
    {
        ASSERT_TRUE(sizeEntityLibStage2(&config));
        // Stage 2 gets its own arena, filled with 0x5A, and config.arena is repointed from arena1
        // to it.
        arena2.assign(config.stage2Size, 0x5A);
        config.arena = arena2.data();
        ASSERT_TRUE(layoutEntityKinds(&config));
    }
    TestEntity *make(uint32_t kind, Entity *parent = nullptr, uint32_t reserve = 0)
    {
        // The cast holds because every test kind's pool stores TestEntity. A null result stays
        // null.
        return static_cast<TestEntity *>(createEntity(kind, parent, reserve));
    }

    EntityLibConfig config{};
    std::vector<uint8_t> arena1;
    std::vector<uint8_t> arena2;
};

} // namespace entitytest
