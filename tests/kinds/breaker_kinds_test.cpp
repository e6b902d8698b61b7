// The craft, projectile and setting kinds: their flag words, the ball's
// spawn and sub-steps, the player craft's lives, bricks, scores and turns,
// and the settings' solid bit, fall and light cache.
#include "kinds/breaker_fixture.h"

#include <cstring>

#include "entity/entity_display.h"
#include "kinds/effects.h"
#include "kinds/state_bits.h"
#include "platform/math_tables.h"

namespace {

using breakertest::BreakerLevel;
using kindstest::GameLibs;
using kindstest::printed;

using BreakerKinds = BreakerLevel;

// Each kind's own order of the configured flag bits, its bounce count and
// its kind bits, into the entity and back; bits no field maps stay.
TEST_F(BreakerKinds, KindFlagWordsMapBothWays)
{
    struct Case {
        uint8_t kind;
        uint32_t kindFlags;      // in the record
        uint32_t entityFlags;    // configured bits the entity gets
        uint8_t bounce;
    } cases[] = {
        // Craft: entity bits from bit 4 on, bounce in 21-24, lives in 0-3.
        {KIND_CRAFT, (1u << 4) | (1u << 9) | (1u << 20) | (5u << 21) | 3u | (1u << 30), (1u << 5) | (1u << 12) | (1u << 26), 5},
        // Projectile: the standard order, bounce in 17-20, facing in 21.
        {KIND_PROJECTILE, 1u | (1u << 5) | (1u << 16) | (9u << 17) | (1u << 21) | (1u << 30), (1u << 5) | (1u << 12) | (1u << 26), 9},
        // Setting: bit 5 the facing bit, entity bit 12 from bit 10, bounce in 22-25.
        {KIND_SETTING, 1u | (1u << 5) | (1u << 10) | (1u << 21) | (7u << 22) | (1u << 30), (1u << 5) | (1u << 12) | (1u << 26), 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((int)c.kind);
        KindModule &module = *findKindModule(c.kind);
        std::vector<uint8_t> bytes(module.recordSize, 0);
        auto *record = reinterpret_cast<KindConfig *>(bytes.data());
        record->tail.kindFlags = c.kindFlags;
        KindEntity *e = static_cast<KindEntity *>(createEntity(c.kind, level, 0));
        ASSERT_NE(e, nullptr);
        e->applyConfig(record);
        uint32_t configured = 0x3E0u | (1u << 12) | 0x3C000u | 0x780000u | 0x7000000u;
        EXPECT_EQ(e->flags & configured, c.entityFlags);
        EXPECT_EQ(e->bounceReload, c.bounce);
        EXPECT_EQ(e->bounceCount, c.bounce);
        if (c.kind == KIND_CRAFT) {
            EXPECT_EQ(asCraft(e)->craftFlags, (uint16_t)c.kindFlags);
            asCraft(e)->craftFlags = (asCraft(e)->craftFlags & ~CRAFT_LIVES_MASK) | 2;
        } else if (c.kind == KIND_PROJECTILE) {
            EXPECT_EQ(asProjectile(e)->ballFlags & BALL_FACING, BALL_FACING);
            asProjectile(e)->ballFlags = 0;
        } else {
            EXPECT_EQ(asSetting(e)->settingBits & SETTING_FACING, SETTING_FACING);
            asSetting(e)->settingBits = 0;
        }
        e->flags = (e->flags & ~configured) | (1u << 9);
        e->bounceReload = 2;
        e->storeConfig(record);
        uint32_t back = entityFlagsFromKindFlags(*module.format->flagMap, record->tail.kindFlags);
        EXPECT_EQ(back & configured, 1u << 9);
        EXPECT_NE(record->tail.kindFlags & (1u << 30), 0u); // no field: kept
        if (c.kind == KIND_CRAFT) {
            EXPECT_EQ(record->tail.kindFlags & 0xFu, 2u);
            EXPECT_EQ((record->tail.kindFlags >> 21) & 0xFu, 2u);
        } else if (c.kind == KIND_PROJECTILE) {
            EXPECT_EQ(record->tail.kindFlags & (1u << 21), 0u);
            EXPECT_EQ((record->tail.kindFlags >> 17) & 0xFu, 2u);
        } else {
            EXPECT_EQ(record->tail.kindFlags & (1u << 5), 0u);
            EXPECT_EQ((record->tail.kindFlags >> 22) & 0xFu, 7u); // the bounce count is not written back
        }
        killEntity(e);
        compactEntityLists();
    }
}

// A ball under a bar takes the bar's glue, the normal size and one of its
// shots; its speed limit, nominal speed and sub-steps are set; a failed
// configuration look-up creates nothing.
TEST_F(BreakerKinds, BallSpawnUnderABar)
{
    writeBreakerData(3);
    place(BAR_INSTANCE, KIND_CRAFT, "bar", 0, 0, 0);
    CraftEntity *bar = asCraft(spawnInstance(BAR_INSTANCE, nullptr));
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->hudCount, 50);
    ASSERT_NE(bar->craftFlags & CRAFT_GLUE, 0);

    int handle = acquireConfig("ballbreaker", KIND_PROJECTILE);
    ASSERT_GT(handle, 0);
    int entities = getEntityCount();
    EXPECT_EQ(createProjectile(bar, findConfig("nothing", KIND_PROJECTILE)), nullptr);
    EXPECT_EQ(createProjectile(bar, 8), nullptr);
    EXPECT_EQ(getEntityCount(), entities);

    ProjectileEntity *ball = createProjectile(bar, handle);
    ASSERT_NE(ball, nullptr);
    ball->spawn();
    EXPECT_EQ(ball->config, getConfigRecord(handle, KIND_PROJECTILE));
    EXPECT_NE(ball->ballFlags & BALL_GLUED, 0);
    EXPECT_EQ(ballSizeCode(ball), SIZE_CODE_NORMAL);
    EXPECT_EQ(ball->ballScale, 1.0f);
    EXPECT_EQ(ball->ballDirection[0], 1.0f);
    EXPECT_EQ(ball->ballDirection[1], -1.0f);
    EXPECT_EQ(bar->hudCount, 49);
    EXPECT_EQ(ball->speedTracks[0].maxSpeed, 0x4220);
    EXPECT_EQ(ball->speedTracks[1].maxSpeed, 0x4220);
    EXPECT_EQ(unpackTrackValue(ball->speedTracks[0].turnRate), 30.0f);
    EXPECT_EQ(unpackTrackValue(ball->speedTracks[1].turnRate), 30.0f);
    EXPECT_EQ((ball->status >> 10) & 0x1F, 4u);

    // A bar without glue gives an unglued ball; a ball made at run time
    // leaves its configuration as it was when it goes.
    bar->craftFlags &= ~CRAFT_GLUE;
    ProjectileEntity *free = createProjectile(bar, handle);
    free->spawn();
    EXPECT_EQ(free->ballFlags & BALL_GLUED, 0);
    std::vector<uint8_t> before(sizeof(ProjectileConfig));
    std::memcpy(before.data(), free->config, before.size());
    free->lifeLength = 7;
    free->speedTracks[0].maxSpeed = 0x4000;
    killEntity(free);
    EXPECT_EQ(std::memcmp(before.data(), getConfigRecord(handle, KIND_PROJECTILE), before.size()), 0);

    // A placed ball writes its state back.
    place(1200, KIND_PROJECTILE, "ballbreaker", 0, 0, 0);
    Entity *placed = spawnInstance(1200, nullptr);
    ASSERT_NE(placed, nullptr);
    placed->lifeLength = 77;
    killEntity(placed);
    EXPECT_EQ(static_cast<KindConfig *>(getConfigRecord(handle, KIND_PROJECTILE))->tail.lifetime, 77);
}

// The sub-step volumes: the projectile's end point and the craft's point
// at the fraction k / n of the step's movement.
TEST_F(BreakerKinds, SubStepVolumesSweepTheStep)
{
    CollisionVolume v{};
    v.position = Vec4{0, 0, 0, 1};
    v.endPoint = Vec4{8, -4, 2, 1};
    Entity e{};
    struct Case {
        uint32_t n, k;
        float f;
    } cases[] = {{0, 0, 1.0f}, {4, 0, 0.0f}, {4, 1, 0.25f}, {4, 2, 0.5f}, {4, 3, 0.75f}, {4, 4, 1.0f}, {10, 5, 0.5f}};
    for (const Case &c : cases) {
        e.status = (c.n << 10) | (c.k << 15);
        CollisionVolume ball = projectileSubStepVolume(&e, v);
        EXPECT_EQ(ball.position.x, 0.0f);
        EXPECT_FLOAT_EQ(ball.endPoint.x, 8 * c.f) << c.n << "/" << c.k;
        EXPECT_FLOAT_EQ(ball.endPoint.y, -4 * c.f);
        CollisionVolume craft = craftPassVolume(&e, v);
        EXPECT_FLOAT_EQ(craft.position.x, c.n == 0 ? 0.0f : 8 * c.f);
        EXPECT_FLOAT_EQ(craft.position.z, c.n == 0 ? 0.0f : 2 * c.f);
        EXPECT_EQ(craft.endPoint.x, 8.0f);
    }
}

// A craft never attacks a computer-driven craft.
TEST_F(BreakerKinds, CraftsLeaveComputerCraftsAlone)
{
    Entity *a = createEntity(KIND_CRAFT, level, 0);
    Entity *b = createEntity(KIND_CRAFT, level, 0);
    a->spawn();
    b->spawn();
    a->attackVolume.shape = SHAPE_SPHERE;
    b->bodyVolume.shape = SHAPE_SPHERE;
    a->attackVolume.boxMin[3] = b->bodyVolume.boxMin[3] = (int16_t)packFloatSM(50.0f);
    EXPECT_EQ(a->testAttack(b), 0);
    b->flags |= ENTITY_FLAG_PLAYER;
    EXPECT_EQ(a->testAttack(b), 1);
}

class PlayerCraft : public BreakerLevel {
protected:
    void SetUp() override
    {
        BreakerLevel::SetUp();
        writeBreakerData(3);
        place(BAR_INSTANCE, KIND_CRAFT, "bar", 100, 200, 300);
        level->gameType = GAME_ONE_PLAYER;
    }

    CraftEntity *spawnBar()
    {
        return asCraft(spawnInstance(BAR_INSTANCE, nullptr));
    }

    // Brick i of the test row, alive.
    Entity *brick(int i, const char *config)
    {
        place(1100 + i, KIND_SETTING, config, 962.0f + 120 * i, 6330, 0);
        return spawnInstance(1100 + i, nullptr);
    }
};

// A player craft starts a life at the bar's place, blinking, with the
// lives of a new game for both players and ten collision passes; a craft
// of no player does not blink.
TEST_F(PlayerCraft, SpawnStartsALife)
{
    CraftEntity *bar = spawnBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(isPlayerCraft(bar));
    EXPECT_EQ(bar->position.x, 1820.0f);
    EXPECT_EQ(bar->position.y, 4091.0f);
    EXPECT_EQ(bar->position.z, 300.0f);
    EXPECT_EQ(bar->stateBits, STATE_START | STATE_ANIM_LOCK);
    EXPECT_EQ(bar->blinkCounter, 120);
    EXPECT_EQ(level->playerLives[0], 3);
    EXPECT_EQ(level->playerLives[1], 3);
    EXPECT_EQ((bar->status >> 10) & 0x1F, 10u);
    EXPECT_EQ(bar->craftFlags & (CRAFT_GLUE | CRAFT_VISIBLE), CRAFT_GLUE | CRAFT_VISIBLE);
    EXPECT_EQ(craftSizeCode(bar), 1);
    EXPECT_EQ(bar->barScale, 1.0f);
    EXPECT_EQ(bar->noBounceSteps, 60);

    CraftEntity *enemy = asCraft(createEntity(KIND_CRAFT, level, 0));
    enemy->spawn();
    EXPECT_FALSE(isPlayerCraft(enemy));
    EXPECT_EQ(enemy->blinkCounter, 0);
    EXPECT_EQ(enemy->stateBits, STATE_START);
    EXPECT_EQ((enemy->status >> 10) & 0x1F, 0u);
}

// The bricks that count: in use, present, of the setting kind, not
// "indes", alive and not fallen. None left sets the end bit.
TEST_F(PlayerCraft, BricksLeftAndTheLevelEnd)
{
    CraftEntity *bar = spawnBar();
    Entity *solid = brick(0, "bricksolid");
    brick(1, "brickindes");
    Entity *explosive = brick(2, "bexplos");
    Entity *falling = brick(3, "bexplos");
    place(1104, KIND_SETTING, "bexplos", 0, 0, 0); // never spawned: not counted
    bar->think();
    EXPECT_EQ(level->brickCount, 3);
    falling->position.z -= 1.0f;
    explosive->stateBits |= STATE_DEAD;
    bar->think();
    EXPECT_EQ(level->brickCount, 1);
    EXPECT_EQ(bar->stateBits & STATE_END, 0u);
    killEntity(solid);
    bar->think();
    EXPECT_EQ(level->brickCount, 0);
    EXPECT_NE(bar->stateBits & STATE_END, 0u);
}

// Extra lives at 10,000, 70,000, 150,000, 300,000 and 600,000, one per
// step for either player; the counters shown are capped.
TEST_F(PlayerCraft, ExtraLivesAndCounters)
{
    CraftEntity *bar = spawnBar();
    struct Case {
        uint8_t player;
        uint32_t last, score;
        int lives;       // gained
        uint32_t checked; // previousScore after the step
    } cases[] = {
        {0, 9000, 75000, 1, 75000},  // 70,000 only, not 10,000 as well
        {0, 75000, 80000, 0, 75000}, // nothing passed: nothing changes
        {1, 590000, 600000, 1, 600000},
        {0, 0, 9999, 0, 0},
        {0, 140000, 150000, 1, 150000},
    };
    level->scoreToBeat = 99999999;
    for (const Case &c : cases) {
        level->currentPlayer = c.player;
        level->playerLives[c.player] = 2;
        level->previousScore[c.player] = c.last;
        level->playerScore[c.player] = c.score;
        bar->think();
        EXPECT_EQ(level->playerLives[c.player], 2 + c.lives) << c.score;
        EXPECT_EQ(level->previousScore[c.player], c.checked) << c.score;
    }
    // The score to beat passed: the check point moves with it.
    level->currentPlayer = 0;
    level->scoreToBeat = 1000;
    level->previousScore[0] = 500;
    level->playerScore[0] = 1500;
    bar->think();
    EXPECT_EQ(level->previousScore[0], 1500u);

    bar->hudCount = 5000;
    bar->hudSubCount = 200;
    level->playerLives[1] = 150;
    bar->think();
    EXPECT_EQ(bar->hudCount, 999);
    EXPECT_EQ(bar->hudSubCount, 99);
    EXPECT_EQ(level->playerCounterA[0], 999);
    EXPECT_EQ(level->playerCounterB[0], 99);
    EXPECT_EQ(level->playerLives[1], 99);
}

// The end of "level100": the game is won, the decor goes but for two
// pieces, and 4320 steps later the player dies on a last life.
TEST_F(PlayerCraft, TheLastLevelEndsTheGame)
{
    std::snprintf(level->script.loadedScriptName, sizeof level->script.loadedScriptName, "level100");
    CraftEntity *bar = spawnBar();
    place(1034, KIND_SETTING, "view", 0, 0, 0);
    place(1035, KIND_SETTING, "view", 0, 0, 0);
    Entity *kept = spawnInstance(1034, nullptr);
    Entity *gone = spawnInstance(1035, nullptr);
    compactEntityLists();
    bar->think();
    EXPECT_NE(level->levelFlags & LEVEL_FLAG_GAME_WON, 0u);
    EXPECT_TRUE(isEntityActive(kept));
    EXPECT_FALSE(isEntityActive(gone));
    EXPECT_EQ(bar->stateBits & STATE_END, 0u);
    for (int i = 1; i < 4320; i++)
        bar->think();
    EXPECT_EQ(bar->stateBits & STATE_DEAD, 0u);
    bar->think();
    EXPECT_NE(bar->stateBits & STATE_DEAD, 0u);
    EXPECT_EQ(level->playerLives[0], 1);
    // A new level starts the count again.
    resetCraftLevelCounter();
    bar->stateBits = 0;
    bar->think();
    EXPECT_EQ(bar->stateBits & STATE_DEAD, 0u);
}

// Saving keeps the bricks alive at the time; restoring resets them to
// their start and leaves them for the level to spawn again.
TEST_F(PlayerCraft, BricksSavedAndRestored)
{
    spawnBar();
    Entity *alive = brick(0, "bricksolid");
    Entity *dying = brick(1, "bexplos");
    brick(2, "brickindes");
    InstanceRecord *kept = instanceRecordAt(1102);
    kept->flags = kept->startFlags = 0;
    dying->stateBits |= STATE_HIT;
    alive->position.x += 50.0f;
    storeEntityInInstance(alive);
    kept->flags = 0x4; // bits 1-2 = 2: keeps its current state
    kept->position[0] = 5.0f;

    saveCraftBricks(0, 1);
    EXPECT_TRUE(craftBricksSaved(0));
    saveCraftBricks(1, 0);
    restoreCraftBricks(0);
    compactEntityLists();
    EXPECT_FALSE(isEntityActive(alive)); // the level spawns the bricks again
    InstanceRecord *r0 = instanceRecordAt(1100), *r1 = instanceRecordAt(1101);
    EXPECT_EQ(r0->state & (INSTANCE_USED | INSTANCE_DORMANT), INSTANCE_USED | INSTANCE_DORMANT);
    EXPECT_EQ(r0->entity, nullptr);
    EXPECT_EQ(r0->position[0], r0->startPosition[0]);
    EXPECT_EQ(r0->configHandle, findConfig("bricksolid", KIND_SETTING));
    EXPECT_EQ(r0->recording, -1);
    EXPECT_EQ(r1->state & INSTANCE_USED, 0);
    EXPECT_EQ(kept->position[0], 5.0f);
    ASSERT_NE(spawnInstance(1100, nullptr), nullptr);

    // Player 2's copy was taken without the filter.
    restoreCraftBricks(1);
    EXPECT_NE(instanceRecordAt(1101)->state & INSTANCE_USED, 0);
    clearSavedBricks();
    EXPECT_FALSE(craftBricksSaved(0));
    EXPECT_FALSE(craftBricksSaved(1));
}

// An instance table too small for the bricks is never touched.
TEST_F(PlayerCraft, SmallTablesKeepTheirBricksOut)
{
    brick(0, "bricksolid");
    uint32_t size = level->maxInstances;
    level->maxInstances = 1429;
    saveCraftBricks(0, 0);
    EXPECT_FALSE(craftBricksSaved(0));
    restoreCraftBricks(0);
    level->maxInstances = size;
    EXPECT_NE(instanceRecordAt(1100)->entity, nullptr);
}

// A life lost in a two-player game saves the player's bricks and hands the
// turn over; a game over ends with the long transition, the bricks saved
// at the last life kept (the menu forgets them when it starts a game); in
// a one-player game the bar restarts in place. A bar lost by a player who
// had no life left counts as the loss of his last life: it passes the
// turn, or ends the game.
TEST_F(PlayerCraft, LivesAndTurns)
{
    struct Case {
        uint32_t gameType;
        uint8_t turn, lives0, lives1;
        uint8_t wantLives0, wantLives1, wantTurn;
        bool exit, restart;
        uint32_t hold;
        bool saved;
    } cases[] = {
        {2, 0, 2, 3, 1, 3, 1, true, false, 10, true},  // turn to player 2
        {2, 0, 1, 3, 0, 3, 1, true, false, 280, true}, // player 1 out, player 2 plays on
        {2, 0, 2, 0, 1, 0, 0, false, true, 0, false},  // player 2 out: player 1 again
        {1, 0, 2, 0, 1, 0, 0, false, true, 0, true},
        {1, 0, 1, 0, 0, 0, 0, true, false, 280, true}, // game over
        {2, 0, 0, 3, 0, 3, 1, true, false, 280, true},  // no life: player 2 plays on
        {1, 0, 0, 0, 0, 0, 0, true, false, 280, true},  // no life: game over
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.gameType << " " << (int)c.lives0 << " " << (int)c.lives1);
        level->gameType = c.gameType;
        level->currentPlayer = c.turn;
        level->playerLevel[1] = 7;
        level->levelFlags &= ~LEVEL_FLAG_EXIT;
        level->banner.exitHold = 0;
        level->nextLevelName[0] = '\0';
        clearSavedBricks();
        CraftEntity *bar = spawnBar();
        ASSERT_NE(bar, nullptr);
        // The lives at the loss (a spawn at no lives starts a new game).
        level->playerLives[0] = c.lives0;
        level->playerLives[1] = c.lives1;
        bar->stateBits = STATE_DEAD | stateBit(21);
        bar->position.x = 777.0f;
        detachInstanceEntity(bar);
        compactEntityLists();
        EXPECT_EQ(level->playerLives[0], c.wantLives0);
        EXPECT_EQ(level->playerLives[1], c.wantLives1);
        EXPECT_EQ(level->currentPlayer, c.wantTurn);
        EXPECT_EQ((level->levelFlags & LEVEL_FLAG_EXIT) != 0, c.exit);
        EXPECT_EQ(level->banner.exitHold, c.hold);
        // Every life lost saves the bricks, kept unless the other player is
        // out in a game of two.
        EXPECT_EQ(craftBricksSaved(0), c.saved);
        if (c.wantTurn == 1) {
            EXPECT_STREQ(level->nextLevelName, "level007");
        }
        InstanceRecord *r = instanceRecordAt(BAR_INSTANCE);
        if (c.restart) {
            // Back at the start of a life.
            EXPECT_EQ(r->position[0], 100.0f);
            EXPECT_EQ(bar->stateBits, STATE_START);
            EXPECT_NE(bar->craftFlags & CRAFT_GLUE, 0);
        } else {
            EXPECT_EQ(r->position[0], 777.0f);
            EXPECT_EQ(bar->stateBits, STATE_DEAD | stateBit(21));
        }
    }
}

// A player craft's lives and bricks at the start of a two-player life.
TEST_F(PlayerCraft, TwoPlayerSpawnRestoresTheTurnsBricks)
{
    level->gameType = GAME_TWO_PLAYERS;
    brick(0, "bricksolid");
    brick(1, "bexplos");
    level->playerLives[0] = 2;
    level->playerLives[1] = 2;
    level->currentPlayer = 1;
    saveCraftBricks(1, 0);
    instanceRecordAt(1101)->state = 0; // the other player's level lost the brick
    CraftEntity *bar = spawnBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(craftBricksSaved(1));
    EXPECT_NE(instanceRecordAt(1101)->state & INSTANCE_USED, 0);
    EXPECT_EQ(level->playerLives[0], 2);
}

// Settings: the solid bit for "bricksolid" only, the fall below the level
// and the light set cached after 120 drawn frames.
TEST_F(PlayerCraft, SettingsSolidFallenAndCached)
{
    writeConfig<SettingConfig>(SETTING_FORMAT, "bricksolid2", [](SettingConfig &) {});
    EXPECT_NE(brick(0, "bricksolid")->stateBits & STATE_SOLID, 0u);
    EXPECT_EQ(brick(1, "bricksolid2")->stateBits & STATE_SOLID, 0u);
    Entity *loose = createEntity(KIND_SETTING, level, 0);
    loose->spawn();
    EXPECT_EQ(loose->stateBits & STATE_SOLID, 0u);

    Entity *low = brick(2, "bexplos");
    low->position.z = -21000.0f;
    low->postThink();
    EXPECT_TRUE(isEntityActive(low));
    low->position.z = -21000.5f;
    low->postThink();
    EXPECT_FALSE(isEntityActive(low));

    static std::vector<int> bound;
    bound.clear();
    EntityDisplaySeams seams{};
    seams.setLight = [](int, int object, int, int) {
        bound.push_back(object);
        return 1;
    };
    setEntityDisplaySeams(&seams);
    SettingEntity *piece = asSetting(brick(3, "bexplos"));
    for (int frame = 0; frame < 120; frame++)
        piece->display();
    EXPECT_EQ(piece->lightGatherFrames, 0);
    EXPECT_EQ(piece->settingBits & SETTING_LIGHTS_CACHED, 0);
    piece->display();
    EXPECT_NE(piece->settingBits & SETTING_LIGHTS_CACHED, 0);
    EXPECT_EQ(piece->cachedLights[0], -128);
    piece->cachedLights[0] = 5;
    bound.clear();
    piece->display();
    ASSERT_EQ(bound.size(), 8u);
    EXPECT_EQ(bound[0], 5);
    EXPECT_EQ(piece->flags & (ENTITY_FLAG_VIEW_CULLING | ENTITY_FLAG_OUT_OF_VIEW), 0u);
    setEntityDisplaySeams(nullptr);
}

// A craft that throws a grenade gives one up; at none its throw is blocked.
TEST_F(PlayerCraft, GrenadesComeFromTheThrower)
{
    CraftEntity *bar = spawnBar();
    bar->hudSubCount = 2;
    for (int i = 0; i < 2; i++) {
        Entity *g = createEntity(KIND_GRENADE, bar, 0);
        ASSERT_NE(g, nullptr);
        g->spawn();
        EXPECT_EQ(bar->hudSubCount, 1 - i);
        EXPECT_EQ((bar->pad1.andMask3 & 0x100) != 0, i == 0);
        killEntity(g);
        compactEntityLists();
    }
}

} // namespace
