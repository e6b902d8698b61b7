// The background kind: the template's members with an empty spawn and a
// display that draws camera-facing or unsorted as the kind word says.
#include "kinds/background.h"

#include <cstring>

#include "entity/controller.h"

namespace {

constexpr int KIND_WORD_SHIFT = 17; // kindFlags bits 17-27
constexpr uint32_t KIND_WORD_MASK = 0x7FF;

const KindField BACKGROUND_FIELDS[] = {
    KIND_HEAD_FIELD(BackgroundConfig),
    KIND_CHAIN_FIELDS(BackgroundConfig, 128),
    KIND_STD_FIELD(BackgroundConfig, kindFlags, 136, U32, STD_KIND_FLAGS),
    KIND_STD_FIELD(BackgroundConfig, timer, 140, U16, STD_TIMER),
    KIND_STD_FIELD(BackgroundConfig, mapCollisionId, 142, U16, STD_MAP_COLLISION),
    KIND_STD_FIELD(BackgroundConfig, mindId, 144, U16, STD_MIND),
};

} // namespace

const KindFormat BACKGROUND_FORMAT = {
    .id = KIND_BACKGROUND,
    .name = "background",
    .extension = ".background",
    .tag = 0x4241434B,
    .version = 262,
    .olderVersions = {258, 259, 260, 261},
    .recordBytes = 160,
    .poolSize = 1,
    .configCount = 1,
    .fields = BACKGROUND_FIELDS,
    .fieldCount = std::size(BACKGROUND_FIELDS),
    .flagMap = &KIND_FLAGS_STANDARD,
    .defaultScene = "repere.znscene",
    .rowTest = nullptr,
};

namespace {

struct BackgroundStorage {
    BackgroundEntity pool[1];
    BackgroundConfig configs[1];
    BackgroundConfig staging;
};
BackgroundStorage backgroundStore;

// The background's default names only its map-collision controller.
void setBackgroundDefaultControllers(void *record)
{
    static_cast<BackgroundConfig *>(record)->common.tail.mapCollisionId =
        getControllerIdByName("COL_CTRL_NONE", CTRL_MAP);
}

KindModule backgroundModule = {&BACKGROUND_FORMAT,       sizeof(BackgroundConfig),  sizeof(BackgroundEntity),
                               backgroundStore.pool,     backgroundStore.configs,   &backgroundStore.staging,
                               setBackgroundDefaultControllers, nullptr};

} // namespace

void registerBackgroundKind(void)
{
    KindCallbacks<backgroundModule>::registerKind();
}

// A background binds no configuration and builds no nodes: it has nothing
// to draw until something gives it nodes, and its remove stores nothing.
// Chains a pool entry kept from an earlier life are dropped, so that its
// display and remove never reach another entity's slots.
int BackgroundEntity::spawn()
{
    config = nullptr;
    nodeChain = childChain = objectChain = entityChain = -1;
    objectCount = entityCount = 0;
    return 0;
}

int BackgroundEntity::collideEntity(Entity *)
{
    return 0;
}

void BackgroundEntity::applyOwnConfig(const void *record)
{
    const BackgroundConfig *c = static_cast<const BackgroundConfig *>(record);
    kindWord = (uint16_t)((c->common.tail.kindFlags >> KIND_WORD_SHIFT) & KIND_WORD_MASK);
}

void BackgroundEntity::storeOwnConfig(void *record) const
{
    BackgroundConfig *c = static_cast<BackgroundConfig *>(record);
    c->common.tail.kindFlags = (c->common.tail.kindFlags & ~(KIND_WORD_MASK << KIND_WORD_SHIFT)) |
                               ((uint32_t)(kindWord & KIND_WORD_MASK) << KIND_WORD_SHIFT);
}

void BackgroundEntity::displayOptions(int options[10]) const
{
    const int own[10] = {1, -1, (kindWord & 2) == 0 ? 1 : 0, kindWord & 1, 0, 0, 0, 0, 0, 1};
    std::memcpy(options, own, sizeof own);
}
