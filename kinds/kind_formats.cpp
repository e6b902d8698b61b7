/*
 * Holds the table of every kind's format and answers lookups by kind id, by name and by position.
 * Each lookup is a linear scan or bounds-checked index over the one fixed array.
 */
#include "kinds/kind_formats.h"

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
#include "kinds/light.h"
#include "kinds/projectile.h"
#include "kinds/scroll.h"
#include "kinds/setting.h"

namespace {

// One line per kind module, in kind-id order.
const KindFormat *const FORMATS[] = {
    &CHARACTER_FORMAT, &CAMERA_FORMAT,  &BACKGROUND_FORMAT, &CHECKPOINT_FORMAT, &SETTING_FORMAT,
    &LIGHT_FORMAT,     &BONUS_FORMAT,   &PROJECTILE_FORMAT, &EXPLOSION_FORMAT,  &SMOKE_FORMAT,
    &FIRE_FORMAT,      &GRENADE_FORMAT, &HIT_FORMAT,        &MISSILE_FORMAT,    &BOSS_FORMAT,
    &SCROLL_FORMAT,    &CRAFT_FORMAT,   &CURSOR_FORMAT,
};

// Derived from the array, so adding a line to FORMATS updates every lookup.
constexpr int FORMAT_COUNT = (int)(sizeof FORMATS / sizeof FORMATS[0]);

} // namespace

// Matches on the format's own id field rather than its position, returning the first match or
// nullptr.
const KindFormat *findKindFormat(uint32_t kindId)
{
    for (const KindFormat *format : FORMATS)
        if (format->id == kindId)
            return format;
    return nullptr;
}

const KindFormat *findKindFormatByName(const char *name)
{
    // Checked here because strcmp below must not see a null name.
    if (name == nullptr)
        return nullptr;
    for (const KindFormat *format : FORMATS)
        if (std::strcmp(format->name, name) == 0)
            return format;
    return nullptr;
}

int kindFormatCount(void)
{
    return FORMAT_COUNT;
}

const KindFormat *kindFormatAt(int index)
{
    // Any index outside 0..FORMAT_COUNT-1 gives nullptr rather than reading past the array.
    return index >= 0 && index < FORMAT_COUNT ? FORMATS[index] : nullptr;
}
