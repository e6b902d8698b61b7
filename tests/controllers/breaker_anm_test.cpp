// The brick-breaker's animation controllers: the bar under pads and in a
// demo, its start, end and destruction, the spinning and exploding bricks
// with their chain reaction, the brick-placing cursor, the
// mode menu's starts and attract loop, and the high-score page.
#include "kinds/breaker_fixture.h"

#include <cmath>
#include <cstring>
#include <filesystem>

#include "controllers/breaker_anm.h"
#include "entity/mask.h"
#include "fs/crc.h"
#include "kinds/scroll.h"
#include "kinds/state_bits.h"
#include "level/high_scores.h"
#include "port/glfw2.h"
#include "port/glfw2_fake.h"

namespace {

using breakertest::BreakerLevel;
using kindstest::maskData;
using breakertest::SlotControllers;

constexpr uint16_t RIGHT = 1 << 0, LEFT = 1 << 1, DOWN = 1 << 3, THROW = 1 << 6, JUMP = 1 << 8;

NodeSlot nodeAt(uint16_t frame, uint16_t length)
{
    NodeSlot node{};
    node.object = node.object2 = node.auxObject = -1;
    node.frame = frame;
    node.length = length;
    return node;
}

int run(const char *name, Entity *e, uint16_t frame = 0, uint16_t length = 100)
{
    NodeSlot node = nodeAt(frame, length);
    return getControllerByName(name, CTRL_ANM)(e, &node, nullptr);
}

// The pad as the mind leaves it for the step: the raw bits through the
// masks, with the edges.
void feedPad(PadState &pad, uint16_t raw)
{
    pad.previous = pad.current;
    pad.current = raw;
    updatePadEdges(&pad);
}

// A track that moves by exactly the impulse it gets.
void freeTrack(SpeedTrack &t, float nominal)
{
    t.maxSpeed = packTrackValue(1000.0f);
    t.speed = t.accel = t.impulse = t.gravity = t.decel = 0;
    t.turnRate = packTrackValue(nominal);
}

class BreakerAnm : public BreakerLevel {
protected:
    void SetUp() override
    {
        BreakerLevel::SetUp();
        if (HasFatalFailure())
            return;
        writeBreakerData(3);
        setUpView();
        // The game's data holds the ball's configuration through the bar's
        // child records; here the test holds it.
        ASSERT_GT(acquireConfig("ballbreaker", KIND_PROJECTILE), 0);
        level->selectedInstance = -1;
        level->gameType = GAME_ONE_PLAYER;
        level->nameEntryRow[0] = level->nameEntryRow[1] = NO_NAME_ENTRY;
        level->levelFlags &= ~(LEVEL_FLAG_EXIT | LEVEL_FLAG_FADE);
        setHighScoreFolder(dir.path().c_str());
        keys({});
    }

    void TearDown() override
    {
        keys({});
        endKeyboardFrame();
        setHighScoreFolder(nullptr);
        glfw2FakeReset();
        glfw2FakeEnable(0);
        BreakerLevel::TearDown();
    }

    // The keyboard of this frame: these keys down, none down before.
    static void keys(std::initializer_list<int> down)
    {
        clearKeyboardState();
        endKeyboardFrame();
        for (int key : down)
            if (key != 0)
                setKeyDown(key);
    }

    CraftEntity *spawnBar(float x = 0.0f)
    {
        place(BAR_INSTANCE, KIND_CRAFT, "bar", x, 0, 300);
        CraftEntity *bar = asCraft(spawnInstance(BAR_INSTANCE, nullptr));
        EXPECT_NE(bar, nullptr);
        if (bar != nullptr) {
            bar->stateBits = bar->prevStateBits = 0;
            bar->position.x = x; // the spawn centres it in the field
            freeTrack(bar->speedTracks[0], 8.0f);
        }
        return bar;
    }

    ProjectileEntity *spawnBall(Entity *bar, float x, float y)
    {
        ProjectileEntity *ball = createProjectile(bar, findConfig("ballbreaker", KIND_PROJECTILE));
        EXPECT_NE(ball, nullptr);
        if (ball == nullptr)
            return nullptr;
        ball->position = Vec4{x, y, bar->position.z, 1.0f};
        ball->spawn();
        compactEntityLists();
        return ball;
    }

    ScrollEntity *spawnScroll(int instance, const char *config)
    {
        if (config == nullptr)
            define(instance, KIND_SCROLL);
        else
            place(instance, KIND_SCROLL, config, 0, 0, 0);
        ScrollEntity *s = asScroll(spawnInstance(instance, nullptr));
        EXPECT_NE(s, nullptr);
        compactEntityLists();
        return s;
    }

    // The bricks of the chain test: "bexplos" rests spinning (animation 0)
    // and explodes (animation 1) while it is hit, three steps on.
    void writeExplodingBrick()
    {
        writers::MaskFileDesc desc;
        desc.animNames = {"rest", "explode"};
        desc.data = maskData({{1, 0x2, 0x1}});
        ASSERT_TRUE(writeBytes(dataPath(7, "brick.neur"), writers::writeMaskFile(desc)));
        SlotControllers slot;
        slot.anims = {"ANM_BrickArkanoid"};
        slot.laterAnims = {{"ANM_DeathArkanoid"}};
        slot.mask = "brick";
        writeConfig<SettingConfig>(SETTING_FORMAT, "bexplos", [](SettingConfig &c) {
            c.common.tail.lifetime = 3;
            c.common.head.speedTracks[2].nominalSpeed = 0;
        }, slot);
    }
};

// Which kinds each controller serves: 0 for the others; 1 without a node
// slot, and nothing done.
TEST_F(BreakerAnm, KindsServed)
{
    struct Case {
        const char *name;
        int only;    // the one kind served, -1 for several
        int refused; // the one kind refused, -1 for none
    } cases[] = {
        {"ANM_Bar", KIND_CRAFT, -1},          {"ANM_BarStart", KIND_CRAFT, -1},
        {"ANM_BarEnd", KIND_CRAFT, -1},       {"ANM_BlastBar", -1, KIND_CAMERA},
        {"ANM_BonusArkanoid", KIND_BONUS, -1}, {"ANM_BonusMenuDrovek", KIND_SETTING, -1},
        {"ANM_BrickArkanoid", -1, -1},        {"ANM_brickPose", KIND_SETTING, -1},
        {"ANM_BlastArkanoid", -1, KIND_CAMERA}, {"ANM_DeathArkanoid", -1, -1},
        {"ANM_MenuDrovek", KIND_SCROLL, -1},  {"ANM_HighDrovek", KIND_SCROLL, -1},
    };
    for (const Case &c : cases) {
        ControllerFn fn = getControllerByName(c.name, CTRL_ANM);
        ASSERT_NE(fn, nullptr) << c.name;
        for (int kind = 0; kind <= KIND_CURSOR; kind++) {
            Entity e{};
            e.kind = (uint8_t)kind;
            e.stateBits = STATE_HIT;
            bool served = c.only >= 0 ? kind == c.only : kind != c.refused;
            EXPECT_EQ(fn(&e, nullptr, nullptr), served ? 1 : 0) << c.name << " kind " << kind;
            EXPECT_EQ(e.stateBits, STATE_HIT) << c.name;
            EXPECT_EQ(e.behaviour, 0) << c.name;
        }
    }
}

// In a game the pads steer the bar; a released JUMP launches the balls
// with a one-step pulse of state bit 9. In a demo the second OR mask is
// emptied and bit 9 comes every 16 steps.
TEST_F(BreakerAnm, BarSteersAndLaunches)
{
    CraftEntity *bar = spawnBar();
    ASSERT_NE(bar, nullptr);
    ProjectileEntity *ball = spawnBall(bar, 0, 500);
    ASSERT_NE(ball, nullptr);
    ASSERT_NE(ball->ballFlags & BALL_GLUED, 0);

    feedPad(bar->pad1, LEFT);
    run("ANM_Bar", bar);
    EXPECT_FLOAT_EQ(unpackTrackValue(bar->speedTracks[0].speed), -8.0f);
    EXPECT_FLOAT_EQ(bar->position.x, -8.0f);
    bar->pad2.current = RIGHT;
    bar->pad2.axisX = 5;
    feedPad(bar->pad1, RIGHT);
    run("ANM_Bar", bar);
    EXPECT_FLOAT_EQ(bar->position.x, -8.0f + 10.0f + 0.0f); // -8 + 8 speed, then + 2 x 5
    bar->pad2.current = 0;

    feedPad(bar->pad1, JUMP);
    run("ANM_Bar", bar);
    EXPECT_EQ(bar->stateBits & STATE_JUMP, 0u);
    feedPad(bar->pad1, 0); // released
    run("ANM_Bar", bar);
    EXPECT_NE(bar->stateBits & STATE_JUMP, 0u);
    EXPECT_EQ(ball->ballFlags & BALL_GLUED, 0);
    bar->prevStateBits = bar->stateBits;
    bar->pad1.released = JUMP; // a second release right after: no second pulse
    run("ANM_Bar", bar);
    EXPECT_EQ(bar->stateBits & STATE_JUMP, 0u);
    EXPECT_EQ(bar->behaviour & 0x40, 0);

    level->gameType = GAME_DEMO;
    bar->pad1.orMask2 = JUMP;
    resetStepCounter();
    for (int step = 1; step <= 16; step++) {
        advanceStepCounter();
        bar->pad1.released = 0;
        run("ANM_Bar", bar);
        EXPECT_EQ(bar->pad1.orMask2, 0);
        EXPECT_EQ((bar->stateBits & STATE_JUMP) != 0, step == 8) << step;
    }
}

// A demo bar under a ball it holds still stays put; a ball away to the
// side draws it there, deciding every other step once its first countdown
// of four has run.
TEST_F(BreakerAnm, DemoBarStaysUnderItsBallOrGoesToIt)
{
    level->gameType = GAME_DEMO;
    CraftEntity *bar = spawnBar(1000.0f);
    ASSERT_NE(bar, nullptr);
    ProjectileEntity *ball = spawnBall(bar, 1100.0f, 400.0f);
    ASSERT_NE(ball, nullptr);
    for (int i = 0; i < 12; i++) {
        run("ANM_Bar", bar);
        EXPECT_FLOAT_EQ(bar->position.x, 1000.0f) << i;
    }
    ball->position.x = 2000.0f;
    float x = bar->position.x;
    for (int i = 0; i < 2; i++)
        run("ANM_Bar", bar);
    EXPECT_GT(bar->position.x, x);
    for (int i = 0; i < 300 && bar->position.x < 1900.0f; i++)
        run("ANM_Bar", bar);
    EXPECT_GT(bar->position.x, 1900.0f);
    EXPECT_LT(bar->position.x, 2100.0f);

    // The pads steer a demo bar without a ball, and any bar in a game.
    ball->parent = level;
    feedPad(bar->pad1, LEFT);
    float speed = unpackTrackValue(bar->speedTracks[0].speed);
    run("ANM_Bar", bar);
    EXPECT_FLOAT_EQ(unpackTrackValue(bar->speedTracks[0].speed), speed - 8.0f);
}

// A demo plays itself: through the fixed steps, with no pad pressed, the
// bar goes after its ball while the ball is less than 1000 above it, and
// waits while it is higher.
TEST_F(BreakerAnm, DemoBarFollowsItsBall)
{
    SlotControllers slot;
    slot.anims = {"ANM_Bar"};
    writeConfig<CraftConfig>(CRAFT_FORMAT, "demobar", [](CraftConfig &c) {
        c.common.head.speedTracks[0] = {packFloatSM(80.0f), packFloatSM(16.0f), 0, packFloatSM(2.0f), 0};
    }, slot);
    level->gameType = GAME_DEMO;
    place(BAR_INSTANCE, KIND_CRAFT, "demobar", 0, field.minY + 300.0f, 300);
    Entity *bar = spawnInstance(BAR_INSTANCE, nullptr);
    ASSERT_NE(bar, nullptr);
    ProjectileEntity *ball = spawnBall(bar, bar->position.x, bar->position.y);
    ASSERT_NE(ball, nullptr);
    releaseGluedBalls();

    const float startX = bar->position.x;
    float nearWorst = 0.0f, highX = 0.0f, gapWhenBack = -1.0f;
    int highSteps = 0, steps = 0;
    for (; steps < 600 && (steps < 10 || ball->position.y > bar->position.y); steps++) {
        step();
        float above = ball->position.y - bar->position.y;
        float gap = std::fabs(bar->position.x - ball->position.x);
        if (highSteps == 0 && steps >= 5 && above < 1000.0f)
            nearWorst = std::max(nearWorst, gap);
        if (above > 1000.0f && steps > 80) {
            if (highSteps++ == 0)
                highX = bar->position.x;
            EXPECT_EQ(bar->position.x, highX) << steps;
        }
        if (above < 1000.0f && highSteps > 0 && gapWhenBack < 0.0f)
            gapWhenBack = gap;
    }
    EXPECT_LT(nearWorst, 300.0f);
    EXPECT_GT(startX - highX, 1500.0f);
    EXPECT_GT(highSteps, 50);
    ASSERT_GT(gapWhenBack, 0.0f);
    EXPECT_GT(bar->position.x - highX, 1500.0f);
    EXPECT_LT(std::fabs(bar->position.x - ball->position.x), gapWhenBack / 1.5f);
    EXPECT_EQ(pad.bits, 0);
}

// The start of a life: JUMP (forced in a demo) or the second pad's THROW
// lets the balls go and ends the glue and the start state.
TEST_F(BreakerAnm, BarStartLaunchesTheBall)
{
    struct Case {
        uint32_t gameType;
        uint16_t pad1, pad2;
        bool launched;
    } cases[] = {
        {1, 0, 0, false}, {1, JUMP, 0, true}, {1, 0, THROW, true}, {0, 0, 0, true}, {2, LEFT, 0, false},
    };
    for (const Case &c : cases) {
        level->gameType = c.gameType;
        CraftEntity *bar = spawnBar();
        ASSERT_NE(bar, nullptr);
        ProjectileEntity *ball = spawnBall(bar, 0, 0);
        ASSERT_NE(ball, nullptr);
        bar->craftFlags |= CRAFT_GLUE;
        bar->stateBits = STATE_START | STATE_ANIM_LOCK;
        bar->behaviour |= 0x40;
        feedPad(bar->pad1, c.pad1);
        bar->pad2.current = c.pad2;
        run("ANM_BarStart", bar);
        if (c.gameType == GAME_DEMO) {
            EXPECT_EQ(bar->pad1.orMask2, JUMP);
            feedPad(bar->pad1, 0);
            run("ANM_BarStart", bar);
        }
        EXPECT_EQ((bar->craftFlags & CRAFT_GLUE) == 0, c.launched) << c.gameType << " " << c.pad1;
        EXPECT_EQ((bar->stateBits & STATE_START) == 0, c.launched);
        EXPECT_EQ((ball->ballFlags & BALL_GLUED) == 0, c.launched);
        EXPECT_EQ(bar->stateBits & STATE_ANIM_LOCK, 0u);
        EXPECT_EQ(bar->behaviour & 0x40, 0);
        killEntity(ball);
        clearInstance(BAR_INSTANCE);
        compactEntityLists();
    }
}

// At a level's end the bar slides out on its side of the field and coasts
// once it is 800 past the edge; the animation stays locked.
TEST_F(BreakerAnm, BarEndSlidesOutOfItsSide)
{
    float mid = field.minX + (field.maxX - field.minX) * 0.5f;
    struct Case {
        float x, speed;
    } cases[] = {
        {mid, -8.0f},
        {field.minX - 799.0f, -8.0f},
        {field.minX - 801.0f, 0.0f},
        {mid + 1.0f, 8.0f},
        {field.maxX + 801.0f, 0.0f},
    };
    CraftEntity *bar = spawnBar();
    ASSERT_NE(bar, nullptr);
    for (const Case &c : cases) {
        freeTrack(bar->speedTracks[0], 8.0f);
        bar->position.x = c.x;
        run("ANM_BarEnd", bar);
        EXPECT_FLOAT_EQ(unpackTrackValue(bar->speedTracks[0].speed), c.speed) << c.x;
        EXPECT_FLOAT_EQ(bar->position.x, c.x + c.speed);
        EXPECT_NE(bar->stateBits & STATE_ANIM_LOCK, 0u);
        EXPECT_NE(bar->behaviour & 0x40, 0);
    }
}

// The bar's destruction holds the lock until its animation ends, or until
// a launch press, which also lets the balls go.
TEST_F(BreakerAnm, BlastBarHoldsTheLockUntilItsEnd)
{
    CraftEntity *bar = spawnBar();
    ASSERT_NE(bar, nullptr);
    ProjectileEntity *ball = spawnBall(bar, 0, 0);
    ASSERT_NE(ball, nullptr);
    bar->stateBits = STATE_HIT;
    run("ANM_BlastBar", bar, 3, 10);
    EXPECT_EQ(bar->stateBits, STATE_HIT | STATE_ANIM_LOCK);
    EXPECT_NE(bar->behaviour & 0x40, 0);
    run("ANM_BlastBar", bar, 10, 10);
    EXPECT_EQ(bar->stateBits, 0u);
    EXPECT_EQ(bar->behaviour & 0x40, 0);
    EXPECT_NE(ball->ballFlags & BALL_GLUED, 0);

    bar->stateBits = STATE_HIT;
    bar->pad1.current = JUMP;
    run("ANM_BlastBar", bar, 3, 10);
    EXPECT_EQ(bar->stateBits, 0u);
    EXPECT_EQ(ball->ballFlags & BALL_GLUED, 0);
}

// Each call flips the shared spin phase: two resting bricks turn opposite
// ways, the second's third spin half its packed magnitude; an exploding
// brick turns fully both ways. Both sink along z.
TEST_F(BreakerAnm, BricksSpinInOppositePhases)
{
    place(1100, KIND_SETTING, "bricksolid", 962, 6330, 300);
    place(1101, KIND_SETTING, "bricksolid", 1082, 6330, 300);
    Entity *a = spawnInstance(1100, nullptr);
    Entity *b = spawnInstance(1101, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (Entity *e : {a, b}) {
        for (int i = 6; i < 9; i++)
            freeTrack(e->angleTracks[i], 2.0f);
        freeTrack(e->speedTracks[2], 3.0f);
        e->orientation = PackedQuat{0, 0, 0, 0x3F80}; // identity
    }
    const int16_t two = packTrackValue(2.0f);
    run("ANM_BrickArkanoid", a);
    run("ANM_BrickArkanoid", b);
    for (int i = 6; i < 9; i++)
        EXPECT_EQ(a->angleTracks[i].speed, two) << i;
    EXPECT_EQ(b->angleTracks[6].speed, (int16_t)-two);
    EXPECT_EQ(b->angleTracks[7].speed, (int16_t)-two);
    EXPECT_EQ(b->angleTracks[8].speed, (int16_t)-(two / 2));
    EXPECT_FLOAT_EQ(a->position.z, 297.0f);
    EXPECT_FLOAT_EQ(b->position.z, 297.0f);

    for (Entity *e : {a, b})
        for (int i = 6; i < 9; i++)
            freeTrack(e->angleTracks[i], 2.0f);
    a->lifeCounter = b->lifeCounter = 10;
    run("ANM_DeathArkanoid", a);
    run("ANM_DeathArkanoid", b);
    for (int i = 6; i < 9; i++) {
        EXPECT_EQ(a->angleTracks[i].speed, two) << i;
        EXPECT_EQ(b->angleTracks[i].speed, (int16_t)-two) << i;
    }
}

// A hit "bexplos" brick explodes when its lifetime runs out and hits the
// pieces of the 3 x 3 cells around it, which explode in turn. The cells are
// numbered as the grid's, rows unbounded: the chain goes on into the rows
// before and after the grid (1085, 1070, 1443, ...), and a piece placed
// there (1430: row 22) sets off its own neighbours. Columns do not wrap to
// the next row.
TEST_F(BreakerAnm, ExplosionChainReachesTheRowsAroundTheGrid)
{
    writeExplodingBrick();
    const int chain[] = {1100, 1101, 1116, 1085, 1070, 1428, 1429, 1413, 1443, 1430, 1415};
    const int spared[] = {1114, 1099, 1104, 1410, 1460};
    for (int i : chain)
        place(i, KIND_SETTING, "bexplos", 0, 0, 300);
    for (int i : spared)
        place(i, KIND_SETTING, "bexplos", 0, 0, 300);
    for (int i : chain)
        ASSERT_NE(spawnInstance(i, nullptr), nullptr) << i;
    for (int i : spared)
        ASSERT_NE(spawnInstance(i, nullptr), nullptr) << i;
    compactEntityLists();

    for (int i : {1100, 1428, 1430})
        getInstanceEntity(i)->stateBits |= STATE_HIT;
    step();
    EXPECT_EQ(getInstanceEntity(1101)->stateBits & STATE_HIT, 0u); // three steps to go
    for (int s = 0; s < 60; s++)
        step();
    for (int i : chain) {
        Entity *e = getInstanceEntity(i);
        ASSERT_NE(e, nullptr) << i;
        EXPECT_NE(e->stateBits & STATE_HIT, 0u) << i;
    }
    for (int i : spared) {
        Entity *e = getInstanceEntity(i);
        ASSERT_NE(e, nullptr) << i;
        EXPECT_EQ(e->stateBits & STATE_HIT, 0u) << i;
    }
}

// On "level099" an exploding piece that has fallen below -10000 ends the
// level through player 1's entity.
TEST_F(BreakerAnm, FallenPieceEndsTheLastLevel)
{
    CraftEntity *bar = spawnBar();
    ASSERT_NE(bar, nullptr);
    place(1120, KIND_SETTING, "bexplos", 0, 0, -9999.0f);
    Entity *piece = spawnInstance(1120, nullptr);
    ASSERT_NE(piece, nullptr);
    piece->lifeCounter = 100;
    freeTrack(piece->speedTracks[2], 0.0f);
    std::snprintf(level->script.loadedScriptName, sizeof level->script.loadedScriptName, "%s", "level098");
    piece->position.z = -10001.0f;
    run("ANM_DeathArkanoid", piece);
    EXPECT_EQ(bar->stateBits & STATE_END, 0u);
    std::snprintf(level->script.loadedScriptName, sizeof level->script.loadedScriptName, "%s", "level099");
    piece->position.z = -9999.0f;
    run("ANM_DeathArkanoid", piece);
    EXPECT_EQ(bar->stateBits & STATE_END, 0u);
    piece->position.z = -10001.0f;
    run("ANM_DeathArkanoid", piece);
    EXPECT_NE(bar->stateBits & STATE_END, 0u);
}

// The editor's cursor moves a cell per press; JUMP makes the brick under
// it a copy of the selected instance's configuration at the cursor, THROW
// clears it. Off the grid's columns and rows it only moves.
TEST_F(BreakerAnm, BrickCursorPlacesAndClearsBricks)
{
    place(1102, KIND_SETTING, "brickindes", 0, 0, 0);
    place(1600, KIND_SETTING, "view", 962.0f + 60.0f, 6330.0f - 45.0f, 300);
    Entity *cursor = spawnInstance(1600, nullptr);
    ASSERT_NE(cursor, nullptr);
    auto press = [&](uint16_t bits) {
        cursor->pad1.pressed = bits;
        run("ANM_brickPose", cursor);
    };
    auto placed = [&]() {
        std::vector<int> used;
        for (int i = BRICK_INSTANCE_FIRST - 15; i <= BRICK_INSTANCE_LAST + 15; i++) {
            InstanceRecord *r = instanceRecordAt(i);
            if (i != 1102 && r != nullptr && (r->state & INSTANCE_USED) != 0)
                used.push_back(i);
        }
        return used;
    };

    press(JUMP); // no selected instance
    EXPECT_TRUE(placed().empty());
    level->selectedInstance = 1102;

    press(RIGHT | DOWN); // row 1, column 1
    EXPECT_FLOAT_EQ(cursor->position.x, 1142.0f);
    EXPECT_FLOAT_EQ(cursor->position.y, 6195.0f);
    press(JUMP);
    ASSERT_EQ(placed(), std::vector<int>{1116});
    InstanceRecord *r = instanceRecordAt(1116);
    EXPECT_EQ(r->kind, KIND_SETTING);
    EXPECT_STREQ(r->configName, "brickindes");
    EXPECT_EQ(r->configHandle, findConfig("brickindes", KIND_SETTING));
    EXPECT_EQ(r->recording, -1);
    Entity *brick = getInstanceEntity(1116);
    ASSERT_NE(brick, nullptr);
    EXPECT_EQ(r->entity, brick);
    EXPECT_FLOAT_EQ(brick->position.x, 1142.0f);
    EXPECT_FLOAT_EQ(r->startPosition[0], 1142.0f);
    EXPECT_FLOAT_EQ(r->startPosition[1], 6195.0f);

    press(THROW);
    EXPECT_TRUE(placed().empty());
    EXPECT_EQ(getInstanceEntity(1116), nullptr);

    // Column -1 and row 22 are not cells of the grid.
    press(LEFT);
    press(LEFT);
    press(JUMP | THROW);
    EXPECT_TRUE(placed().empty());
    cursor->position.x = 962.0f + 60.0f;
    cursor->position.y = 6330.0f - 21 * 90.0f - 45.0f;
    press(JUMP);
    EXPECT_EQ(placed(), std::vector<int>{1415});
    press(DOWN);
    press(JUMP);
    EXPECT_EQ(placed(), std::vector<int>{1415});
}

// A falling capsule keeps player 1's depth while the bar lives, spins
// backwards on its first two rotation tracks and falls. The capsule is a
// bare entity of the bonus kind: the controller reads only the record.
TEST_F(BreakerAnm, CapsuleFallsAtThePlayersDepth)
{
    CraftEntity *bar = spawnBar();
    ASSERT_NE(bar, nullptr);
    Entity capsule{};
    capsule.kind = KIND_BONUS;
    capsule.orientation = PackedQuat{0, 0, 0, 0x3F80}; // identity
    capsule.position = Vec4{500.0f, 2000.0f, 0.0f, 1.0f};
    for (int i = 0; i < 3; i++)
        freeTrack(capsule.speedTracks[i], 6.0f);
    for (int i = 6; i < 9; i++)
        freeTrack(capsule.angleTracks[i], 0.0f);
    capsule.angleTracks[6].turnRate = packTrackValue(4.0f);
    capsule.angleTracks[7].turnRate = packTrackValue(2.0f);
    capsule.behaviour = 0x40;
    capsule.stateBits = STATE_ANIM_LOCK;

    EXPECT_EQ(run("ANM_BonusArkanoid", &capsule), 1);
    EXPECT_FLOAT_EQ(capsule.position.z, 300.0f);
    EXPECT_FLOAT_EQ(capsule.position.y, 1994.0f);
    EXPECT_FLOAT_EQ(capsule.position.x, 500.0f);
    const int16_t back = (int16_t)-packTrackValue(4.0f); // both take the first track's magnitude
    EXPECT_EQ(capsule.angleTracks[6].speed, back);
    EXPECT_EQ(capsule.angleTracks[7].speed, back);
    EXPECT_EQ(capsule.angleTracks[8].speed, 0);
    EXPECT_EQ(capsule.behaviour, 0);
    EXPECT_EQ(capsule.stateBits, 0u);

    // A dead bar leaves the capsule at its own depth.
    bar->position.z = 900.0f;
    bar->stateBits |= STATE_DEAD;
    capsule.position.z = 100.0f;
    run("ANM_BonusArkanoid", &capsule);
    EXPECT_FLOAT_EQ(capsule.position.z, 100.0f);
    bar->stateBits &= ~STATE_DEAD;
    run("ANM_BonusArkanoid", &capsule);
    EXPECT_FLOAT_EQ(capsule.position.z, 900.0f);
}

// The title menu's decor slows its spin and turns without moving.
TEST_F(BreakerAnm, MenuDecorSlowsItsSpin)
{
    place(1600, KIND_SETTING, "view", 0, 0, 0);
    Entity *decor = spawnInstance(1600, nullptr);
    ASSERT_NE(decor, nullptr);
    freeTrack(decor->angleTracks[7], 0.0f);
    decor->angleTracks[7].speed = packTrackValue(64.0f);
    freeTrack(decor->speedTracks[0], 5.0f);
    decor->speedTracks[0].speed = packTrackValue(5.0f);
    decor->behaviour = 0x40;
    int16_t before = decor->angleTracks[7].speed;
    run("ANM_BonusMenuDrovek", decor);
    EXPECT_EQ(decor->angleTracks[7].speed, (int16_t)(before - 4));
    EXPECT_GT(decor->angleTracks[7].value, 60.0f);
    EXPECT_FLOAT_EQ(decor->position.x, 0.0f);
    EXPECT_EQ(decor->behaviour, 0);
}

// The mode menu's start keys: before frame 16 a press is only recorded;
// from frame 16 it starts a game of one or two players from nothing; the
// best score and the score to beat stay as they were.
TEST_F(BreakerAnm, ModeMenuStartsGamesFromItsKeys)
{
    struct Case {
        int key;
        int players;
    } cases[] = {
        {38, 1}, {GLFW_KEY_KP_1, 1}, {'1', 1}, {GLFW_KEY_F1, 1},
        {201, 2}, {GLFW_KEY_KP_2, 2}, {'2', 2}, {GLFW_KEY_F2, 2},
    };
    int instance = 60;
    for (const Case &c : cases) {
        ScrollEntity *menu = spawnScroll(instance++, nullptr);
        ASSERT_NE(menu, nullptr);
        level->gameType = GAME_DEMO;
        level->currentPlayer = 1;
        for (int p = 0; p < 2; p++) {
            level->playerScore[p] = 1000;
            level->playerLives[p] = 2;
            level->playerLevel[p] = 7;
        }
        saveCraftBricks(0, 0);
        level->highScores.rows[0].score = 10000;
        level->bestScore = level->scoreToBeat = 17100;
        keys({c.key});
        run("ANM_MenuDrovek", menu, 3, 40);
        EXPECT_EQ(level->gameType, 0u) << c.key;
        keys({});
        // The requests reach the pads' current words through their masks.
        for (int frame = 16; frame < 19 && (menu->stateBits & STATE_THROW) == 0; frame++) {
            feedPad(menu->pad1, 0);
            feedPad(menu->pad2, 0);
            run("ANM_MenuDrovek", menu, (uint16_t)frame, 40);
        }
        EXPECT_EQ(level->gameType, (uint32_t)c.players) << c.key;
        EXPECT_NE(menu->stateBits & STATE_THROW, 0u);
        EXPECT_EQ(level->currentPlayer, 0);
        for (int p = 0; p < 2; p++) {
            EXPECT_EQ(level->playerScore[p], 0u);
            EXPECT_EQ(level->playerLives[p], 0);
            EXPECT_EQ(level->playerLevel[p], 0);
        }
        EXPECT_FALSE(craftBricksSaved(0));
        EXPECT_EQ(level->bestScore, 17100u);
        EXPECT_EQ(level->scoreToBeat, 17100u);
    }
}

// The menu's entries: UP and DOWN are held until frame 16, where the
// neighbour they name takes the player's control; the game does not start
// a second time while the level's exit runs.
TEST_F(BreakerAnm, ModeMenuPassesTheSelectionAndStartsOnce)
{
    ScrollEntity *menu = spawnScroll(70, nullptr);
    ScrollEntity *below = spawnScroll(71, nullptr);
    ASSERT_NE(below, nullptr);
    menu->flags |= ENTITY_FLAG_PLAYER;
    menu->choiceA = 71;
    feedPad(menu->pad1, DOWN);
    run("ANM_MenuDrovek", menu, 2, 40);
    EXPECT_EQ(menu->pad1.orMask3 & DOWN, DOWN);
    feedPad(menu->pad1, 0);
    run("ANM_MenuDrovek", menu, 16, 40);
    EXPECT_EQ(menu->flags & ENTITY_FLAG_PLAYER, 0u);
    EXPECT_NE(below->flags & ENTITY_FLAG_PLAYER, 0u);
    EXPECT_EQ(menu->pad1.orMask3 & DOWN, 0);

    level->gameType = GAME_DEMO;
    feedPad(menu->pad1, THROW);
    level->levelFlags |= LEVEL_FLAG_EXIT;
    run("ANM_MenuDrovek", menu, 16, 40);
    EXPECT_EQ(level->gameType, 0u);
    level->levelFlags &= ~LEVEL_FLAG_EXIT;
    run("ANM_MenuDrovek", menu, 16, 40);
    EXPECT_EQ(level->gameType, 1u);

    // A held two-player request also carries the one-player one: two win.
    menu->stateBits &= ~STATE_THROW;
    feedPad(menu->pad1, THROW);
    feedPad(menu->pad2, THROW | (1u << ACTION_EDITOR_MODE));
    run("ANM_MenuDrovek", menu, 16, 40);
    EXPECT_EQ(level->gameType, 2u);
}

// Idle in the menu, each time the intro text comes within 20 characters
// of its end the attract loop goes on: the high-score page first, then a
// demo of one of the levels 0 to 3, and so on, once per exit. A demo is
// game type 0; the high-score page keeps the type it finds.
TEST_F(BreakerAnm, AttractLoopAlternatesTheHighScorePageAndADemo)
{
    writeConfig<ScrollConfig>(SCROLL_FORMAT, "intro", [](ScrollConfig &c) {
        c.choiceA = c.choiceB = c.focusInstance = -1;
    });
    ScrollEntity *menu = spawnScroll(80, nullptr);
    ScrollEntity *intro = spawnScroll(81, "intro");
    ScrollEntity *other = spawnScroll(82, nullptr);
    ASSERT_NE(intro, nullptr);
    ASSERT_NE(other, nullptr);
    intro->textLength = other->textLength = 100;
    intro->textIndex = 79;
    other->textIndex = 100; // not the intro
    level->gameType = GAME_ONE_PLAYER;
    run("ANM_MenuDrovek", menu, 5, 40);
    EXPECT_EQ(level->levelFlags & LEVEL_FLAG_EXIT, 0u);

    intro->textIndex = 80;
    std::vector<std::string> pages;
    for (int visit = 0; visit < 6; visit++) {
        level->levelFlags &= ~LEVEL_FLAG_EXIT;
        level->nextLevelName[0] = '\0';
        level->gameType = GAME_ONE_PLAYER; // as a level starts
        for (int s = 0; s < 4; s++) // the exit's first steps
            run("ANM_MenuDrovek", menu, (uint16_t)s, 40);
        EXPECT_NE(level->levelFlags & LEVEL_FLAG_EXIT, 0u);
        pages.push_back(level->nextLevelName);
        EXPECT_EQ(level->gameType, visit % 2 == 0 ? 1u : 0u) << visit;
    }
    for (int visit = 0; visit < 6; visit++) {
        if (visit % 2 == 0) {
            EXPECT_EQ(pages[visit], "high");
        } else {
            ASSERT_EQ(pages[visit].size(), 8u);
            EXPECT_EQ(pages[visit].substr(0, 7), "level00");
            EXPECT_GE(pages[visit][7], '0');
            EXPECT_LE(pages[visit][7], '3');
        }
    }
    // From frame 16 on the loop waits.
    level->levelFlags &= ~LEVEL_FLAG_EXIT;
    run("ANM_MenuDrovek", menu, 16, 40);
    EXPECT_EQ(level->levelFlags & LEVEL_FLAG_EXIT, 0u);
}

// The high-score page stays 33 s in the attract loop and 241 s after a
// game, its clock restarting while the level fades in; a key leaves it at
// once. It never leaves while a name is entered, and it leaves once.
TEST_F(BreakerAnm, HighScorePageLeavesByTimeOrKey)
{
    glfw2FakeEnable(1);
    ScrollEntity *page = spawnScroll(90, nullptr);
    ASSERT_NE(page, nullptr);
    std::string file = dir.path() + "/high.score";
    struct Case {
        uint32_t gameType;
        double waited;
        int key;
        uint16_t pad2;
        bool naming;
        bool leaves;
    } cases[] = {
        {0, 32.9, 0, 0, false, false},    {0, 33.1, 0, 0, false, true},   {1, 240.9, 0, 0, false, false},
        {1, 241.1, 0, 0, false, true},    {2, 10.0, GLFW_KEY_ENTER, 0, false, true},
        {0, 1.0, GLFW_KEY_SPACE, 0, false, true}, {0, 1.0, '2', 0, false, true}, {1, 1.0, 0, JUMP, false, true},
        {1, 1.0, 'x', 0, false, false},   {1, 500.0, GLFW_KEY_ENTER, 0, true, false},
    };
    for (const Case &c : cases) {
        std::filesystem::remove(file);
        level->gameType = c.gameType;
        level->levelFlags &= ~LEVEL_FLAG_EXIT;
        level->highScoresSaved = 0;
        level->playerScore[0] = level->playerScore[1] = 55;
        level->nameEntryRow[0] = c.naming ? 3 : NO_NAME_ENTRY;
        level->levelFlags |= LEVEL_FLAG_FADE;
        page->pad2.pressed = 0;
        keys({});
        glfw2FakeSetTime(1000.0);
        run("ANM_HighDrovek", page);
        level->levelFlags &= ~LEVEL_FLAG_FADE;
        glfw2FakeSetTime(1000.0 + c.waited);
        keys({c.key});
        page->pad2.pressed = c.pad2;
        run("ANM_HighDrovek", page);
        EXPECT_EQ((level->levelFlags & LEVEL_FLAG_EXIT) != 0, c.leaves) << c.gameType << " " << c.waited;
        EXPECT_EQ(level->playerScore[0] == 0, c.leaves);
        // The table is saved by time, and by the game's exit after a game.
        EXPECT_EQ(std::filesystem::exists(file), c.leaves && (c.key == 0 || c.gameType != GAME_DEMO)) << c.key;
        if (!c.leaves)
            continue;
        // Once: while the exit runs the page does nothing more.
        level->highScoresSaved = 0;
        level->playerScore[0] = 55;
        run("ANM_HighDrovek", page);
        EXPECT_EQ(level->highScoresSaved, 0u);
        EXPECT_EQ(level->playerScore[0], 55u);
    }
}

// The Enter that ends the last name being typed leaves the page: the
// overlay, drawn after the step that saw Enter go down, ends the entry with
// it, and the next step leaves (the game's exit saves the table). An Enter
// that ends player 1's name while player 2's is to come, or a name ended by
// its sixth letter, leaves nothing.
TEST_F(BreakerAnm, TheEnterThatEndsTheLastNameLeavesThePage)
{
    glfw2FakeEnable(1);
    ScrollEntity *page = spawnScroll(90, nullptr);
    ASSERT_NE(page, nullptr);
    std::string file = dir.path() + "/high.score";
    struct Case {
        const char *what;
        int key;
        bool secondName;
        bool leaves;
    } cases[] = {
        {"Enter ends the name", GLFW_KEY_ENTER, false, true},
        {"keypad Enter ends the name", GLFW_KEY_KP_ENTER, false, true},
        {"Enter ends player 1's name, player 2's comes", GLFW_KEY_ENTER, true, false},
        {"the sixth letter ends the name", 'F', false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(file);
        level->gameType = c.secondName ? GAME_TWO_PLAYERS : GAME_ONE_PLAYER;
        level->levelFlags &= ~LEVEL_FLAG_EXIT;
        level->highScoresSaved = 0;
        level->playerScore[0] = level->playerScore[1] = 55;
        level->nameEntryRow[0] = 3;
        level->nameEntryRow[1] = c.secondName ? 4 : NO_NAME_ENTRY;
        level->levelFlags |= LEVEL_FLAG_FADE;
        keys({});
        glfw2FakeSetTime(1000.0);
        run("ANM_HighDrovek", page);
        level->levelFlags &= ~LEVEL_FLAG_FADE;
        glfw2FakeSetTime(1001.0);
        keys({c.key});
        run("ANM_HighDrovek", page);
        EXPECT_EQ(level->levelFlags & LEVEL_FLAG_EXIT, 0u) << "left while a name was typed";
        // The overlay ends the entry; the key is still down on the next
        // frame.
        level->nameEntryRow[0] = NO_NAME_ENTRY;
        endKeyboardFrame();
        setKeyDown(c.key);
        run("ANM_HighDrovek", page);
        EXPECT_EQ((level->levelFlags & LEVEL_FLAG_EXIT) != 0, c.leaves);
        EXPECT_EQ(std::filesystem::exists(file), c.leaves);
        // And not on a later step either.
        keys({});
        level->levelFlags &= ~LEVEL_FLAG_EXIT;
        level->nameEntryRow[1] = NO_NAME_ENTRY;
        run("ANM_HighDrovek", page);
        EXPECT_EQ(level->levelFlags & LEVEL_FLAG_EXIT, 0u);
    }
}

} // namespace
