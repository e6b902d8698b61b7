// A brick-breaker level made in the test with the project's writers: the
// configurations of a bar (craft), a ball (projectile) and the three brick
// types (settings), a fake pad as the players' input device, the play
// field as the brick-breaker camera computes it from a fixed view, and the
// fixed step of the main loop.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "entity/collision_step.h"
#include "entity/entity_step.h"
#include "entity/kind_file_writer.h"
#include "kinds/craft.h"
#include "kinds/kinds_fixture.h"
#include "kinds/projectile.h"
#include "kinds/scene_data.h"
#include "kinds/setting.h"
#include "level/instance_runtime.h"
#include "platform/input.h"

namespace breakertest {

// A pad whose raw action bits the test sets.
struct FakePad {
    InputDevice device{};
    uint16_t bits = 0;
};

inline void readFakePad(InputDevice *device, PadState *pad)
{
    const FakePad *fake = reinterpret_cast<const FakePad *>(device);
    pad->previous = pad->current;
    uint16_t raw = fake->bits;
    pad->current = (uint16_t)((raw & pad->andMask1 & pad->andMask2 & pad->andMask3) | pad->orMask1 | pad->orMask2 |
                              pad->orMask3);
    pad->pressed = (uint16_t)(pad->current & ~pad->previous);
    pad->released = (uint16_t)(pad->previous & ~pad->current);
}

inline const InputDeviceOps FAKE_PAD_OPS = {nullptr, nullptr, nullptr, nullptr, nullptr,
                                            readFakePad, nullptr, nullptr, nullptr};

// What an object slot of a written configuration runs, and the collision
// volumes of its animation: boxes of full size boxSize on the slot's
// object, a body box, and an attack box when an attack reaction is named.
struct SlotControllers {
    std::string env = "ENV_ARKA";
    std::vector<std::string> anims = {"ANM_CTRL_DEFAULT"};
    std::string scene = "none";
    bool bodyBox = false;
    std::string attack = {};
    int16_t boxSize = 100;
    // The chains of the animations after the first, and the mask (a
    // ".neur" file of the masks folder) that chooses among them.
    std::vector<std::vector<std::string>> laterAnims = {};
    std::string mask = {};
};

inline std::vector<uint8_t> objectChunk(const SlotControllers &slot)
{
    writers::ObjectRecordDesc object;
    object.sceneName = slot.scene;
    object.envId = getControllerIdByName(slot.env.c_str(), CTRL_ENV);
    object.maskName = slot.mask;
    auto chainRecord = [](const std::vector<std::string> &chain) {
        writers::AnimRecordDesc anim;
        for (const std::string &name : chain)
            anim.ctrls.push_back({getControllerIdByName(name.c_str(), CTRL_ANM)});
        return anim;
    };
    writers::AnimRecordDesc anim = chainRecord(slot.anims);
    if (slot.bodyBox) {
        anim.animFlags |= (uint16_t)(SHAPE_BOX << 2);
        anim.bodyNode = 0;
        for (int16_t &size : anim.bodySize)
            size = slot.boxSize;
    }
    if (!slot.attack.empty()) {
        anim.animFlags |= (uint16_t)(SHAPE_BOX << 5);
        anim.attackNode = 0;
        anim.attackId = getControllerIdByName(slot.attack.c_str(), CTRL_ATTACK);
        for (int16_t &size : anim.attackSize)
            size = slot.boxSize;
    }
    object.anims.push_back(anim);
    for (const std::vector<std::string> &chain : slot.laterAnims)
        object.anims.push_back(chainRecord(chain));
    writers::Bytes bytes;
    writers::writeObjectChunk(bytes, {object});
    return bytes;
}

// The brick-breaker camera's play field for a camera at `eye` looking down
// -z with a 57 degree field of view and a 128-cell view of 400 units: the
// corners 0.1355 of the way to the far frustum corners.
struct PlayField {
    float minX, maxY, maxX, minY;
};

inline PlayField fixedCameraField(const float eye[3])
{
    const float half = 57.0f * 1.5707964f * 0.0055555557f;
    const float t = std::tan(half), a = 0.75f, depth = 128.0f * 400.0f, s = 0.1355f;
    return PlayField{eye[0] - s * depth * t, eye[1] + s * depth * t * a, eye[0] + s * depth * t,
                     eye[1] - s * depth * t * a};
}

class BreakerLevel : public kindstest::GameLibs {
protected:
    static constexpr int BAR_INSTANCE = 1000;
    static constexpr int VIEW_INSTANCE = 1001;

    void SetUp() override
    {
        kindstest::GameLibs::SetUp();
        if (HasFatalFailure())
            return;
        pad.device.ops = &FAKE_PAD_OPS;
        level->input1 = &pad.device;
        level->input2 = &pad.device;
        level->levelFlags &= ~LEVEL_FLAG_START;
        level->playerInstance[0] = BAR_INSTANCE;
        level->playerInstance[1] = -1;
        resetStepCounter();
        resetCraftLevelCounter();
        clearSavedBricks();
    }

    // Writes "<name><ext>" of a kind from its defaults changed by `edit`.
    template <class Record, class Edit>
    void writeConfig(const KindFormat &format, const std::string &name, Edit edit)
    {
        writeConfig<Record>(format, name, edit, defaultSlot());
    }

    static const SlotControllers &defaultSlot()
    {
        static const SlotControllers slot;
        return slot;
    }

    template <class Record, class Edit>
    void writeConfig(const KindFormat &format, const std::string &name, Edit edit, const SlotControllers &slot)
    {
        Record record{};
        findKindModule(format.id)->setDefaultControllers(&record);
        fillKindRecordDefaults(format, &record.common);
        edit(record);
        std::vector<uint8_t> file = writeKindConfigFile(format, &record, objectChunk(slot), {});
        ASSERT_TRUE(writeBytes(kindFile(format.name, name + format.extension), file));
    }

    // The data of the test level: bar, ball, bricks and a view stand-in.
    void writeBreakerData(int newGameLives)
    {
        writeConfig<CraftConfig>(CRAFT_FORMAT, "bar", [&](CraftConfig &c) {
            c.common.tail.mindId = getControllerIdByName("BAR_BREAKER", CTRL_MIND);
            c.common.tail.kindFlags = (c.common.tail.kindFlags & ~0xFu) | (uint32_t)newGameLives;
            c.common.tail.timer = 400;
            c.hudCountReload = 50;
            c.hudSubCountReload = 1;
        });
        writeConfig<ProjectileConfig>(PROJECTILE_FORMAT, "ballbreaker", [](ProjectileConfig &c) {
            c.common.tail.mindId = getControllerIdByName("BALL_BREAKER", CTRL_MIND);
            c.common.head.speedTracks[0].nominalSpeed = packFloatSM(20.0f); // x 1.5 at spawn: 30 along y
            c.common.head.speedTracks[1].nominalSpeed = packFloatSM(30.0f); // along x
        });
        for (const char *brick : {"bricksolid", "brickindes", "bexplos"})
            writeConfig<SettingConfig>(SETTING_FORMAT, brick, [](SettingConfig &) {});
        writeConfig<SettingConfig>(SETTING_FORMAT, "view", [](SettingConfig &) {});
    }

    // Defines an instance bound to a configuration of its kind.
    InstanceRecord &place(int i, uint32_t kind, const char *config, float x, float y, float z)
    {
        InstanceRecord &r = define(i, kind, x, y, z);
        std::snprintf(r.configName, sizeof r.configName, "%s", config);
        r.configHandle = (int16_t)acquireConfig(config, kind);
        EXPECT_GE(r.configHandle, 0) << config;
        return r;
    }

    // The field of a camera 2000 above the bar's start, made the level's,
    // with a setting standing in for the focus camera's first node.
    void setUpView()
    {
        const float eye[3] = {1820.0f, 6000.0f, 12000.0f};
        field = fixedCameraField(eye);
        level->fieldMinX = field.minX;
        level->fieldMaxY = field.maxY;
        level->fieldMaxX = field.maxX;
        level->fieldMinY = field.minY;
        place(VIEW_INSTANCE, KIND_SETTING, "view", eye[0], eye[1], eye[2]);
        level->focusEntity = spawnInstance(VIEW_INSTANCE, nullptr);
        ASSERT_NE(level->focusEntity, nullptr);
    }

    // One fixed step of the main loop.
    void step()
    {
        advanceStepCounter();
        compactEntityLists();
        thinkEntities();
        collisionStep();
    }

    FakePad pad;
    PlayField field{};
};

} // namespace breakertest
