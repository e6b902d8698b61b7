#include "kinds/kinds.h"

#include <cstring>

#include "kinds/background.h"
#include "kinds/bonus.h"
#include "kinds/boss.h"
#include "kinds/camera.h"
#include "kinds/character.h"
#include "kinds/checkpoint.h"
#include "kinds/craft.h"
#include "kinds/cursor.h"
#include "kinds/effects.h"
#include "kinds/kind_formats.h"
#include "kinds/light.h"
#include "kinds/projectile.h"
#include "kinds/scroll.h"
#include "kinds/setting.h"
#include "level/level.h"

namespace {

// A kind: its id (entity/entity.h), its file format (nullptr for the level,
// whose file has its own writer) and its registration.
struct KindRow {
    EntityKindId id;
    const KindFormat *format;
    void (*registerKind)(void);
};

// Every kind, in start-up order: the level first, the craft last. A new
// kind is a row here (its id in entity/entity.h, its module in kinds/).
const KindRow KINDS[] = {
    {KIND_LEVEL, nullptr, registerLevelKind},
    {KIND_CHARACTER, &CHARACTER_FORMAT, registerCharacterKind},
    {KIND_CAMERA, &CAMERA_FORMAT, registerCameraKind},
    {KIND_LIGHT, &LIGHT_FORMAT, registerLightKind},
    {KIND_CURSOR, &CURSOR_FORMAT, registerCursorKind},
    {KIND_CHECKPOINT, &CHECKPOINT_FORMAT, registerCheckpointKind},
    {KIND_BACKGROUND, &BACKGROUND_FORMAT, registerBackgroundKind},
    {KIND_BONUS, &BONUS_FORMAT, registerBonusKind},
    {KIND_EXPLOSION, &EXPLOSION_FORMAT, registerExplosionKind},
    {KIND_FIRE, &FIRE_FORMAT, registerFireKind},
    {KIND_GRENADE, &GRENADE_FORMAT, registerGrenadeKind},
    {KIND_HIT, &HIT_FORMAT, registerHitKind},
    {KIND_MISSILE, &MISSILE_FORMAT, registerMissileKind},
    {KIND_PROJECTILE, &PROJECTILE_FORMAT, registerProjectileKind},
    {KIND_SETTING, &SETTING_FORMAT, registerSettingKind},
    {KIND_SMOKE, &SMOKE_FORMAT, registerSmokeKind},
    {KIND_BOSS, &BOSS_FORMAT, registerBossKind},
    {KIND_SCROLL, &SCROLL_FORMAT, registerScrollKind},
    {KIND_CRAFT, &CRAFT_FORMAT, registerCraftKind},
};

// The rows with a file format, in table order.
const KindRow *formatRow(int index)
{
    for (const KindRow &row : KINDS)
        if (row.format != nullptr && index-- == 0)
            return &row;
    return nullptr;
}

} // namespace

void registerEntityKinds(void)
{
    for (const KindRow &row : KINDS)
        row.registerKind();
}

const KindFormat *findKindFormat(uint32_t kindId)
{
    for (const KindRow &row : KINDS)
        if (row.id == kindId)
            return row.format;
    return nullptr;
}

const KindFormat *findKindFormatByName(const char *name)
{
    if (name == nullptr)
        return nullptr;
    for (const KindRow &row : KINDS)
        if (row.format != nullptr && std::strcmp(row.format->name, name) == 0)
            return row.format;
    return nullptr;
}

int kindFormatCount(void)
{
    int count = 0;
    for (const KindRow &row : KINDS)
        count += row.format != nullptr;
    return count;
}

const KindFormat *kindFormatAt(int index)
{
    const KindRow *row = index >= 0 ? formatRow(index) : nullptr;
    return row != nullptr ? row->format : nullptr;
}
