// The setting kind: the static and falling pieces of a level's scenery,
// and the brick-breaker's bricks (instances 1100..1429, 15 to a row). A
// setting caches its light set after its first drawn frames, draws a dead
// piece with its own options, dies when it falls below the level, and sets
// the volume of looping scenery sounds.
#pragma once

#include <cstdint>

#include "kinds/kind_template.h"

// The setting record (192 bytes in the file).
struct SettingConfig {
    KindConfig common;
};

// `settingBits`.
constexpr uint8_t SETTING_FACING = 0x01;        // drawn camera-facing (kindFlags bit 5)
constexpr uint8_t SETTING_LIGHTS_CACHED = 0x20;

// Drawn frames after a spawn during which the lights follow the setting.
constexpr int SETTING_LIGHT_GATHER_FRAMES = 120;
// A setting below this height has fallen away and dies.
constexpr float SETTING_FLOOR_Z = -21000.0f;

// Brick instances: 1100 + 15 x row + column.
constexpr int BRICKS_PER_ROW = 15;

struct SettingEntity : KindEntity {
    int spawn() override;
    int collideEntity(Entity *other) override;
    int display() override;
    int postThink() override;
    void applyOwnConfig(const void *record) override;
    void storeOwnConfig(void *record) const override;

    uint8_t settingBits;
    int32_t lightGatherFrames;
    int16_t cachedLights[8];      // the light object bound to each slot
    int16_t cachedLightLevels[8]; // and its intensity
};

extern const KindFormat SETTING_FORMAT;
void registerSettingKind(void);

// The setting behind an entity, nullptr for another kind.
SettingEntity *asSetting(Entity *entity);
// The volume of looping scenery sounds shared by every setting (255 at start).
int getSceneryVolume(void);
