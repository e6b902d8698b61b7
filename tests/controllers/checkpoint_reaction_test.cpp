// COL_Checkpoint: binding and applying a checkpoint, the restart and
// respawn instances, the next way-point by direction, the end of a path,
// the exit and the recording marker.
#include "kinds/kinds_fixture.h"

#include <cstring>

#include "controllers/game_collisions.h"
#include "entity/config_slot.h"
#include "kinds/checkpoint.h"
#include "kinds/craft.h"
#include "kinds/scene_data.h"
#include "kinds/state_bits.h"
#include "level/instance_runtime.h"
#include "platform/motion_track.h"

namespace {

using kindstest::GameLibs;

// Instance numbers: HERE is the checkpoint, NEXT and BEFORE are its way-points, WALKER and OTHER
// are entities that reach it, and RESPAWN is the respawn target.
constexpr int HERE = 30;
constexpr int NEXT = 31;
constexpr int BEFORE = 32;
constexpr int WALKER = 33;
constexpr int OTHER = 34;
constexpr int RESPAWN = 35;

// Each test builds its checkpoint through placeCheckpoint, which writes a configuration file,
// acquires it and spawns HERE from it; the way-points are only defined, never spawned.
class CheckpointReaction : public GameLibs {
protected:
    // A checkpoint at the origin between BEFORE (x -1000) and NEXT (x 1000).
    CheckpointEntity *placeCheckpoint(int16_t next, int16_t respawn = -1, uint32_t settingsB = 0)
    {
        CheckpointConfig r{};
        fillKindRecordDefaults(CHECKPOINT_FORMAT, &r.common);
        r.previous = BEFORE;
        r.next = next;
        r.respawn = respawn;
        r.cameraAttach = r.cameraTarget = r.focusInstance = -1;
        // The fog bit with fogEnd 777 is what the binding test later finds copied into
        // level->mapblock.fogEnd.
        r.settingsA = 1u << CHECKPOINT_A_FOG; // fog, value 1
        r.fogEnd[0] = 777.0f;
        r.settingsB = settingsB;
        // The exit test expects this name in level->nextLevelName when the exit switches levels.
        std::memcpy(r.levelName, "level042", 8);
        EXPECT_TRUE(writeBytes(kindFile("checkpoint", "cp.checkpoint"),
                               writeKindConfigFile(CHECKPOINT_FORMAT, &r, kindstest::objectChunk({}), {})));
        // Only HERE carries the written configuration; NEXT and BEFORE are plain records at x 1000
        // and x -1000, there for the reaction to look up.
        InstanceRecord &record = define(HERE, KIND_CHECKPOINT);
        record.configHandle = (int16_t)acquireConfig("cp", KIND_CHECKPOINT);
        define(NEXT, KIND_CHECKPOINT, 1000, 0, 0);
        define(BEFORE, KIND_CHECKPOINT, -1000, 0, 0);
        return asCheckpoint(spawnInstance(HERE, nullptr));
    }

    // Walkers stand at x 10, just past the checkpoint at the origin; the explosion kind is the
    // default.
    Entity *walker(int instance, uint8_t kind = KIND_EXPLOSION)
    {
        define(instance, kind, 10, 0, 0);
        return spawnInstance(instance, nullptr);
    }
};

TEST_F(CheckpointReaction, OnlyACheckpointReacts)
{
    // A stack entity of another kind, passed as the checkpoint itself, must give 0.
    Entity setting{};
    setting.kind = KIND_SETTING;
    EXPECT_EQ(COL_Checkpoint(&setting, nullptr, &setting), 0);
}

TEST_F(CheckpointReaction, TheFirstComputerEntityBindsAndAppliesIt)
{
    CheckpointEntity *cp = placeCheckpoint(NEXT);
    ASSERT_NE(cp, nullptr);
    Entity *first = walker(WALKER);
    Entity *second = walker(OTHER);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Cleared first, so that 777 afterwards can only come from the checkpoint.
    level->mapblock.fogEnd = 0.0f;
    EXPECT_EQ(COL_Checkpoint(cp, nullptr, first), 1);
    EXPECT_EQ(cp->target, WALKER);
    EXPECT_FLOAT_EQ(level->mapblock.fogEnd, 777.0f);
    EXPECT_EQ(first->checkpoint, HERE);
    // Standing or going forward the way the checkpoint faces: on to the next.
    EXPECT_EQ(first->targetAux, HERE);
    EXPECT_EQ(first->target, NEXT);

    // The second entity neither rebinds the checkpoint nor reapplies the fog, yet it still records
    // HERE as its checkpoint.
    level->mapblock.fogEnd = 0.0f;
    COL_Checkpoint(cp, nullptr, second);
    EXPECT_EQ(cp->target, WALKER);
    EXPECT_FLOAT_EQ(level->mapblock.fogEnd, 0.0f);
    EXPECT_EQ(second->checkpoint, HERE);

    // Moving along y in the other sense the way-points run backward.
    second->speedTracks[1].speed = packTrackValue(3.0f);
    // With a positive y speed the pair becomes target HERE and aux BEFORE; after the 0x80 facing
    // bit is flipped, the aux becomes NEXT, so the speed's sign and the facing bit together choose
    // the way.
    COL_Checkpoint(cp, nullptr, second);
    EXPECT_EQ(second->target, HERE);
    EXPECT_EQ(second->targetAux, BEFORE);
    second->behaviour ^= 0x80;
    COL_Checkpoint(cp, nullptr, second);
    EXPECT_EQ(second->targetAux, NEXT);
}

TEST_F(CheckpointReaction, APlayerNeitherBindsNorIsBoundButRestartsThere)
{
    CheckpointEntity *cp = placeCheckpoint(NEXT);
    Entity *player = walker(WALKER);
    ASSERT_NE(player, nullptr);
    player->flags |= ENTITY_FLAG_PLAYER;
    COL_Checkpoint(cp, nullptr, player);
    // -1 here means the checkpoint stayed unbound.
    EXPECT_EQ(cp->target, -1);
    EXPECT_EQ(player->checkpoint, HERE);
}

TEST_F(CheckpointReaction, AtTheEndOfItsPathAnEntityStopsAndCannotPressOn)
{
    // Next of -1: the checkpoint has no next way-point.
    CheckpointEntity *cp = placeCheckpoint(-1);
    ASSERT_NE(cp, nullptr);
    for (uint8_t facing : {(uint8_t)0, (uint8_t)0x80}) {
        Entity *e = walker(WALKER);
        ASSERT_NE(e, nullptr);
        // Copies the checkpoint's 0x80 facing bit into the entity; in the second pass it is
        // flipped, so that BEFORE serves as the next way-point.
        e->behaviour = (uint8_t)((e->behaviour & 0x7F) | (cp->behaviour & 0x80));
        if (facing)
            e->behaviour ^= 0x80; // the other way: the previous instance is its next
        for (SpeedTrack &t : e->speedTracks)
            t.speed = packTrackValue(-2.0f);
        // All bits set, so that the one cleared bit can be seen.
        e->pad1.andMask3 = 0xFFFF;
        COL_Checkpoint(cp, nullptr, e);
        if (facing) {
            EXPECT_EQ(e->target, BEFORE);
            EXPECT_EQ(e->targetAux, HERE);
        } else {
            EXPECT_EQ(e->target, -1);
            EXPECT_EQ(e->targetAux, HERE);
            // Facing bit clear gives 0xFFFF & ~0x1 = 0xFFFE; facing bit set gives 0xFFFD.
            uint16_t lost = (e->behaviour & 0x80) ? 0x2 : 0x1;
            EXPECT_EQ(e->pad1.andMask3, (uint16_t)(0xFFFF & ~lost));
            for (SpeedTrack &t : e->speedTracks)
                EXPECT_EQ(t.speed, 0);
        }
        // Killed and compacted so that WALKER can be spawned again in the next pass.
        killEntity(e);
        compactEntityLists();
    }
}

TEST_F(CheckpointReaction, CamerasTakeTheNextWayPointWithoutTurning)
{
    CheckpointEntity *cp = placeCheckpoint(NEXT);
    // A stack camera flagged as a player; the checks show that its orientation's w and flag bit
    // 0x40000 stay untouched.
    Entity camera{};
    camera.kind = KIND_CAMERA;
    camera.level = level;
    camera.instance = 60;
    camera.flags = ENTITY_FLAG_PLAYER;
    camera.orientation = PackedQuat{0, 0, 0, 0x3F80};
    camera.speedTracks[1].speed = packTrackValue(5.0f);
    COL_Checkpoint(cp, nullptr, &camera);
    EXPECT_EQ(camera.targetAux, HERE);
    EXPECT_EQ(camera.target, NEXT);
    EXPECT_EQ(camera.orientation.w, 0x3F80);
    EXPECT_EQ(camera.flags & 0x40000u, 0u);
}

TEST_F(CheckpointReaction, TheRespawnInstanceMovesTheEntity)
{
    CheckpointEntity *cp = placeCheckpoint(NEXT, RESPAWN);
    // RESPAWN is defined after the checkpoint spawned; it is looked up at reaction time. Only x
    // and z are checked.
    define(RESPAWN, KIND_EXPLOSION, 111, 222, 333);
    Entity *e = walker(WALKER);
    ASSERT_NE(e, nullptr);
    COL_Checkpoint(cp, nullptr, e);
    EXPECT_FLOAT_EQ(e->position.x, 111.0f);
    EXPECT_FLOAT_EQ(e->position.z, 333.0f);
}

TEST_F(CheckpointReaction, TheExitSwitchesLevelsInAGameButNotInADemo)
{
    CheckpointEntity *cp = placeCheckpoint(NEXT, -1, CHECKPOINT_B_EXIT);
    Entity *e = walker(WALKER);
    ASSERT_NE(e, nullptr);
    // The checkpoint is bound to WALKER while e heads to NEXT, not to HERE.
    cp->target = WALKER; // bound, and e is not heading here
    e->target = NEXT;
    e->stateBits = STATE_END;
    struct Case {
        uint32_t gameType;
        bool switches;
        int16_t restart;
    } cases[] = {{0, false, -1}, {1, true, HERE}};
    for (const Case &c : cases) {
        level->gameType = c.gameType;
        // Saving first makes craftBricksSaved(0) read 1, so that a cleared save is visible.
        saveCraftBricks(0, 0);
        level->levelFlags &= ~LEVEL_FLAG_EXIT;
        e->checkpoint = -1;
        // Zeroed so that the STREQ check can only pass if the exit wrote the name.
        std::memset(level->nextLevelName, 0, sizeof level->nextLevelName);
        COL_Checkpoint(cp, nullptr, e);
        EXPECT_EQ((level->levelFlags & LEVEL_FLAG_EXIT) != 0, c.switches) << c.gameType;
        EXPECT_EQ(e->checkpoint, c.restart) << c.gameType;
        // Leaving a game through the exit forgets the player's saved bricks.
        EXPECT_EQ(craftBricksSaved(0), c.switches ? 0 : 1) << c.gameType;
        if (c.switches) {
            EXPECT_STREQ(level->nextLevelName, "level042");
        }
    }
}

TEST_F(CheckpointReaction, TheRecordingMarkerEndsAReplay)
{
    Entity *marker = walker(OTHER);
    ASSERT_NE(marker, nullptr);
    // A checkpoint created directly with configuration 0, not spawned from an instance record.
    CheckpointEntity *cp = asCheckpoint(createEntity(KIND_CHECKPOINT, level, 0));
    ASSERT_NE(cp, nullptr);
    cp->spawn();
    Entity *e = walker(WALKER);
    ASSERT_NE(e, nullptr);
    // Recording WALKER with replay off: the entity gets no checkpoint.
    level->recordingOn = 1;
    level->recordedInstance = WALKER;
    level->replayOn = 0;
    COL_Checkpoint(cp, nullptr, e);
    EXPECT_EQ(e->checkpoint, -1);
    // With replay on and a marker set, the reaction ends the replay, clears the marker pointer and
    // deactivates the marker entity, and still gives no checkpoint.
    level->replayOn = 1;
    level->replayMarker = marker;
    COL_Checkpoint(cp, nullptr, e);
    EXPECT_EQ(level->replayOn, 0u);
    EXPECT_EQ(level->replayMarker, nullptr);
    EXPECT_FALSE(isEntityActive(marker));
    EXPECT_EQ(e->checkpoint, -1);
}

} // namespace
