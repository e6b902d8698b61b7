// The capsule effects: each capsule the bar catches scores and changes
// exactly what it names (the bar's size, glue, weapon and life, the
// balls' size, speed, fire and number, the bricks' kinds, the level's
// end), and the minds' timers end the lasting ones.
#include "controllers/reactions_fixture.h"

#include <functional>
#include <string>

#include "controllers/breaker_capsules.h"
#include "controllers/breaker_minds.h"

namespace {

using breakertest::BreakerReactions;

// Reads the nominal speed of a track: the turn rate, unpacked from its packed form, is the value
// the effect rows compare.
float nominal(const SpeedTrack &t)
{
    return unpackTrackValue(t.turnRate);
}

// Packs one scale value into all three axes, so a check of any single axis, such as scale[1] in
// the multi-ball row, sees the same number.
void setScale(Entity *e, float s)
{
    e->scale[0] = e->scale[1] = e->scale[2] = packFloatSM(s);
}

// The play of every row: a player's bar, two balls made during play and
// one a level instance placed, and bricks of each kind, some hit or dead.
class CapsuleWorld : public BreakerReactions {
public:
    // What the rows of the effect table look at.
    using BreakerReactions::bar;
    using BreakerReactions::count;
    using kindstest::GameLibs::level;

    // Brick i's record sits at instance 1100 + i, so the capsule rows can read which configuration
    // a brick will be rebuilt with.
    const InstanceRecord &brickRecord(int i) { return *getInstanceRecord(1100 + i); }

    // Set up fresh for each test: the capsule every row takes, the three balls and the five
    // bricks.
    BonusEntity *capsule = nullptr;
    ProjectileEntity *a = nullptr, *b = nullptr, *placed = nullptr;
    Entity *bricks[5] = {};

protected:
    // Gives every lasting effect a running timer and a non-default size, so each row can show
    // whether its capsule restarts a timer or leaves it running.
    void SetUp() override
    {
        BreakerReactions::SetUp();
        // A fatal failure in the base set-up leaves no level to build on.
        if (HasFatalFailure())
            return;
        capsule = createBonus(level, 0);
        ASSERT_NE(capsule, nullptr);
        capsule->spawn();
        // Every capsule taken adds these 50 points, which the parameterised test checks.
        capsule->points = 50;

        // Clears the bar's state so it is neither starting a life nor dead, the states in which a
        // capsule is refused.
        bar->stateBits = 0;
        setScale(bar, 1.5f);
        bar->sizeTimer = 500;
        bar->speedUpTimer = 900;
        bar->weaponTimer = 250;
        bar->glueTimer = 700;
        bar->barScaleStep = 16;

        // Ball a is normal sized and glued to the bar, with speeds of 12 and 9; the multi-ball row
        // tells its twin apart by this y position.
        a = newBall(bar->position.x, bar->position.y + 100);
        a->speedTracks[1].turnRate = packTrackValue(12.0f);
        a->speedTracks[0].turnRate = packTrackValue(9.0f);
        a->ballDirection[0] = 0.75f;
        a->ballDirection[1] = -1.0f;
        a->ballFlags |= BALL_GLUED;
        // Ball b is at size code 4 with every ball timer running, so the rows can tell a size or
        // timer that is kept from one that is reset.
        b = newBall(bar->position.x + 200, bar->position.y + 300);
        setBallSizeCode(b, 4);
        b->ballScale = 4.0f;
        setScale(b, 4.0f);
        b->ballScaleStep = 32;
        b->speedTracks[1].turnRate = packTrackValue(8.0f);
        b->speedTracks[0].turnRate = packTrackValue(12.0f);
        b->burnTimer = 500;
        b->ballSizeTimer = 700;
        b->ballWeaponTimer = 900;
        // The third ball comes from a placed level instance (1200, using the "ballbreaker"
        // configuration), so the effects are shown to reach balls of both origins.
        place(1200, KIND_PROJECTILE, "ballbreaker", bar->position.x, bar->position.y + 500, 300);
        placed = asProjectile(spawnInstance(1200, nullptr));
        ASSERT_NE(placed, nullptr);
        setBallSizeCode(placed, SIZE_CODE_NORMAL);
        placed->ballScale = 1.0f;
        setScale(placed, 1.0f);

        // Bricks 0 and 2 are live, one of each rebuildable kind; brick 1 is dead and brick 3 has
        // been hit, so they test the exceptions. Brick 4 is solid, a kind neither brick capsule
        // touches.
        bricks[0] = newBrick(0, "brickindes", 1000, 6000);
        bricks[1] = newBrick(1, "brickindes", 1200, 6000);
        bricks[1]->stateBits = STATE_DEAD;
        bricks[2] = newBrick(2, "bexplos", 1400, 6000);
        bricks[3] = newBrick(3, "bexplos", 1600, 6000);
        bricks[3]->stateBits = STATE_HIT;
        bricks[4] = newBrick(4, "bricksolid", 1800, 6000);
        // Drops the changes made above from the entity lists before any row counts entities.
        compactEntityLists();
    }

    // Runs the named effect as the capsule's body reaction against the taker and returns the
    // reaction's result; the tests expect 1 whether or not the capsule is taken.
    int take(const char *effect, Entity *taker)
    {
        return reaction(effect, CTRL_BODY, capsule, taker);
    }
};

// One case of the table: the effect's name, the extra set-up it needs before the capsule is taken,
// and the checks afterwards.
struct EffectRow {
    const char *effect;
    std::function<void(CapsuleWorld &)> arrange;
    std::function<void(CapsuleWorld &)> check;
};

void nothing(CapsuleWorld &) {}

// Names may repeat; the two COL_BigBar rows, for example, cover a bar of normal size and a bar
// already at the largest size.
const EffectRow ROWS[] = {
    {"COL_BigBar", nothing,
     [](CapsuleWorld &w) {
         // From the default size code 1 the bar grows to 2 and its size timer restarts, while its
         // scale of 1.5 and its scale step are left for the mind to animate.
         EXPECT_EQ(craftSizeCode(w.bar), 2);
         EXPECT_EQ(w.bar->sizeTimer, 0);
         EXPECT_EQ(w.bar->barScale, 1.5f);
         EXPECT_EQ(w.bar->barScaleStep, 0);
     }},
    {"COL_BigBar", [](CapsuleWorld &w) { setCraftSizeCode(w.bar, 4); },
     [](CapsuleWorld &w) {
         // At code 4 the bar grows no further, and its timer and step are left as they were.
         EXPECT_EQ(craftSizeCode(w.bar), 4);
         EXPECT_EQ(w.bar->sizeTimer, 500);
         EXPECT_EQ(w.bar->barScaleStep, 16);
     }},
    {"COL_SmallBar", nothing,
     [](CapsuleWorld &w) {
         EXPECT_EQ(craftSizeCode(w.bar), 0);
         EXPECT_EQ(w.bar->sizeTimer, 0);
         EXPECT_EQ(w.bar->barScale, 1.5f);
         EXPECT_EQ(w.bar->barScaleStep, 0);
     }},
    {"COL_SmallBar", [](CapsuleWorld &w) { setCraftSizeCode(w.bar, 0); },
     [](CapsuleWorld &w) {
         EXPECT_EQ(craftSizeCode(w.bar), 0);
         EXPECT_EQ(w.bar->sizeTimer, 500);
     }},
    {"COL_BigBall", nothing,
     [](CapsuleWorld &w) {
         // Code 1 grows to 2 with a fresh timer; b, already at 4, keeps its code and its timer of
         // 700.
         EXPECT_EQ(ballSizeCode(w.a), 2);
         EXPECT_EQ(w.a->ballSizeTimer, 0);
         EXPECT_EQ(w.a->ballScale, 1.0f);
         EXPECT_EQ(w.a->ballScaleStep, 0);
         EXPECT_EQ(ballSizeCode(w.b), 4);
         EXPECT_EQ(w.b->ballSizeTimer, 700);
         EXPECT_EQ(ballSizeCode(w.placed), 2);
     }},
    {"COL_SmallBall", nothing,
     [](CapsuleWorld &w) {
         EXPECT_EQ(ballSizeCode(w.a), 0);
         // b shrinks one code, from 4 to 3, and its size timer restarts.
         EXPECT_EQ(ballSizeCode(w.b), 3);
         EXPECT_EQ(w.b->ballSizeTimer, 0);
         EXPECT_EQ(w.b->ballScale, 4.0f);
         EXPECT_EQ(w.b->ballScaleStep, 0);
         EXPECT_EQ(ballSizeCode(w.placed), 0);
     }},
    {"COL_SlowBall", nothing,
     [](CapsuleWorld &w) {
         EXPECT_EQ(w.bar->speedUpTimer, 0);
         // a's speeds are halved (12 to 6, 9 to 4.5), b's two speeds of 8 and 12 both come out at
         // 5, and the placed ball's configured 30 becomes 15.
         EXPECT_EQ(nominal(w.a->speedTracks[1]), 6.0f);
         EXPECT_EQ(nominal(w.a->speedTracks[0]), 4.5f);
         EXPECT_EQ(nominal(w.b->speedTracks[1]), 5.0f);
         EXPECT_EQ(nominal(w.b->speedTracks[0]), 5.0f);
         EXPECT_EQ(nominal(w.placed->speedTracks[1]), 15.0f);
     }},
    {"COL_SpeedBall",
     [](CapsuleWorld &w) {
         w.a->speedTracks[1].turnRate = packTrackValue(39.0f);
         w.b->speedTracks[1].turnRate = packTrackValue(40.0f);
     },
     [](CapsuleWorld &w) {
         EXPECT_EQ(w.bar->speedUpTimer, 0);
         // a gains 2 on each track, 39 to 41 and 9 to 11, while b, which starts at 40, keeps 40
         // and 12.
         EXPECT_EQ(nominal(w.a->speedTracks[1]), 41.0f);
         EXPECT_EQ(nominal(w.a->speedTracks[0]), 11.0f);
         EXPECT_EQ(nominal(w.b->speedTracks[1]), 40.0f);
         EXPECT_EQ(nominal(w.b->speedTracks[0]), 12.0f);
     }},
    {"COL_BurnBall", nothing,
     [](CapsuleWorld &w) {
         for (ProjectileEntity *ball : {w.a, w.b, w.placed}) {
             EXPECT_NE(ball->stateBits & STATE_BURNING, 0u);
             EXPECT_EQ(ball->burnTimer, 0);
         }
     }},
    {"COL_Weapon1Ball", nothing,
     [](CapsuleWorld &w) {
         // Only the bar gets the weapon state; its timer keeps the 250 it had, so the weapon runs
         // only for what is left of it, and the glued ball is not armed.
         EXPECT_EQ(w.bar->stateBits, STATE_WEAPON);
         EXPECT_EQ(w.bar->weaponTimer, 250);
         EXPECT_EQ(w.a->stateBits & STATE_WEAPON, 0u);
     }},
    {"COL_WeaponBar", nothing,
     [](CapsuleWorld &w) {
         // This weapon restarts its timer from 0.
         EXPECT_EQ(w.bar->stateBits, STATE_WEAPON);
         EXPECT_EQ(w.bar->weaponTimer, 0);
     }},
    {"COL_GlueBar", nothing,
     [](CapsuleWorld &w) {
         EXPECT_NE(w.bar->craftFlags & CRAFT_GLUE, 0);
         EXPECT_EQ(w.bar->glueTimer, 0);
     }},
    {"COL_DeadBar", nothing, [](CapsuleWorld &w) { EXPECT_EQ(w.bar->stateBits, STATE_DEAD); }},
    {"COL_ExitBar", nothing,
     [](CapsuleWorld &w) {
         // Outside the demo game type the bar only ends its state; the level's exit flag and
         // banner are set only in GAME_DEMO, as the next row shows.
         EXPECT_EQ(w.bar->stateBits, STATE_END);
         EXPECT_EQ(w.level->levelFlags & LEVEL_FLAG_EXIT, 0u);
     }},
    {"COL_ExitBar", [](CapsuleWorld &w) { w.level->gameType = GAME_DEMO; },
     [](CapsuleWorld &w) {
         EXPECT_EQ(w.bar->stateBits, STATE_END);
         EXPECT_NE(w.level->levelFlags & LEVEL_FLAG_EXIT, 0u);
         EXPECT_EQ(w.level->banner.exitFadeLength, 40u);
         EXPECT_EQ(w.level->banner.exitHold, 40u);
     }},
    {"COL_BrickExp", nothing,
     [](CapsuleWorld &w) {
         // Live indestructible brick 0 is rebuilt as a dormant record of the "bexplos"
         // configuration, holding no entity, and its old entity is removed. Dead brick 1 and brick
         // 2, already explosive, keep their records and their entities.
         const InstanceRecord &rebuilt = w.brickRecord(0);
         EXPECT_STREQ(rebuilt.configName, "bexplos");
         EXPECT_EQ(rebuilt.configHandle, findConfig("bexplos", KIND_SETTING));
         EXPECT_EQ(rebuilt.entity, nullptr);
         EXPECT_NE(rebuilt.state & INSTANCE_DORMANT, 0);
         EXPECT_FALSE(isEntityActive(w.bricks[0]));
         EXPECT_STREQ(w.brickRecord(1).configName, "brickindes"); // dead
         EXPECT_TRUE(isEntityActive(w.bricks[1]));
         EXPECT_STREQ(w.brickRecord(2).configName, "bexplos");
         EXPECT_TRUE(isEntityActive(w.bricks[2]));
     }},
    {"COL_BrickInd", nothing,
     [](CapsuleWorld &w) {
         // The reverse rebuild: live explosive brick 2 becomes indestructible, hit brick 3 stays
         // "bexplos", and the solid brick is untouched.
         const InstanceRecord &rebuilt = w.brickRecord(2);
         EXPECT_STREQ(rebuilt.configName, "brickindes");
         EXPECT_EQ(rebuilt.configHandle, findConfig("brickindes", KIND_SETTING));
         EXPECT_EQ(rebuilt.entity, nullptr);
         EXPECT_FALSE(isEntityActive(w.bricks[2]));
         EXPECT_STREQ(w.brickRecord(3).configName, "bexplos"); // hit
         EXPECT_TRUE(isEntityActive(w.bricks[3]));
         EXPECT_TRUE(isEntityActive(w.bricks[0]));
         EXPECT_STREQ(w.brickRecord(4).configName, "bricksolid");
     }},
    {"COL_MultiBall", nothing,
     [](CapsuleWorld &w) {
         // a, b and the placed ball, plus one twin of a and one of b: 3 + 2 = 5. The placed ball
         // gets no twin.
         EXPECT_EQ(w.count(KIND_PROJECTILE), 5);
         compactEntityLists();
         uint32_t n = 0;
         Entity **balls = activeEntitiesOfKind(KIND_PROJECTILE, &n);
         int twins = 0;
         for (uint32_t i = 0; i < n; i++) {
             ProjectileEntity *ball = asProjectile(balls[i]);
             if (ball == w.a || ball == w.b || ball == w.placed)
                 continue;
             // A twin shares its source's position, so its y picks out a or b.
             ProjectileEntity *source = ball->position.y == w.a->position.y ? w.a : w.b;
             SCOPED_TRACE(source == w.a ? "a" : "b");
             // Weighting a by 1 and b by 10 makes 11 mean exactly one twin of each.
             twins += source == w.a ? 1 : 10;
             EXPECT_EQ(ball->position.x, source->position.x);
             // The twin leaves mirrored in x, so the two balls split apart.
             EXPECT_EQ(ball->ballDirection[0], -source->ballDirection[0]);
             EXPECT_EQ(ball->ballDirection[1], source->ballDirection[1]);
             EXPECT_EQ(ballSizeCode(ball), ballSizeCode(source));
             EXPECT_EQ(ball->ballScale, source->ballScale);
             EXPECT_EQ(unpackFloatSM(ball->scale[1]), source->ballScale);
             EXPECT_EQ(ball->ballScaleStep, 0);
             EXPECT_EQ(ball->burnTimer, source->burnTimer);
             EXPECT_EQ(ball->ballSizeTimer, source->ballSizeTimer);
             EXPECT_EQ(ball->ballWeaponTimer, source->ballWeaponTimer);
             EXPECT_EQ(ball->ballFlags & BALL_GLUED, 0);
             EXPECT_EQ(ball->parent, w.bar);
             EXPECT_EQ(ball->input1, source->input1);
             EXPECT_EQ(ball->flags & ENTITY_FLAG_PLAYER, 0u);
             EXPECT_EQ(ball->stateBits, 0u);
             // A new ball's speeds: the configuration's 20 (x 1.5) and 30.
             EXPECT_EQ(nominal(ball->speedTracks[0]), 30.0f);
             EXPECT_EQ(nominal(ball->speedTracks[1]), 30.0f);
         }
         EXPECT_EQ(twins, 11);
         // The twin is not glued, but its source stays glued.
         EXPECT_NE(w.a->ballFlags & BALL_GLUED, 0); // the source is left as it was
     }},
};

// Runs the body of the table test once for each index into ROWS.
class CapsuleEffects : public CapsuleWorld, public ::testing::WithParamInterface<int> {};

// The capsule scores for the player playing and is taken; then its effect.
TEST_P(CapsuleEffects, ChangeWhatTheyName)
{
    const EffectRow &row = ROWS[GetParam()];
    SCOPED_TRACE(row.effect);
    row.arrange(*this);
    // Player 1 is playing, so the score check also shows the points do not go to player 0.
    level->currentPlayer = 1;
    EXPECT_EQ(take(row.effect, bar), 1);
    EXPECT_EQ(level->playerScore[1], 50u);
    EXPECT_EQ(level->playerScore[0], 0u);
    // The capsule is marked hit when it is taken, which is also the state the refusal test checks
    // stays at 0.
    EXPECT_EQ(capsule->stateBits, STATE_HIT);
    row.check(*this);
}

// The test name drops the four-character "COL_" prefix and adds the row index, so repeated effects
// still get unique names.
INSTANTIATE_TEST_SUITE_P(Rows, CapsuleEffects, ::testing::Range(0, (int)(sizeof ROWS / sizeof ROWS[0])),
                         [](const ::testing::TestParamInfo<int> &info) {
                             // "COL_BigBar" -> "BigBar_0"
                             return std::string(ROWS[info.param].effect + 4) + "_" + std::to_string(info.param);
                         });

// The bar catches a capsule through the collision step's body reaction:
// the capsule's animation names the effect.
TEST_F(CapsuleWorld, CaughtThroughTheCapsulesAnimation)
{
    // Builds and writes a bonus configuration file whose only animation names COL_GlueBar as its
    // body reaction.
    BonusConfig record{};
    findKindModule(KIND_BONUS)->setDefaultControllers(&record);
    fillKindRecordDefaults(BONUS_FORMAT, &record.common);
    record.common.tail.points = 70;
    writers::AnimRecordDesc anim;
    anim.animFlags = SHAPE_BOX << 2;
    // The effect is looked up by its name among the body controllers, the same way the capsule's
    // animation gives it.
    anim.bodyId = getControllerIdByName("COL_GlueBar", CTRL_BODY);
    writers::ObjectRecordDesc object;
    object.sceneName = "none";
    object.anims = {anim};
    writers::Bytes chunk;
    writers::writeObjectChunk(chunk, {object});
    ASSERT_TRUE(writeBytes(kindFile("bonus", "glue.bonus"), writeKindConfigFile(BONUS_FORMAT, &record, chunk, {})));
    BonusEntity *glue = createBonus(level, acquireConfig("glue", KIND_BONUS));
    ASSERT_NE(glue, nullptr);
    glue->spawn();
    // Calls the capsule's body handler directly, not the table reaction, and the handler runs the
    // effect the animation named.
    glue->onBody(bar);
    EXPECT_NE(bar->craftFlags & CRAFT_GLUE, 0);
    EXPECT_EQ(bar->glueTimer, 0);
    EXPECT_EQ(glue->stateBits, STATE_HIT);
    // The score is the record's 70, not the 50 SetUp gave the other capsule.
    EXPECT_EQ(level->playerScore[0], 70u);
}

// A capsule is not taken by an entity that no player controls nor by the
// bar in its life-start state: nothing is scored or changed.
TEST_F(CapsuleWorld, TakenOnlyByAPlayerOutsideItsLifeStart)
{
    const char *effects[] = {"COL_BigBar",   "COL_SmallBar", "COL_BigBall",     "COL_SmallBall", "COL_SlowBall",
                             "COL_SpeedBall", "COL_BurnBall", "COL_Weapon1Ball", "COL_WeaponBar", "COL_GlueBar",
                             "COL_DeadBar",  "COL_ExitBar",  "COL_BrickExp",    "COL_BrickInd",  "COL_MultiBall"};
    // A craft with no player flag stands in as the enemy that takes no capsule.
    CraftEntity *enemy = asCraft(createEntity(KIND_CRAFT, level, 0));
    enemy->spawn();
    enemy->stateBits = 0;
    bar->stateBits = STATE_START;
    int projectiles = count(KIND_PROJECTILE);
    for (const char *effect : effects) {
        SCOPED_TRACE(effect);
        // Each effect is tried first by the enemy and then by the starting bar; neither takes it,
        // so the capsule's state stays 0 and can be tried again.
        EXPECT_EQ(take(effect, enemy), 1);
        EXPECT_EQ(take(effect, bar), 1);
        EXPECT_EQ(capsule->stateBits, 0u);
    }
    EXPECT_EQ(level->playerScore[0], 0u);
    EXPECT_EQ(bar->stateBits, STATE_START);
    EXPECT_EQ(enemy->stateBits, 0u);
    // Both size codes are still the default of 1, so no effect got through.
    EXPECT_EQ(craftSizeCode(bar), 1);
    EXPECT_EQ(ballSizeCode(a), 1);
    EXPECT_EQ(count(KIND_PROJECTILE), projectiles);
    EXPECT_STREQ(brickRecord(0).configName, "brickindes");
}

// Rebuilt bricks and new balls need their configurations: without them
// the capsule is taken and nothing else happens.
TEST_F(CapsuleWorld, MissingConfigurationsRebuildAndMakeNothing)
{
    // A shot of another configuration is the only ball left.
    writeConfig<ProjectileConfig>(PROJECTILE_FORMAT, "shot", [](ProjectileConfig &) {});
    // The shot has its own configuration, so it keeps a projectile alive after the "ballbreaker"
    // balls are gone.
    ProjectileEntity *shot = createProjectile(bar, acquireConfig("shot", KIND_PROJECTILE));
    ASSERT_NE(shot, nullptr);
    shot->spawn();
    killEntity(a);
    killEntity(b);
    clearInstance(1200);
    // With its balls and placed instance gone, the ball configuration is released; clearing the
    // two "bexplos" bricks does the same for "bexplos", as the assertions confirm.
    releaseConfig(ballConfig, KIND_PROJECTILE);
    clearInstance(1102);
    clearInstance(1103);
    compactEntityLists();
    ASSERT_LT(findConfig("bexplos", KIND_SETTING), 0);
    ASSERT_LT(findConfig("ballbreaker", KIND_PROJECTILE), 0);
    int projectiles = count(KIND_PROJECTILE);
    EXPECT_EQ(take("COL_BrickExp", bar), 1);
    EXPECT_STREQ(brickRecord(0).configName, "brickindes");
    EXPECT_TRUE(isEntityActive(bricks[0]));
    // Resets the capsule so it can be taken a second time; the two takes give the score of 100 = 2
    // x 50.
    capsule->stateBits = 0;
    EXPECT_EQ(take("COL_MultiBall", bar), 1);
    EXPECT_EQ(count(KIND_PROJECTILE), projectiles);
    EXPECT_EQ(level->playerScore[0], 100u);
}

// Exploding bricks and back: the "brickindes" bricks of the start come
// back but for those hit or dead meanwhile.
TEST_F(CapsuleWorld, ExplodingAndBackGivesTheStartsBricks)
{
    take("COL_BrickExp", bar);
    compactEntityLists();
    // Spawning record 0 again brings brick 0 back, now as an explosive brick, so the return can
    // act on it.
    ASSERT_NE(spawnInstance(1100, nullptr), nullptr);
    compactEntityLists();
    // Brick 2 is hit between the two capsules, so it keeps "bexplos".
    bricks[2]->stateBits = STATE_HIT;
    capsule->stateBits = 0;
    take("COL_BrickInd", bar);
    EXPECT_STREQ(brickRecord(0).configName, "brickindes");
    EXPECT_STREQ(brickRecord(1).configName, "brickindes");
    EXPECT_STREQ(brickRecord(2).configName, "bexplos"); // hit meanwhile
    EXPECT_STREQ(brickRecord(3).configName, "bexplos");
}

// The minds count down what the capsules started: the weapon after 300
// steps (a weapon taken without its timer only for what is left of it),
// the glue after 3000, the bar's size after 3000, the balls' fire after
// 1000 and their size after 2000.
TEST_F(CapsuleWorld, TheMindsTimersEndTheEffects)
{
    // Each case pairs an effect with the number of mind steps it lasts and a test of whether it is
    // still active.
    struct Case {
        const char *effect;
        int steps;
        std::function<bool(CapsuleWorld &)> active;
    } cases[] = {
        {"COL_Weapon1Ball", 50, [](CapsuleWorld &w) { return (w.bar->stateBits & STATE_WEAPON) != 0; }},
        {"COL_WeaponBar", 300, [](CapsuleWorld &w) { return (w.bar->stateBits & STATE_WEAPON) != 0; }},
        {"COL_GlueBar", 3000, [](CapsuleWorld &w) { return (w.bar->craftFlags & CRAFT_GLUE) != 0; }},
        {"COL_BigBar", 3000, [](CapsuleWorld &w) { return craftSizeCode(w.bar) != 1; }},
        {"COL_BurnBall", 1000, [](CapsuleWorld &w) { return (w.a->stateBits & STATE_BURNING) != 0; }},
        {"COL_SmallBall", 2000, [](CapsuleWorld &w) { return ballSizeCode(w.a) != 1; }},
    };
    // The bar's first node slot is what BAR_BREAKER is passed on each step.
    NodeSlot *barNode = getNodeSlot(bar->nodeChain, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.effect);
        // Clears the capsule and the bar so each case's capsule is taken, even after an earlier
        // case.
        capsule->stateBits = 0;
        bar->stateBits = 0;
        take(c.effect, bar);
        ASSERT_TRUE(c.active(*this));
        // The effect must still hold before step `steps` and be over once step `steps + 1` has
        // run; the bar must stay alive throughout.
        for (int step = 1; step <= c.steps + 1; step++) {
            BAR_BREAKER(bar, barNode, nullptr);
            BALL_BREAKER(a, getNodeSlot(a->nodeChain, 0), nullptr);
            ASSERT_FALSE(bar->stateBits & STATE_DEAD) << step;
            if (step < c.steps) {
                ASSERT_TRUE(c.active(*this)) << step;
            }
        }
        EXPECT_FALSE(c.active(*this));
    }
}

} // namespace
