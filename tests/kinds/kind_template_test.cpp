// The kind template through the effect kinds: format tables, the loader
// and its refusals, a "defaultConfig" file in place of the built-in
// default, configuration write-back and the template's standard members.
#include "kinds/kinds_fixture.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "entity/kind_chunks.h"
#include "kinds/effects.h"
#include "kinds/kind_formats.h"

namespace {

using kindstest::GameLibs;
using kindstest::printed;

// The formats of every kind registered on the template.
std::vector<const KindFormat *> templateFormats()
{
    std::vector<const KindFormat *> formats;
    for (uint32_t id = 0; id <= 18; id++)
        if (KindModule *module = findKindModule(id))
            formats.push_back(module->format);
    return formats;
}

// n object slots naming a scene that does not exist, so nothing loads,
// each with the animations given.
std::vector<uint8_t> objectChunkOf(int n, const std::vector<writers::AnimRecordDesc> &anims = {})
{
    writers::Bytes objs;
    writers::ObjectRecordDesc object;
    object.sceneName = "nothing";
    object.anims = anims;
    writers::writeObjectChunk(objs, std::vector<writers::ObjectRecordDesc>(n, object));
    return objs;
}

std::vector<uint8_t> oneObjectChunk()
{
    return objectChunkOf(1);
}

// n child records of the smoke kind.
std::vector<uint8_t> childChunkOf(int n)
{
    writers::Bytes enti;
    writers::EntityRecordDesc child;
    child.childKind = KIND_SMOKE;
    writers::writeEntityChunk(enti, std::vector<writers::EntityRecordDesc>(n, child));
    return enti;
}

std::vector<uint8_t> oneChildChunk()
{
    return childChunkOf(1);
}

// A record of the kind whose every table field holds a value of its own.
std::vector<uint8_t> patternRecord(const KindFormat &format, uint8_t seed)
{
    std::vector<uint8_t> bytes(format.recordBytes, 0);
    for (uint32_t i = 0; i < format.fieldCount; i++) {
        const KindField &f = format.fields[i];
        for (int b = 0; b < kindFieldSize(f); b++)
            bytes[f.fileOffset + b] = (uint8_t)(seed + f.fileOffset + 7 * b);
    }
    return bytes;
}

uint32_t objectSlotsUsed()
{
    EntityLibConfig c{};
    getEntityLibConfig(&c);
    return c.objectSlotsUsed;
}

uint32_t entitySlotsUsed()
{
    EntityLibConfig c{};
    getEntityLibConfig(&c);
    return c.entitySlotsUsed;
}

class KindTemplate : public GameLibs {
protected:
    // Writes a whole configuration file from record bytes in file layout.
    void writeConfig(const KindFormat &format, const std::string &name, const std::vector<uint8_t> &record,
                     uint32_t version, const std::vector<uint8_t> &tail)
    {
        std::vector<uint8_t> file(8, 0);
        uint32_t words[2] = {format.tag, version};
        std::memcpy(file.data(), words, 8);
        file.insert(file.end(), record.begin(), record.end());
        file.insert(file.end(), tail.begin(), tail.end());
        ASSERT_TRUE(writeBytes(kindFile(format.name, name + format.extension), file));
    }
};

// The kind table: the fixed ids, registered in the fixed start-up order,
// each kind with the format of its own id (the level has none).
TEST_F(KindTemplate, KindsRegisterInStartUpOrderWithTheirOwnFormats)
{
    const EntityKindId order[] = {KIND_LEVEL,     KIND_CHARACTER, KIND_CAMERA,     KIND_LIGHT,   KIND_CURSOR,
                                  KIND_CHECKPOINT, KIND_BACKGROUND, KIND_BONUS,     KIND_EXPLOSION, KIND_FIRE,
                                  KIND_GRENADE,   KIND_HIT,       KIND_MISSILE,    KIND_PROJECTILE, KIND_SETTING,
                                  KIND_SMOKE,     KIND_BOSS,      KIND_SCROLL,     KIND_CRAFT};
    const int ids[] = {17, 0, 1, 5, 18, 3, 2, 6, 8, 10, 11, 12, 13, 7, 4, 9, 14, 15, 16};
    EXPECT_EQ(getKindAt(19), nullptr);
    for (uint32_t i = 0; i < 19; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(order[i], ids[i]);
        ASSERT_NE(getKindAt(i), nullptr);
        EXPECT_EQ(getKindAt(i)->id, ids[i]);
        const KindFormat *format = findKindFormat(ids[i]);
        if (ids[i] == KIND_LEVEL) {
            EXPECT_EQ(format, nullptr);
            continue;
        }
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(format->id, ids[i]);
        EXPECT_EQ(findKindModule(ids[i])->format, format);
    }
}

// The fields an entity keeps: inside the record and the entity, and each
// copy between widths it can make (a colour byte and a packed float to a
// float, a value to a member as wide as the file's value or wider).
TEST_F(KindTemplate, CopyFieldsFitTheirRecordAndTarget)
{
    int copies = 0;
    for (const KindFormat *format : templateFormats()) {
        const KindModule &module = *findKindModule(format->id);
        for (uint32_t i = 0; i < format->fieldCount; i++) {
            const KindField &f = format->fields[i];
            if (f.copy == FieldCopy::NONE)
                continue;
            SCOPED_TRACE(std::string(format->name) + "." + f.name);
            copies++;
            EXPECT_EQ(f.std, STD_NONE);
            EXPECT_LE(f.nativeOffset + f.nativeSize, module.recordSize);
            EXPECT_LE(f.targetOffset + f.targetSize, module.entitySize);
            uint32_t in = f.nativeSize / f.count, out = f.targetSize / f.count;
            switch (f.copy) {
            case FieldCopy::COLOUR:
                EXPECT_EQ(in, 1u);
                EXPECT_EQ(out, sizeof(float));
                break;
            case FieldCopy::PACKED_SM:
                EXPECT_EQ(in, 2u);
                EXPECT_EQ(out, sizeof(float));
                break;
            default:
                EXPECT_GE(out, (uint32_t)kindFieldSize(f) / f.count);
                break;
            }
        }
    }
    EXPECT_GT(copies, 0);
}

// Every table keeps to its record: fields inside the record bytes, no two
// fields over the same bytes, and file bytes survive a decode and encode.
TEST_F(KindTemplate, FormatTablesRoundTripTheirRecords)
{
    for (uint32_t id = 0; id <= 18; id++) {
        KindModule *module = findKindModule(id);
        if (module == nullptr)
            continue;
        const KindFormat &format = *module->format;
        SCOPED_TRACE(format.name);
        std::vector<int> owner(format.recordBytes, -1);
        for (uint32_t i = 0; i < format.fieldCount; i++) {
            const KindField &f = format.fields[i];
            ASSERT_LE(f.fileOffset + kindFieldSize(f), (int)format.recordBytes) << f.name;
            ASSERT_LE(f.nativeOffset + f.nativeSize, module->recordSize) << f.name;
            ASSERT_EQ(f.nativeSize % f.count, 0u) << f.name;
            for (int b = 0; b < kindFieldSize(f); b++) {
                ASSERT_EQ(owner[f.fileOffset + b], -1) << f.name << " overlaps " << format.fields[owner[f.fileOffset + b]].name;
                owner[f.fileOffset + b] = (int)i;
            }
        }
        std::vector<uint8_t> bytes = patternRecord(format, 0x11);
        std::vector<uint8_t> record(module->recordSize, 0);
        decodeKindRecord(format, bytes.data(), record.data());
        std::vector<uint8_t> again(format.recordBytes, 0);
        encodeKindRecord(format, record.data(), again.data());
        EXPECT_EQ(again, bytes);
    }
}

// A record written by the writer loads with every field as written (the
// chain handles and counts are what the chunk readers built).
TEST_F(KindTemplate, WrittenRecordsLoadFieldForField)
{
    for (const KindFormat *format : templateFormats()) {
        SCOPED_TRACE(format->name);
        KindModule &module = *findKindModule(format->id);
        std::vector<uint8_t> record(module.recordSize, 0);
        decodeKindRecord(*format, patternRecord(*format, 0x31).data(), record.data());
        std::vector<uint8_t> file = writeKindConfigFile(*format, record.data(), oneObjectChunk(), oneChildChunk());
        ASSERT_TRUE(writeBytes(kindFile(format->name, std::string("pattern") + format->extension), file));

        // Kinds of one configuration have no free slot: read the file straight.
        const KindConfig *loaded = static_cast<const KindConfig *>(loadKindConfigFile(module, "pattern"));
        ASSERT_NE(loaded, nullptr);
        for (uint32_t i = 0; i < format->fieldCount; i++) {
            const KindField &f = format->fields[i];
            const uint8_t *got = reinterpret_cast<const uint8_t *>(loaded) + f.nativeOffset;
            const uint8_t *want = record.data() + f.nativeOffset;
            if (f.std == STD_OBJECT_SLOTS || f.std == STD_ENTITY_SLOTS || f.std == STD_OBJECT_SLOT_COUNT ||
                f.std == STD_ENTITY_SLOT_COUNT)
                continue;
            EXPECT_EQ(std::memcmp(got, want, f.nativeSize), 0) << f.name;
        }
        EXPECT_GE(loaded->tail.objectSlots, 0);
        EXPECT_EQ(loaded->tail.objectSlotCount, 1);
        deleteObjectSlots(loaded->tail.objectSlots, 0, 1);
        if (format->hasEntitySlots) {
            EXPECT_GE(loaded->tail.entitySlots, 0);
            EXPECT_EQ(loaded->tail.entitySlotCount, 1);
            deleteEntitySlots(loaded->tail.entitySlots, 0, 1);
        }
    }
}

// The slot counts are the record's, bounded by the chains the chunks gave:
// a record counting fewer objects or children than its chunks hold uses only
// those, one counting more uses the chains it has.
TEST_F(KindTemplate, SlotCountsAreTheRecordsBoundedByTheChains)
{
    KindModule &module = *findKindModule(KIND_HIT);
    const std::vector<uint8_t> objs = objectChunkOf(3), enti = childChunkOf(2);
    struct Case {
        uint16_t objects, children;
        uint16_t wantObjects, wantChildren;
    } cases[] = {{0, 0, 0, 0}, {1, 1, 1, 1}, {3, 2, 3, 2}, {9, 200, 3, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.objects << " " << c.children);
        std::vector<uint8_t> record(module.recordSize, 0);
        std::vector<uint8_t> file = writeKindConfigFile(HIT_FORMAT, record.data(), objs, enti);
        // The writer counts the chunks' records; the file says otherwise.
        const KindField *objects = findKindField(HIT_FORMAT, "objectSlotCount");
        const KindField *children = findKindField(HIT_FORMAT, "entitySlotCount");
        ASSERT_NE(objects, nullptr);
        ASSERT_NE(children, nullptr);
        EXPECT_EQ(file[8 + objects->fileOffset], 3);
        EXPECT_EQ(file[8 + children->fileOffset], 2);
        file[8 + objects->fileOffset] = (uint8_t)c.objects;
        file[8 + children->fileOffset] = (uint8_t)c.children;
        ASSERT_TRUE(writeBytes(kindFile("hit", "counted.hit"), file));
        const KindConfig *loaded = static_cast<const KindConfig *>(loadKindConfigFile(module, "counted"));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->tail.objectSlotCount, c.wantObjects);
        EXPECT_EQ(loaded->tail.entitySlotCount, c.wantChildren);
        deleteObjectSlots(loaded->tail.objectSlots, 0, 1);
        deleteEntitySlots(loaded->tail.entitySlots, 0, 1);
    }
}

// A nested chunk refused in a configuration file costs only what it held:
// the configuration keeps its objects and reads its child records after it.
TEST_F(KindTemplate, ARefusedNestedChunkKeepsTheObjectsAndChildren)
{
    KindModule &module = *findKindModule(KIND_HIT);
    writers::AnimRecordDesc anim;
    anim.ctrls = {{1}, {2}};
    anim.ctrlVersion = 257;
    std::vector<uint8_t> record(module.recordSize, 0);
    ASSERT_TRUE(writeBytes(kindFile("hit", "nested.hit"),
                           writeKindConfigFile(HIT_FORMAT, record.data(), objectChunkOf(2, {anim}), oneChildChunk())));
    const KindConfig *loaded = static_cast<const KindConfig *>(loadKindConfigFile(module, "nested"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->tail.objectSlotCount, 2);
    ObjectSlot *second = getObjectSlot(loaded->tail.objectSlots, 1);
    ASSERT_NE(second, nullptr);
    AnimSlot *a = getAnimSlot(second->animChain, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->ctrlChain, -1); // without controllers
    EXPECT_EQ(loaded->tail.entitySlotCount, 1);
    EXPECT_GE(loaded->tail.entitySlots, 0);
    EXPECT_EQ(printed.find("Error"), std::string::npos) << printed;
    deleteObjectSlots(loaded->tail.objectSlots, 0, 1);
    deleteEntitySlots(loaded->tail.entitySlots, 0, 1);
}

// A nested chunk that cannot be passed over leaves no way on: the
// configuration keeps the objects read whole before it (its count bounded
// by them), finds no child records after it, and loads without a word.
TEST_F(KindTemplate, ADamagedNestedChunkKeepsTheObjectsBeforeIt)
{
    KindModule &module = *findKindModule(KIND_HIT);
    writers::AnimRecordDesc anim;
    anim.animName = "kept";
    std::vector<uint8_t> objs = objectChunkOf(2, {anim});
    // The second object's animation chunk header: after the chunk's header,
    // the first object with its chunk, and the second object's record.
    const size_t at = 12 + (144 + 12 + 144) + 144;
    const uint32_t wrongTag = writers::TAG_ENTI;
    std::memcpy(objs.data() + at, &wrongTag, 4);
    std::vector<uint8_t> record(module.recordSize, 0);
    const uint32_t slotsBefore = objectSlotsUsed();
    const size_t printedBefore = printed.size();
    ASSERT_TRUE(writeBytes(kindFile("hit", "damaged.hit"),
                           writeKindConfigFile(HIT_FORMAT, record.data(), objs, oneChildChunk())));
    const KindConfig *loaded = static_cast<const KindConfig *>(loadKindConfigFile(module, "damaged"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->tail.objectSlotCount, 1);
    ObjectSlot *first = getObjectSlot(loaded->tail.objectSlots, 0);
    ASSERT_NE(first, nullptr);
    AnimSlot *a = getAnimSlot(first->animChain, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->animName, "kept");
    EXPECT_EQ(getObjectSlot(loaded->tail.objectSlots, 1), nullptr);
    EXPECT_EQ(loaded->tail.entitySlotCount, 0);
    EXPECT_EQ(objectSlotsUsed(), slotsBefore + 1);
    EXPECT_EQ(printed.find("Error", printedBefore), std::string::npos) << printed.substr(printedBefore);
    deleteObjectSlots(loaded->tail.objectSlots, 0, 1);
}

// Wrong tags, listed older versions, unknown versions and short records
// give no configuration and leave every slot pool as it was.
TEST_F(KindTemplate, RefusedFilesLoadNothingAndKeepNothing)
{
    for (const KindFormat *kind : templateFormats()) {
        const KindFormat &format = *kind;
        SCOPED_TRACE(format.name);
        KindModule &module = *findKindModule(format.id);
        std::vector<uint8_t> record = patternRecord(format, 3);
        std::vector<uint8_t> native(module.recordSize, 0);
        decodeKindRecord(format, record.data(), native.data());
        std::vector<uint8_t> chunks = oneObjectChunk();
        std::vector<uint8_t> child = oneChildChunk();
        chunks.insert(chunks.end(), child.begin(), child.end());
        uint32_t objects = objectSlotsUsed(), entities = entitySlotsUsed();
        std::string ext = format.extension;

        std::vector<uint32_t> versions = {format.version + 1, 0u};
        for (uint16_t older : format.olderVersions)
            if (older != 0)
                versions.push_back(older);
        for (uint32_t version : versions) {
            writeConfig(format, "old", record, version, chunks);
            EXPECT_EQ(loadKindConfigFile(module, "old"), nullptr) << version;
        }
        // A wrong tag.
        std::vector<uint8_t> file = writeKindConfigFile(format, native.data(), chunks, {});
        file[0] ^= 0xFF;
        ASSERT_TRUE(writeBytes(kindFile(format.name, "tag" + ext), file));
        EXPECT_EQ(loadKindConfigFile(module, "tag"), nullptr);
        // A record cut short.
        file = writeKindConfigFile(format, native.data(), {}, {});
        file.resize(8 + format.recordBytes / 2);
        ASSERT_TRUE(writeBytes(kindFile(format.name, "short" + ext), file));
        EXPECT_EQ(loadKindConfigFile(module, "short"), nullptr);
        // A huge object-slot count: the chunk fails, the configuration has no objects.
        writers::Bytes objs;
        writers::putChunkHeader(objs, writers::TAG_OBJS, 263, 0x7FFFFFFF);
        writeConfig(format, "huge", record, format.version, objs);
        KindConfig *huge = static_cast<KindConfig *>(loadKindConfigFile(module, "huge"));
        ASSERT_NE(huge, nullptr);
        EXPECT_LT(huge->tail.objectSlots, 0);
        EXPECT_EQ(huge->tail.objectSlotCount, 0);

        EXPECT_EQ(objectSlotsUsed(), objects);
        EXPECT_EQ(entitySlotsUsed(), entities);
        // Only a kind that says so reports its wrong tag, once.
        if (format.badTagMessage) {
            std::string name = format.name;
            name[0] = (char)std::toupper((unsigned char)name[0]);
            std::string message = "(load" + name + "Config) Error! Invalid config file!!\n";
            size_t at = printed.find(message);
            ASSERT_NE(at, std::string::npos);
            printed.erase(at, message.size());
        }
    }
    EXPECT_EQ(printed.find("Error"), std::string::npos) << printed;
}

class DefaultFromFile : public KindTemplate {
protected:
    void prepareData() override
    {
        KindModule &module = *findKindModule(KIND_SMOKE);
        std::vector<uint8_t> record(module.recordSize, 0);
        KindConfig *c = reinterpret_cast<KindConfig *>(record.data());
        fillKindRecordDefaults(SMOKE_FORMAT, c);
        c->tail.lifetime = 77;
        std::vector<uint8_t> file = writeKindConfigFile(SMOKE_FORMAT, record.data(), oneObjectChunk(), {});
        ASSERT_TRUE(writeBytes(kindFile("smoke", "defaultConfig.smoke"), file));
    }
};

// A "defaultConfig" file of a kind replaces its built-in default.
TEST_F(DefaultFromFile, ADefaultConfigFileReplacesTheBuiltInDefault)
{
    const KindConfig *smoke = static_cast<const KindConfig *>(getConfigRecord(0, KIND_SMOKE));
    ASSERT_NE(smoke, nullptr);
    EXPECT_EQ(smoke->tail.lifetime, 77);
    const KindConfig *fire = static_cast<const KindConfig *>(getConfigRecord(0, KIND_FIRE));
    EXPECT_EQ(fire->tail.lifetime, 240);
}

// A name given with another extension opens the kind's own extension; a
// name in a folder of the kind's is found there, and one that would climb
// out of the kind's folder is refused, even where it reaches a file.
TEST_F(KindTemplate, NamesTakeTheKindsExtensionAndStayInTheKindsFolder)
{
    KindModule &module = *findKindModule(KIND_HIT);
    std::vector<uint8_t> record(module.recordSize, 0);
    std::vector<uint8_t> file = writeKindConfigFile(HIT_FORMAT, record.data(), oneObjectChunk(), {});
    ASSERT_TRUE(writeBytes(kindFile("hit", "spark.hit"), file));
    ASSERT_EQ(mkdir(kindFile("hit", "sub").c_str(), 0755), 0);
    ASSERT_TRUE(writeBytes(kindFile("hit", "sub/flash.hit"), file));
    EXPECT_NE(loadKindConfigFile(module, "spark.txt"), nullptr);
    EXPECT_NE(loadKindConfigFile(module, "spark"), nullptr);
    EXPECT_NE(loadKindConfigFile(module, "sub/flash"), nullptr);
    for (const char *bad : {"../hit/spark", "sub/../spark", "sub\\..\\spark", ""})
        EXPECT_EQ(loadKindConfigFile(module, bad), nullptr) << bad;
    EXPECT_EQ(loadKindConfigFile(module, nullptr), nullptr);
}

// delete<Kind>Config takes handles 0..configs-1; the handle equal to the
// count prints the kind's message and frees nothing.
TEST_F(KindTemplate, DeleteRefusesHandlesOutsideTheKind)
{
    uint32_t objects = objectSlotsUsed();
    EntityKindDesc desc{};
    getKindDescriptor(KIND_EXPLOSION, &desc);
    desc.deleteConfig(5);
    desc.deleteConfig(-1);
    EXPECT_EQ(printed, "(deleteExplosionConfig) Error! Invalid config handle!!\n"
                       "(deleteExplosionConfig) Error! Invalid config handle!!\n");
    EXPECT_EQ(objectSlotsUsed(), objects);
    printed.clear();
    getKindDescriptor(KIND_MISSILE, &desc);
    desc.deleteConfig(1);
    EXPECT_EQ(printed, "(deleteMissileConfig) Error! Invalid config handle!!\n");
}

// Removing an entity writes its values back into its configuration, so
// the next entity of that configuration starts from them.
TEST_F(KindTemplate, RemoveWritesTheEntityBackIntoItsConfiguration)
{
    Entity *e = createEntity(KIND_SMOKE, level, 0);
    ASSERT_NE(e, nullptr);
    e->spawn();
    EXPECT_EQ(e->lifeLength, 240);
    e->lifeLength = 99;
    e->timerReload = 7;
    e->scale[0] = 0x4000;
    e->speedTracks[1].maxSpeed = 0x4120;
    e->bounceReload = 5;
    e->flags &= ~(1u << 7);
    killEntity(e);
    compactEntityLists();

    Entity *next = createEntity(KIND_SMOKE, level, 0);
    ASSERT_NE(next, nullptr);
    next->spawn();
    EXPECT_EQ(next->lifeLength, 99);
    EXPECT_EQ(next->timerReload, 7);
    EXPECT_EQ(next->scale[0], 0x4000);
    EXPECT_EQ(next->speedTracks[1].maxSpeed, 0x4120);
    EXPECT_EQ(next->speedTracks[1].speed, 0);
    EXPECT_EQ(next->bounceReload, 5);
    EXPECT_EQ(next->bounceCount, 5);
    EXPECT_EQ(next->flags & (1u << 7), 0u);
    EXPECT_NE(next->status & 0x8, 0u); // no entity-collision field: never collides
}

// An explosion created with a configuration choice uses that
// configuration although its facing bit shares the byte; an unresolved
// instance takes the default configuration.
TEST_F(KindTemplate, ExplosionTakesItsConfigurationChoice)
{
    KindModule &module = *findKindModule(KIND_EXPLOSION);
    EffectEntity *e = static_cast<EffectEntity *>(createEntity(KIND_EXPLOSION, level, 0));
    ASSERT_NE(e, nullptr);
    e->effectFlags = 1;
    setExplosionConfigChoice(e, 3);
    e->getConfig();
    EXPECT_EQ(e->config, kindConfigRecord(module, 3));
    EXPECT_EQ(e->effectFlags >> 1, 3);

    define(12, KIND_EXPLOSION).configHandle = -1;
    Entity *placed = createEntity(KIND_EXPLOSION, level, 0);
    placed->instance = 12;
    static_cast<EffectEntity *>(placed)->getConfig();
    EXPECT_EQ(placed->config, kindConfigRecord(module, 0));
}

// Collision rows: the fire burns characters, settings and lights; hit and
// smoke meet nothing; the missile also meets crafts; a fire never reacts
// through its body test.
TEST_F(KindTemplate, CollisionRowsAndTheFiresBody)
{
    struct Case {
        uint8_t kind;
        std::vector<uint8_t> meets;
    } cases[] = {
        {KIND_FIRE, {KIND_CHARACTER, KIND_SETTING, KIND_LIGHT}},
        {KIND_EXPLOSION, {KIND_CHARACTER, KIND_SETTING, KIND_LIGHT}},
        {KIND_HIT, {}},
        {KIND_SMOKE, {}},
        {KIND_GRENADE, {KIND_CHARACTER, KIND_SETTING, KIND_LIGHT, KIND_PROJECTILE, KIND_GRENADE, KIND_MISSILE}},
        {KIND_MISSILE,
         {KIND_CHARACTER, KIND_SETTING, KIND_LIGHT, KIND_PROJECTILE, KIND_GRENADE, KIND_MISSILE, KIND_CRAFT}},
    };
    for (const Case &c : cases) {
        // Every spawn rebuilds the same row.
        for (int twice = 0; twice < 2; twice++) {
            Entity *e = createEntity(c.kind, level, 0);
            ASSERT_NE(e, nullptr);
            e->spawn();
            killEntity(e);
            compactEntityLists();
        }
        EntityKindDesc desc{};
        getKindDescriptor(c.kind, &desc);
        for (uint32_t other = 0; other <= 16; other++) {
            bool expected = std::find(c.meets.begin(), c.meets.end(), other) != c.meets.end();
            if (findKind(other) == nullptr)
                continue;
            EXPECT_EQ(desc.collisionRow[other] != 0, expected) << (int)c.kind << " vs " << other;
        }
    }
    Entity *fire = createEntity(KIND_FIRE, level, 0);
    fire->spawn();
    Entity *target = createEntity(KIND_SMOKE, level, 0);
    target->spawn();
    fire->bodyVolume = target->bodyVolume;
    EXPECT_EQ(fire->testBody(target), 0);
}

} // namespace
