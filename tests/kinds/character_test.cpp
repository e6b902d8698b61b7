// The character kind: a hero's lives, weapon and blink, the counters it
// feeds, where its three parts look, a pirate's open directions, and the
// grenades a throw takes.
#include "kinds/figure_fixture.h"

#include <cmath>

#include "kinds/character.h"
#include "kinds/effects.h"
#include "kinds/projectile.h"
#include "kinds/state_bits.h"
#include "level/level_flow.h"

namespace {

using namespace kindstest;

// Instance numbers for the test's entities; HERO serves as both hero and pirate, since the
// difference is only whether player 1 holds it.
constexpr int HERO = 10;
constexpr int LOOKED_AT = 20;

// The fixture writes one default character record and defines HERO at z 5000, held by player 1.
// Each spawn of HERO therefore reads that record, and each test chooses hero or pirate through
// level->playerInstance before spawning.
class CharacterTest : public FigureLibs {
protected:
    // The record's low kind-flag bits give the starting lives (3, read back as playerLives[0] on a
    // first spawn). Its grenades and ammo, 2 and 10, come back as the spawned entity's counters,
    // and lifetime 5 as its lifeCounter.
    void prepareData() override
    {
        // Figure scenes are written before the record so that its object chunk, built from
        // figureSlots(3), has scenes to name.
        writeFigureScenes();
        CharacterConfig record{};
        fillKindRecordDefaults(CHARACTER_FORMAT, &record.common);
        KindTail &tail = record.common.tail;
        tail.kindFlags |= 3; // three starting lives
        // No controller ids, so the record asks for no collision controllers on spawn.
        noControllers(tail);
        tail.lifetime = 5;
        tail.timer = 400;
        record.grenades = 2;
        record.ammo = 10;
        writeDefaultConfig(CHARACTER_FORMAT, &record, objectChunk(figureSlots(3)));
    }

    void SetUp() override
    {
        // The base SetUp runs first so that level exists before HERO is defined and bound.
        FigureLibs::SetUp();
        define(HERO, KIND_CHARACTER, 0, 0, 5000);
        // Player 1 holding HERO is what makes a spawn of it player-controlled, and player 2 holds
        // nothing. Tests that spawnPirate and then need the hero again set this back themselves.
        level->playerInstance[0] = HERO;
        level->playerInstance[1] = -1;
    }

    CharacterEntity *spawnHero()
    {
        // Spawns the HERO instance as a character, which is a hero while player 1 still holds it.
        return asCharacter(spawn(HERO));
    }

    // The same instance spawned as a pirate (no player holds it).
    CharacterEntity *spawnPirate()
    {
        // Clearing player 1's instance leaves HERO unheld. The change persists for the rest of the
        // test.
        level->playerInstance[0] = -1;
        return asCharacter(spawn(HERO));
    }
};

// With no lives left at spawn, the hero receives the record's 3 lives. It starts on STATE_WEAPON
// alone, protected, visible and blinking for the full CHARACTER_BLINK_FRAMES, and copies 2
// grenades, 10 rounds and lifetime 5 from the record.
TEST_F(CharacterTest, HeroStartsItsFirstLifeWithWeaponOneAndKeepsItsWeaponLater)
{
    level->playerLives[0] = 0;
    CharacterEntity *hero = spawnHero();
    ASSERT_NE(hero, nullptr);
    EXPECT_TRUE(isPlayerControlled(hero));
    EXPECT_EQ(level->playerLives[0], 3);
    EXPECT_EQ(hero->stateBits, STATE_WEAPON);
    EXPECT_NE(hero->status & ENTITY_STATUS_PROTECTED, 0u);
    EXPECT_EQ(hero->blinkCount, CHARACTER_BLINK_FRAMES);
    EXPECT_NE(hero->characterFlags & FIGURE_VISIBLE, 0);
    EXPECT_EQ(hero->grenades, 2);
    EXPECT_EQ(hero->ammo, 10);
    EXPECT_EQ(hero->lifeCounter, 5);

    // Its third weapon survives a lost life.
    hero->stateBits = stateBit(21) | STATE_HIT;
    // The kill costs one life, so 3 becomes 2. The respawn keeps weapon bit 21 but does not carry
    // STATE_HIT over.
    killEntity(hero);
    EXPECT_EQ(level->playerLives[0], 2);
    hero = spawnHero();
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->stateBits, stateBit(21));
}

TEST_F(CharacterTest, RemovalTakesALifeAndTheLastOneEndsTheGame)
{
    // Each case gives player 1 and player 2 lives before the kill, whether the level is in edit
    // mode or releasing, the lives expected after, and whether the level exit flag must be raised.
    // gameType defaults to one player; only the last case makes it 2.
    struct Case {
        const char *name;
        uint8_t lives[2];
        bool editMode, releasing;
        uint8_t after[2];
        bool levelSwitch;
        uint32_t gameType = GAME_ONE_PLAYER;
    } cases[] = {
        {"last life", {1, 0}, false, false, {0, 0}, true},
        {"lives left", {2, 0}, false, false, {1, 0}, false},
        {"edit mode", {2, 0}, true, false, {2, 0}, false},
        {"edit mode, none left", {0, 0}, true, false, {0, 0}, true},
        {"level releasing its entities", {1, 0}, false, true, {1, 0}, false},
        // A game's start gives player 2 lives too; alone they end nothing
        // but a game of two.
        {"last life of one player", {1, 3}, false, false, {0, 3}, true},
        {"last life, player 2 still playing", {1, 3}, false, false, {0, 3}, false, 2},
    };
    // Each case spawns a fresh hero from the same instance. The level flags it changes are put
    // back at the end of the case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        level->gameType = c.gameType;
        level->playerLives[0] = 3; // the spawn does not hand out lives
        CharacterEntity *hero = spawnHero();
        ASSERT_NE(hero, nullptr);
        // Lives are set only after the spawn, so the kill sees exactly the case's counts.
        level->playerLives[0] = c.lives[0];
        level->playerLives[1] = c.lives[1];
        // An earlier case may have raised the exit and set the banner timings. They are cleared so
        // that each case's exit check only sees its own kill.
        level->levelFlags &= ~(LEVEL_FLAG_EXIT | LEVEL_FLAG_RELEASING);
        level->banner.exitFadeLength = level->banner.exitHold = 0;
        if (c.releasing)
            level->levelFlags |= LEVEL_FLAG_RELEASING;
        // Edit mode is value 2 in the parent-mode bits, and it is set on the level and on the hero
        // alike.
        level->flags = (level->flags & ~ENTITY_FLAG_PARENT_MODE) | (c.editMode ? 2u : 0u);
        hero->flags = (hero->flags & ~ENTITY_FLAG_PARENT_MODE) | (c.editMode ? 2u : 0u);
        hero->behaviour |= 0x04; // dead mark
        killEntity(hero);
        EXPECT_EQ(level->playerLives[0], c.after[0]);
        EXPECT_EQ(level->playerLives[1], c.after[1]);
        // A kill that ends the game raises the level exit with an 80-step fade and a 280-step
        // hold.
        EXPECT_EQ((level->levelFlags & LEVEL_FLAG_EXIT) != 0, c.levelSwitch);
        if (c.levelSwitch) {
            EXPECT_EQ(level->banner.exitFadeLength, 80u);
            EXPECT_EQ(level->banner.exitHold, 280u);
        }
        // When the game goes on and the level is not releasing its entities, the kill clears the
        // dead mark again.
        if (!c.levelSwitch && !c.releasing) {
            EXPECT_EQ(hero->behaviour & 0x04, 0);
        }
        // Edit mode and releasing are cleared so the next case's spawn starts in play mode.
        level->flags &= ~ENTITY_FLAG_PARENT_MODE;
        level->levelFlags &= ~LEVEL_FLAG_RELEASING;
    }
}

// Only a hero's think holds ammo and grenades to their maxima and shows them in player 1's
// counters, here 999 and 99. A pirate keeps 1500 and 120 untouched, starts on STATE_WEAPON and is
// not protected.
TEST_F(CharacterTest, HeroCountersAreClampedAndShownPiratesAreNot)
{
    level->playerLives[0] = 3;
    CharacterEntity *hero = spawnHero();
    ASSERT_NE(hero, nullptr);
    hero->ammo = 1500;
    hero->grenades = 120;
    hero->think();
    EXPECT_EQ(hero->ammo, CHARACTER_MAX_AMMO);
    EXPECT_EQ(hero->grenades, CHARACTER_MAX_GRENADES);
    EXPECT_EQ(level->playerCounterA[0], 999);
    EXPECT_EQ(level->playerCounterB[0], 99);
    // The hero is removed before the same instance is spawned again as a pirate.
    killEntity(hero);

    CharacterEntity *pirate = spawnPirate();
    ASSERT_NE(pirate, nullptr);
    EXPECT_FALSE(isPlayerControlled(pirate));
    EXPECT_EQ(pirate->stateBits, STATE_WEAPON);
    EXPECT_EQ(pirate->status & ENTITY_STATUS_PROTECTED, 0u);
    pirate->ammo = 1500;
    pirate->grenades = 120;
    pirate->think();
    EXPECT_EQ(pirate->ammo, 1500);
    EXPECT_EQ(pirate->grenades, 120);
}

// In play mode the weapon choice shows as slot flag 0x2 on object slots 3 to 5. With bits 19 and
// 20 both set, only slot 4 carries it.
TEST_F(CharacterTest, TheWeaponBitChoosesTheDrawnWeapon)
{
    level->playerLives[0] = 3;
    CharacterEntity *hero = spawnHero();
    ASSERT_NE(hero, nullptr);
    hero->stateBits = stateBit(19) | stateBit(20);
    hero->think();
    for (int k = 3; k <= 5; k++)
        EXPECT_EQ((getObjectSlot(hero->objectChain, k)->slotFlags & 0x2) != 0, k == 4) << k;
    // In the edit mode the other weapons' objects are hidden instead.
    level->flags |= 2;
    // In edit mode with bit 21, the ZN objects of nodes 3 and 4 are hidden and that of node 5 is
    // left shown.
    hero->stateBits = stateBit(21);
    hero->think();
    for (int k = 3; k <= 5; k++) {
        ZnObject *o = znGetObject(getNodeSlot(hero->nodeChain, k)->object);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ((o->stateFlags & ZN_OBJECT_HIDDEN) != 0, k != 5) << k;
    }
    // Leaves edit mode so later tests start in play mode.
    level->flags &= ~2u;
}

// The display is stepped through every blink frame at 1/60 s per frame. During the blink the hero
// stays in view and protected while its visible bit toggles 15 to 18 times. Afterwards it is
// visible and unprotected, with blinkCount at 0.
TEST_F(CharacterTest, HeroBlinksAfterItsSpawnThenStaysVisible)
{
    level->playerLives[0] = 3;
    CharacterEntity *hero = spawnHero();
    ASSERT_NE(hero, nullptr);
    // The view looks along z so the hero at z 5000 is never flagged out of view, and only the
    // blink changes its visibility.
    lookAlongZ();
    // From here on, the clock the display reads is the one set by glfw2FakeSetTime each frame.
    glfw2FakeEnable(1);
    double now = 10.0;
    int toggles = 0;
    uint8_t phase = hero->characterFlags & FIGURE_VISIBLE;
    double lastToggle = 0.0;
    for (int frame = 0; frame < CHARACTER_BLINK_FRAMES; frame++) {
        now += 1.0 / 60.0;
        glfw2FakeSetTime(now);
        hero->display();
        EXPECT_EQ(hero->flags & ENTITY_FLAG_OUT_OF_VIEW, 0u);
        EXPECT_NE(hero->status & ENTITY_STATUS_PROTECTED, 0u);
        uint8_t p = hero->characterFlags & FIGURE_VISIBLE;
        if (p != phase) {
            // Phases change only when more than 0.1 s went by.
            if (toggles > 0) {
                EXPECT_GT(now - lastToggle, CHARACTER_BLINK_PERIOD);
            }
            lastToggle = now;
            toggles++;
            phase = p;
        }
    }
    EXPECT_GE(toggles, 15);
    EXPECT_LE(toggles, 18);
    EXPECT_EQ(hero->blinkCount, 0);
    hero->display();
    EXPECT_NE(hero->characterFlags & FIGURE_VISIBLE, 0);
    EXPECT_EQ(hero->status & ENTITY_STATUS_PROTECTED, 0u);
}

TEST_F(CharacterTest, PartsLookAtTheTargetOrReturnToTheBody)
{
    // Player 1's entity is an explosion straight ahead of the pirate (its
    // -y axis): inside the pirate's look-out, and the pirate turns to it.
    define(LOOKED_AT, KIND_EXPLOSION, 300, -1000, 5000);
    // The pirate is spawned before LOOKED_AT is given to player 1, so the pirate itself is not
    // held by any player.
    CharacterEntity *pirate = spawnPirate();
    ASSERT_NE(pirate, nullptr);
    Entity *target = spawn(LOOKED_AT);
    ASSERT_NE(target, nullptr);
    level->playerInstance[0] = LOOKED_AT;
    Quat turned;
    // The pirate's body is turned by 300 about z. Its local orientation matches, so the bust
    // starts with no turn of its own.
    quatFromEuler(turned, 0, 0, 300);
    quatPack(pirate->orientation, turned);
    pirate->localOrientation = pirate->orientation;
    // The look runs when the timer equals its reload; the second part sets it one below to stop
    // the look.
    ASSERT_EQ(pirate->timer, pirate->timerReload);
    pirate->postThink();
    // A look sets the local-turn flag and the value 1 in flag bits 14 to 16.
    EXPECT_NE(pirate->flags & ENTITY_FLAG_TURN_LOCAL, 0u);
    EXPECT_EQ((pirate->flags >> 14) & 7, 1u);
    // Legs take the body, the bust its local turn relative to the body.
    EXPECT_QUAT_NEAR(objectRotation(pirate, 0), unpacked(pirate->orientation), 1e-3f);
    // The expected bust rotation is the local orientation times the inverse of the normalized
    // body.
    Quat body = unpacked(pirate->orientation), inverse, bust;
    quatNormalize(body);
    quatInverse(inverse, body);
    quatMul(bust, unpacked(pirate->localOrientation), inverse);
    EXPECT_QUAT_NEAR(objectRotation(pirate, 1), bust, 1e-3f);
    // The local goal faces the target: its +y axis points away from it.
    Vec3 axis{0, 1, 0};
    quatRotateVec3(axis, unpacked(pirate->localTargetOrientation));
    // A negative dot product with the target's direction (300, -1000) means the +y axis points
    // away from it.
    EXPECT_LT(axis.x * 300 + axis.y * -1000, 0.0f);
    // The head's goal looks from the head node toward the target.
    Vec3 headAxis{0, 1, 0};
    Quat goal{pirate->head.goal[0], pirate->head.goal[1], pirate->head.goal[2], pirate->head.goal[3]};
    quatRotateVec3(headAxis, goal);
    EXPECT_LT(headAxis.x * 300 + headAxis.y * -1000, 0.0f);

    // With the timer running the pirate looks at nothing: the bust turns
    // back to the body and the head's goal is the local orientation.
    pirate->timer = (uint16_t)(pirate->timerReload - 1);
    // The flag is cleared first so that its being set again by this postThink can be seen.
    pirate->flags &= ~ENTITY_FLAG_TURN_LOCAL;
    pirate->postThink();
    EXPECT_EQ(std::memcmp(&pirate->localTargetOrientation, &pirate->orientation, sizeof(PackedQuat)), 0);
    EXPECT_NE(pirate->flags & ENTITY_FLAG_TURN_LOCAL, 0u);
    EXPECT_QUAT_NEAR((Quat{pirate->head.goal[0], pirate->head.goal[1], pirate->head.goal[2], pirate->head.goal[3]}),
                     unpacked(pirate->localOrientation), 1e-6f);

    // Behind it (inside the cone of 853) the target is not looked at.
    pirate->timer = pirate->timerReload;
    // The target moves to y +1000, behind a pirate that now faces along its default axes.
    target->position = Vec4{0, 1000, 5000, 1};
    pirate->orientation = pirate->localOrientation = PackedQuat{0, 0, 0, 0x3F80};
    // The goal is set apart from the orientation first, so that resetting it to the orientation
    // can be seen.
    pirate->localTargetOrientation = PackedQuat{0x3F00, 0, 0, 0x3F00};
    pirate->postThink();
    EXPECT_EQ(std::memcmp(&pirate->localTargetOrientation, &pirate->orientation, sizeof(PackedQuat)), 0);
}

TEST_F(CharacterTest, HeroMovingOrWithoutASightBoxLooksAtNothing)
{
    // The instance at (0, -500, 5000) is straight ahead of the hero. Whether the pad reports
    // movement (0x1) or nothing, postThink puts the local goal back on the body orientation
    // instead of turning toward it.
    level->playerLives[0] = 3;
    CharacterEntity *hero = spawnHero();
    ASSERT_NE(hero, nullptr);
    define(LOOKED_AT, KIND_EXPLOSION, 0, -500, 5000);
    ASSERT_NE(spawn(LOOKED_AT), nullptr);
    for (uint16_t pad : {(uint16_t)0x1, (uint16_t)0}) {
        hero->pad1.current = pad;
        hero->localTargetOrientation = PackedQuat{0x3F00, 0, 0, 0x3F00};
        hero->postThink();
        EXPECT_EQ(std::memcmp(&hero->localTargetOrientation, &hero->orientation, sizeof(PackedQuat)), 0) << pad;
    }
}

TEST_F(CharacterTest, LonePirateOpensBothDirections)
{
    // A pirate with mindFlags 1 opens both low direction bits of andMask2 in its think and
    // restarts its mind at step 0.
    CharacterEntity *pirate = spawnPirate();
    ASSERT_NE(pirate, nullptr);
    pirate->pad1.andMask2 = 0;
    pirate->mindFlags = 1;
    pirate->think();
    EXPECT_EQ(pirate->pad1.andMask2 & 0x3, 0x3);
    EXPECT_EQ(pirate->mindStep, 0);
}

TEST_F(CharacterTest, APiratesAttackNeverHitsAnotherPirate)
{
    CharacterEntity *pirate = spawnPirate();
    ASSERT_NE(pirate, nullptr);
    // An attack segment through the other's body box.
    pirate->attackVolume = CollisionVolume{};
    pirate->attackVolume.position = Vec4{-50, 0, 0, 1};
    pirate->attackVolume.endPoint = Vec4{0, 0, 0, 1};
    pirate->attackVolume.shape = SHAPE_POINT;
    // The other is a plain local object, not one created by createEntity. Only the kind, flags and
    // body volume that testAttack reads are set.
    CharacterEntity other{};
    other.kind = KIND_CHARACTER;
    other.flags = 0;
    other.bodyVolume = CollisionVolume{};
    other.bodyVolume.shape = SHAPE_BOX;
    for (int i = 0; i < 3; i++) {
        other.bodyVolume.boxMin[i] = (int16_t)packFloatSM(-10.0f);
        other.bodyVolume.boxMax[i] = (int16_t)packFloatSM(10.0f);
    }
    other.bodyVolume.position = other.bodyVolume.endPoint = Vec4{0, 0, 0, 1};
    // A non-player character is another pirate and is never hit. A player-flagged character or an
    // entity of another kind is hit.
    EXPECT_EQ(pirate->testAttack(&other), 0);
    other.flags = ENTITY_FLAG_PLAYER;
    EXPECT_EQ(pirate->testAttack(&other), 1);
    other.kind = KIND_SETTING;
    other.flags = 0;
    EXPECT_EQ(pirate->testAttack(&other), 1);
}

TEST_F(CharacterTest, EachGrenadeThrownTakesOneUntilNoneIsLeft)
{
    level->playerLives[0] = 3;
    // The hero starts with the record's 2 grenades. Each grenade spawned as its child takes one,
    // and a third throw with none left leaves 0.
    CharacterEntity *hero = spawnHero();
    ASSERT_NE(hero, nullptr);
    // Every mask bit is set so that the clearing of 0x40 at zero grenades can be seen.
    hero->pad1.andMask3 = 0xFFFF;
    const uint8_t left[] = {1, 0, 0};
    for (uint8_t expected : left) {
        Entity *grenade = createEntity(KIND_GRENADE, hero, 0);
        ASSERT_NE(grenade, nullptr);
        grenade->spawn();
        EXPECT_EQ(hero->grenades, expected);
        // Bit 0x40 of andMask3 stays open while grenades remain and closes at 0.
        EXPECT_EQ((hero->pad1.andMask3 & 0x40) != 0, expected > 0);
        killEntity(grenade);
        compactEntityLists();
    }
}

// A pirate's shots count its rounds down; the last one leaves it with the
// first weapon alone, and so does every shot after it. A hero already on
// the first weapon fires without counting, and its shot keeps no sub-steps.
TEST_F(CharacterTest, EachShotTakesARoundAndTheLastLeavesTheFirstWeapon)
{
    constexpr uint32_t SHOT_SUB_STEPS = 0x1Fu << 10; // status bits 10-14
    // The pirate has 2 rounds and fires with state bits 5 and 26. The counts go 2, 1, 0, 0; on the
    // shot that leaves 0 and after it, the pirate falls back to STATE_WEAPON. Every pirate shot
    // carries sub-step bits.
    CharacterEntity *pirate = spawnPirate();
    ASSERT_NE(pirate, nullptr);
    pirate->ammo = 2;
    const uint16_t left[] = {1, 0, 0};
    for (uint16_t expected : left) {
        pirate->stateBits = stateBit(5) | stateBit(26);
        Entity *shot = createEntity(KIND_PROJECTILE, pirate, 0);
        ASSERT_NE(shot, nullptr);
        shot->spawn();
        EXPECT_EQ(pirate->ammo, expected);
        EXPECT_EQ(pirate->stateBits, expected == 0 ? STATE_WEAPON : stateBit(5) | stateBit(26));
        EXPECT_NE(shot->status & SHOT_SUB_STEPS, 0u);
        killEntity(shot);
        compactEntityLists();
    }
    killEntity(pirate);

    // Player 1 holds HERO again so the next spawn is a hero.
    level->playerInstance[0] = HERO;
    level->playerLives[0] = 3;
    CharacterEntity *hero = spawnHero();
    ASSERT_NE(hero, nullptr);
    // On STATE_WEAPON the shot neither counts nor carries sub-steps. On bit 20 the ammo goes from
    // 5 to 4 and the shot carries them.
    for (uint64_t weapon : {STATE_WEAPON, stateBit(20)}) {
        hero->ammo = 5;
        hero->stateBits = weapon;
        Entity *shot = createEntity(KIND_PROJECTILE, hero, 0);
        ASSERT_NE(shot, nullptr);
        shot->spawn();
        EXPECT_EQ(hero->ammo, weapon == STATE_WEAPON ? 5 : 4);
        EXPECT_EQ((shot->status & SHOT_SUB_STEPS) != 0, weapon != STATE_WEAPON);
        killEntity(shot);
        compactEntityLists();
    }
}

TEST_F(CharacterTest, RecordsStoreTheStartValuesAndNamedFilesLoseBit25)
{
    level->playerLives[0] = 3;
    CharacterEntity *hero = spawnHero();
    ASSERT_NE(hero, nullptr);
    // The start count 7 differs from the current 1, so the stored value shows which of the two the
    // record takes.
    hero->startGrenades = 7;
    hero->grenades = 1;
    hero->characterFlags = (uint8_t)((hero->characterFlags & ~FIGURE_LIVES_MASK) | 5 | FIGURE_CONFIG_BIT);
    killEntity(hero);
    // The record the kill wrote holds start grenades 7, lives 5 in the low four kind-flag bits,
    // and the config bit.
    const CharacterConfig *record = static_cast<const CharacterConfig *>(hero->config);
    EXPECT_EQ(record->grenades, 7);
    EXPECT_EQ(record->common.tail.kindFlags & 0xF, 5u);
    EXPECT_NE(record->common.tail.kindFlags & FIGURE_KIND_CONFIG_BIT, 0u);

    CharacterConfig named{};
    fillKindRecordDefaults(CHARACTER_FORMAT, &named.common);
    // A named file that carries the config bit and 2 lives is loaded through the kind descriptor.
    // The load clears the bit but keeps the lives.
    named.common.tail.kindFlags |= FIGURE_KIND_CONFIG_BIT | 2;
    ASSERT_TRUE(writeBytes(kindFile("character", "named.character"),
                           writeKindConfigFile(CHARACTER_FORMAT, &named, objectChunk(figureSlots(0)),
                                               emptyEntityChunk())));
    EntityKindDesc desc{};
    getKindDescriptor(KIND_CHARACTER, &desc);
    const CharacterConfig *loaded = static_cast<const CharacterConfig *>(desc.loadConfig("named"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->common.tail.kindFlags & FIGURE_KIND_CONFIG_BIT, 0u);
    EXPECT_EQ(loaded->common.tail.kindFlags & 0xF, 2u);
    // The loaded record's object slots are released by hand.
    deleteObjectSlots(loaded->common.tail.objectSlots, 0, 1);
}

TEST_F(CharacterTest, AChildOfAMissingRecordSaysSoAndTakesConfigurationZero)
{
    // A child entity created without an instance and set to entitySlot 4 has no record behind it.
    // Its spawn prints the error and falls back to the module's configuration 0.
    Entity *child = createEntity(KIND_CHARACTER, level, 0);
    ASSERT_NE(child, nullptr);
    child->entitySlot = 4;
    child->spawn();
    EXPECT_NE(printed.find("(getConfig) Error! Invalid character config created!!\n"), std::string::npos);
    EXPECT_EQ(child->config, static_cast<KindConfig *>(findKindModule(KIND_CHARACTER)->configs));
}

} // namespace
