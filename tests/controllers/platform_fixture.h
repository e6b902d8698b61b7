// A small platform level made with the project's writers: a floor of
// blocks one cell wide along y (its top at z = 0), the character kind's
// one configuration, whose legs slot picks among the platform animations
// by a mask under ENV_PABU and keeps to the floor with the default map
// collider, and the fixed step of the main loop with a fake pad as the
// players' device.
#pragma once

#include <string>
#include <vector>

#include "kinds/breaker_fixture.h"
#include "kinds/scene_data.h"

#include "engine/scene_writer.h"
#include "kinds/character.h"
#include "kinds/state_bits.h"
#include "level/block_file_writer.h"
#include "level/block_sets.h"
#include "level/level.h"
#include "entity/entity_lib.h"
#include "level/level_grid.h"

namespace platformtest {

// The legs slot's animations in the mask's order: the first one the state
// bits allow plays.
enum Anim {
    STAND,
    LAND,
    JUMP,
    SHOOT,
    RUN_RIGHT,
    RUN_LEFT,
    TURN_FROM_RIGHT,
    TURN_FROM_LEFT,
    AIR_UP,
    AIR_DOWN,
    ANIM_COUNT
};

struct AnimDesc {
    const char *name;
    const char *controller;
    uint32_t length;         // frames
    const char *mover = nullptr; // a second controller that moves the figure
};

inline const AnimDesc ANIMS[ANIM_COUNT] = {
    {"stand", "ANM_PabuWalk", 8},      {"land", "ANM_PabuLand", 3},      {"jump", "ANM_PabuJump", 3},
    {"shoot", "ANM_PabuShoot", 6, "ANM_PabuWalk"},     {"runright", "ANM_PabuRun", 8},   {"runleft", "ANM_PabuRun", 8},
    {"turnright", "ANM_PabuTurn", 4},  {"turnleft", "ANM_PabuTurn", 4},  {"airup", "ANM_PabuAirUp", 8},
    {"airdown", "ANM_PabuAirDown", 8},
};

constexpr uint64_t anim(int a) { return 1ull << a; }
constexpr uint64_t ALL = ~0ull;

// Standing needs the ground, no fall, no request and no direction; the
// flight halves split by the fall bit; runs and turns by the facing and
// the direction held.
inline std::vector<uint8_t> platformMask()
{
    return kindstest::maskData({
        {26, ALL & ~(anim(AIR_UP) | anim(AIR_DOWN)), anim(AIR_UP) | anim(AIR_DOWN)},
        {12, anim(LAND) | anim(AIR_DOWN), ALL & ~(anim(LAND) | anim(AIR_DOWN))},
        {9, ALL & ~anim(STAND), ALL & ~anim(JUMP)},
        {10, ALL & ~anim(STAND), ALL & ~anim(SHOOT)},
        {24, ALL & ~(anim(RUN_LEFT) | anim(TURN_FROM_LEFT)), ALL & ~(anim(RUN_RIGHT) | anim(TURN_FROM_RIGHT))},
        {6, ALL & ~anim(STAND), ALL & ~(anim(RUN_RIGHT) | anim(TURN_FROM_LEFT))},
        {5, ALL & ~anim(STAND), ALL & ~(anim(RUN_LEFT) | anim(TURN_FROM_RIGHT))},
    });
}

// Speeds of the character's tracks: it runs at 12 along local y (at most
// 12, slowing by 2 a step), takes off at 24 and falls by 2 a step.
constexpr float RUN_SPEED = 12.0f;
constexpr float RUN_DECELERATION = 2.0f;
constexpr float LIFT_SPEED = 24.0f;
constexpr float GRAVITY = -2.0f;

// Floor cells along y: the floor ends at y = FLOOR_CELLS x 400.
constexpr int FLOOR_CELLS = 16;
constexpr float CELL_CENTRE_X = 200.0f;

class PlatformLevel : public breakertest::BreakerLevel {
protected:
    // The character configuration's mind ("MIND_CTRL_NONE": the hero's
    // pads come from its device).
    virtual const char *mindName() const { return "MIND_CTRL_NONE"; }
    // The timer's reload: the steps a pirate's timed step may last.
    virtual uint16_t timerReload() const { return 6; }

    void prepareData() override
    {
        ASSERT_TRUE(kindstest::writeMarkerScene(dataPath(3, "legs.znscene"), "legs"));
        writers::ObjectRecordDesc legs;
        legs.sceneName = "legs.znscene";
        legs.maskName = "platform";
        legs.envId = getControllerIdByName("ENV_PABU", CTRL_ENV);
        for (const AnimDesc &a : ANIMS) {
            scenewriter::Sequence sequence;
            sequence.name = a.name;
            sequence.length = a.length;
            scenewriter::Track track;
            track.position.push_back({0, 0, 0, 0});
            sequence.tracks.push_back(track);
            ASSERT_TRUE(scenewriter::saveFile(dataPath(4, std::string(a.name) + ".znanim"),
                                              scenewriter::writeAnim({sequence})));
            writers::AnimRecordDesc record;
            record.animName = a.name;
            record.animFlags = kindstest::shapeFlags(2);
            record.bodyNode = 0;
            for (int i = 0; i < 3; i++)
                record.bodySize[i] = 40;
            record.bodyOffset[2] = 100;
            record.ctrls.push_back({getControllerIdByName(a.controller, CTRL_ANM)});
            if (a.mover != nullptr)
                record.ctrls.push_back({getControllerIdByName(a.mover, CTRL_ANM)});
            legs.anims.push_back(record);
        }
        writers::MaskFileDesc mask;
        for (const AnimDesc &a : ANIMS)
            mask.animNames.push_back(a.name);
        mask.data = platformMask();
        ASSERT_TRUE(writeBytes(dataPath(7, "platform.neur"), writers::writeMaskFile(mask)));

        CharacterConfig record{};
        fillKindRecordDefaults(CHARACTER_FORMAT, &record.common);
        KindTail &tail = record.common.tail;
        kindstest::noControllers(tail);
        tail.mapCollisionId = getControllerIdByName("COLMAP_default", CTRL_MAP);
        tail.mindId = getControllerIdByName(mindName(), CTRL_MIND);
        tail.kindFlags |= 3; // lives
        tail.timer = timerReload();
        TrackConfig &run = record.common.head.speedTracks[1];
        run = TrackConfig{packFloatSM(RUN_SPEED), packFloatSM(RUN_SPEED), 0, packFloatSM(RUN_DECELERATION), 0};
        TrackConfig &lift = record.common.head.speedTracks[2];
        lift = TrackConfig{packFloatSM(LIFT_SPEED), 0, packFloatSM(GRAVITY), 0, 1};
        record.common.head.speedTracks[0] = TrackConfig{};
        for (int i = 0; i < 3; i++)
            record.sightBox[i] = packFloatSM(2000.0f);
        record.grenades = 0;
        record.ammo = 3;
        writers::Bytes objects;
        writers::writeObjectChunk(objects, {legs});
        ASSERT_TRUE(writeBytes(kindFile("character", "defaultConfig.character"),
                               writeKindConfigFile(CHARACTER_FORMAT, &record, objects, kindstest::emptyEntityChunk())));
    }

    void SetUp() override
    {
        breakertest::BreakerLevel::SetUp();
        if (HasFatalFailure())
            return;
        level->playerInstance[0] = level->playerInstance[1] = -1;
        // The level runs the map colliders of the kinds it meets; the
        // level's own spawn, which sets that up, is not run here.
        setKindCollisionRow(KIND_LEVEL, levelCollidesWithKind);
        buildFloor();
    }

    // One block type, a floor square, laid in every cell of a row along y.
    void buildFloor()
    {
        scenewriter::Scene library;
        scenewriter::Chain floor;
        floor.top.name = "floor";
        library.objects.push_back(floor);
        blockfile::BlocksFile blocks;
        blocks.blockCount = 1;
        blocks.name = "platformblocks";
        blocks.library1 = blocks.library2 = scenewriter::writeScene(library);
        ASSERT_TRUE(writeBytes(dataPath(0, "platformblocks.blocks"), blockfile::writeBlocks(blocks)));
        ASSERT_EQ(loadBlocks("platformblocks"), 1);
        BlockSlot *slot = getBlockSlot(BLOCK_SLOTS);
        ASSERT_NE(slot, nullptr);
        kindstest::attachTriangles(slot->object, kindstest::stripOf(kindstest::levelSquare(200, -200, true)),
                                   ZN_PRIM_STRIP);
        slot->flags = 0x100;
        std::vector<blockfile::Cell> cells(FLOOR_CELLS * 2);
        for (int y = 0; y < FLOOR_CELLS; y++)
            cells[y].layers[0] = 0;
        ASSERT_TRUE(writeBytes(dataPath(0, "platformgrid.mapblock"),
                               blockfile::writeMapblock(266, blockfile::mapblockDescriptor(1, FLOOR_CELLS, 2),
                                                        blockfile::cellBytes(cells))));
        ASSERT_EQ(loadMapBlock("platformgrid"), 1);
    }

    // Two settings mark the path along the floor, from PATH_AHEAD (far
    // along +y) to PATH_BEHIND (at y = 0); character instance i stands on it
    // at y, linked to both.
    static constexpr int PATH_AHEAD = 11;
    static constexpr int PATH_BEHIND = 12;

    void defineWalker(int i, float y)
    {
        define(PATH_AHEAD, KIND_SETTING, CELL_CENTRE_X, 6000, 0);
        define(PATH_BEHIND, KIND_SETTING, CELL_CENTRE_X, 0, 0);
        InstanceRecord &walker = define(i, KIND_CHARACTER, CELL_CENTRE_X, y, 0);
        walker.links[0] = PATH_AHEAD;
        walker.links[1] = PATH_BEHIND;
    }

    // Spawns instance i, defined earlier; killed entities are compacted
    // away first, so their pool entries come free.
    CharacterEntity *spawnCharacter(int i)
    {
        compactEntityLists();
        CharacterEntity *c = asCharacter(spawnInstance(i, nullptr));
        EXPECT_NE(c, nullptr);
        return c;
    }

    static int currentAnim(const Entity *e)
    {
        NodeSlot *node = getNodeSlot(e->nodeChain, 0);
        return node != nullptr ? node->anim : -1;
    }
};

} // namespace platformtest
