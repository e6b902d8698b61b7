// The game list of collision controllers: the reactions as tables of an entity touching another: damage, push, trigger
// zones, pick-ups, events and checkpoints.
#include "kinds/kinds_fixture.h"

#include <cmath>

#include "controllers/game_collisions.h"
#include "entity/controller.h"
#include "entity/slot_pool.h"
#include "kinds/bonus.h"
#include "kinds/character.h"
#include "kinds/craft.h"
#include "kinds/effects.h"
#include "kinds/checkpoint.h"
#include "kinds/state_bits.h"
#include "level/instance_runtime.h"
#include "platform/motion_track.h"

namespace {

using kindstest::GameLibs;

// These instance numbers become the level's two player instances in SetUp. Ownership, scoring and
// lives below are decided by an entity's instance against them.
constexpr int PLAYER_ONE = 5;
constexpr int PLAYER_TWO = 6;

// Three zeroed entities tied to the fixture's level: player 1's entity, an attacker and a victim.
class GameCollisions : public GameLibs {
protected:
    void SetUp() override
    {
        GameLibs::SetUp();
        level->playerInstance[0] = PLAYER_ONE;
        level->playerInstance[1] = PLAYER_TWO;
        // Player 1's turn unless a test changes it.
        level->currentPlayer = 0;
        // The player entity counts as player 1's through its instance, and as player-controlled
        // through its flag.
        player.instance = PLAYER_ONE;
        player.flags = ENTITY_FLAG_PLAYER;
        player.level = level;
        attacker.level = level;
        victim.level = level;
        // The victim is worth 500 points, the score a player-owned attacker earns.
        victim.points = 500;
        // Instance 70 belongs to neither player.
        victim.instance = 70;
    }

    Entity player{}, attacker{}, victim{};
};

// Damage controllers, each called with the attacker first and the victim third.
TEST_F(GameCollisions, DamageReactions)
{
    // Worked rows: "blast" takes life 3 to 2 and credits 500 to player 1. At life 0 the victim is
    // marked dead and life stays 0. A computer owner scores nothing. A character victim also gives
    // the attacker STATE_BLAST_EVENT, unless it was already hit on the step before, which also
    // cancels the score. BlastBoth needs a player on one side and leaves life alone.
    // BlastBothPulse marks only settings, and Pulse sets no bits at all.
    struct Case {
        const char *name;
        ControllerFn fn;
        int owner; // 0 none, 1 a computer entity, 2 player 1's entity
        uint8_t victimKind;
        uint32_t victimFlags;
        bool protectedVictim;
        int16_t life;
        uint64_t before; // the victim's bits before this step
        uint64_t victimBits, attackerBits;
        int16_t lifeAfter;
        uint32_t score;
    } cases[] = {
        {"death", COL_Death, 0, KIND_SETTING, 0, false, 3, 0, STATE_DEAD | STATE_HIT, 0, 3, 0},
        {"death, protected", COL_Death, 0, KIND_SETTING, 0, true, 3, 0, 0, 0, 3, 0},
        {"blast", COL_Blast, 2, KIND_SETTING, 0, false, 3, 0, STATE_HIT, 0, 2, 500},
        {"blast, last point", COL_Blast, 2, KIND_SETTING, 0, false, 0, 0, STATE_DEAD | STATE_HIT, 0, 0, 500},
        {"blast, protected", COL_Blast, 2, KIND_SETTING, 0, true, 3, 0, 0, 0, 3, 500},
        {"blast, computer owner", COL_Blast, 1, KIND_SETTING, 0, false, 3, 0, STATE_HIT, 0, 2, 0},
        {"blast, character", COL_Blast, 2, KIND_CHARACTER, 0, false, 3, 0, STATE_HIT, STATE_BLAST_EVENT, 2, 500},
        {"blast, character hit before", COL_Blast, 2, KIND_CHARACTER, 0, false, 3, STATE_HIT, STATE_HIT, 0, 2, 0},
        {"blast both, no owner", COL_BlastBoth, 0, KIND_SETTING, ENTITY_FLAG_PLAYER, false, 3, 0, 0, 0, 3, 0},
        {"blast both, player owner", COL_BlastBoth, 2, KIND_SETTING, 0, false, 3, 0, STATE_HIT, STATE_HIT, 3, 500},
        {"blast both, player victim", COL_BlastBoth, 1, KIND_SETTING, ENTITY_FLAG_PLAYER, false, 3, 0, STATE_HIT,
         STATE_HIT, 3, 0},
        {"blast both, nobody a player", COL_BlastBoth, 1, KIND_SETTING, 0, false, 3, 0, 0, 0, 3, 0},
        {"blast both, character", COL_BlastBoth, 2, KIND_CHARACTER, 0, false, 3, 0, STATE_HIT | STATE_BLAST_EVENT,
         STATE_HIT | STATE_BLAST_EVENT, 3, 500},
        {"blast both pulse, a setting", COL_BlastBothPulse, 0, KIND_SETTING, 0, false, 3, 0, STATE_HIT, STATE_HIT, 3,
         0},
        {"blast both pulse, not a setting", COL_BlastBothPulse, 0, KIND_EXPLOSION, 0, false, 3, 0, 0, 0, 3, 0},
        {"pulse", COL_Pulse, 2, KIND_SETTING, 0, false, 3, 0, 0, 0, 3, 0},
    };
    // An owner without the player flag, used when a row's owner is 1.
    Entity computer{};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Scores are reset so each row's credit is read from zero.
        level->playerScore[0] = level->playerScore[1] = 0;
        attacker.stateBits = 0;
        // The owner is passed to the controller through attacker.sector: null, the computer entity
        // or player 1's entity.
        attacker.sector = c.owner == 0 ? nullptr : c.owner == 1 ? &computer : &player;
        victim.kind = c.victimKind;
        victim.flags = c.victimFlags;
        victim.status = c.protectedVictim ? ENTITY_STATUS_PROTECTED : 0;
        victim.lifeCounter = c.life;
        victim.stateBits = 0;
        // The "hit before" rows are decided from prevStateBits, which is why stateBits starts at
        // zero.
        victim.prevStateBits = c.before;
        EXPECT_EQ(c.fn(&attacker, nullptr, &victim), 1);
        EXPECT_EQ(victim.stateBits, c.victimBits);
        EXPECT_EQ(attacker.stateBits, c.attackerBits);
        EXPECT_EQ(victim.lifeCounter, c.lifeAfter);
        EXPECT_EQ(level->playerScore[0], c.score);
        // With no victim every controller still returns 1.
        EXPECT_EQ(c.fn(&attacker, nullptr, nullptr), 1);
    }
}

TEST_F(GameCollisions, PushTurnsTheAnimationsVectorFromAttackerToVictim)
{
    // An explosion is used because its animation slot carries the push vector.
    Entity *pusher = createEntity(KIND_EXPLOSION, level, 0);
    ASSERT_NE(pusher, nullptr);
    // A pooled explosion keeps the configuration its last creator chose.
    setExplosionConfigChoice(pusher, 0);
    pusher->spawn();
    // The first node slot of the spawned explosion. Its anim index selects the animation slot that
    // holds the vector.
    NodeSlot *node = getNodeSlot(pusher->nodeChain, 0);
    ASSERT_NE(node, nullptr);
    AnimSlot *anim = getAnimSlot(getObjectSlot(pusher->objectChain, 0)->animChain, node->anim);
    ASSERT_NE(anim, nullptr);
    anim->pushVector[0] = 10.0f;
    // The push is R^T v with R the rows of the attacker's quaternion (the
    // frame-to-world turn of the engine's quatRotateVec3): for this quarter
    // turn about z the attacker's x is the world's -y.
    const float h = std::sqrt(0.5f);
    Quat quarter{0, 0, h, h};
    quatPack(pusher->orientation, quarter);
    victim.orientation = PackedQuat{0, 0, 0, 0x3F80};
    // All speeds start at 1 so the push can be seen adding: y becomes 1 + (-10) = -9, while x and
    // z stay at 1.
    for (SpeedTrack &t : victim.speedTracks)
        t.speed = packTrackValue(1.0f);
    EXPECT_EQ(COL_Pulse(pusher, node, &victim), 1);
    EXPECT_NEAR(unpackTrackValue(victim.speedTracks[0].speed), 1.0f, 0.05f);
    EXPECT_NEAR(unpackTrackValue(victim.speedTracks[1].speed), -9.0f, 0.1f);
    EXPECT_NEAR(unpackTrackValue(victim.speedTracks[2].speed), 1.0f, 0.05f);

    // A zero attacker quaternion leaves the vector as it is; the victim's
    // quarter turn (R v, world to frame) takes the world's x to its +y.
    pusher->orientation = PackedQuat{0, 0, 0, 0};
    quatPack(victim.orientation, quarter);
    // Speeds are reset to 0, so after the blast pulse the 10 shows up entirely on the victim's y.
    for (SpeedTrack &t : victim.speedTracks)
        t.speed = 0;
    COL_BlastPulse(pusher, node, &victim);
    EXPECT_NEAR(unpackTrackValue(victim.speedTracks[0].speed), 0.0f, 0.05f);
    EXPECT_NEAR(unpackTrackValue(victim.speedTracks[1].speed), 10.0f, 0.1f);
}

// Each zone controller is called with the zone first and the entering entity third.
TEST_F(GameCollisions, TriggerZonesGateThePadOfWhoeverEnters)
{
    Entity two{};
    two.instance = PLAYER_TWO;
    // Real entities spawned at both player instances, whose state bits show what a zone gives the
    // players.
    define(PLAYER_ONE, KIND_EXPLOSION);
    define(PLAYER_TWO, KIND_EXPLOSION);
    Entity *one = spawnInstance(PLAYER_ONE, nullptr);
    Entity *second = spawnInstance(PLAYER_TWO, nullptr);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(second, nullptr);
    // Worked rows: on a camera, MaskJoy sets andMask2 to 0 and keeps orMask2, but on a setting it
    // changes nothing. EnableJoy restores 0xFFFF and 0; only a player camera shows the banner.
    // Cinematic, Start on a background and End on a camera set both players' bits. Start on a
    // camera does nothing.
    struct Case {
        const char *name;
        ControllerFn fn;
        uint8_t kind;
        uint32_t flags;
        uint16_t andMask2, orMask2;
        uint64_t players;
        bool banner;
    } cases[] = {
        {"mask, camera", COL_MaskJoy, KIND_CAMERA, 0, 0, 0x55, 0, false},
        {"mask, setting", COL_MaskJoy, KIND_SETTING, 0, 0x1234, 0x55, 0, false},
        {"enable, player camera", COL_EnableJoy, KIND_CAMERA, ENTITY_FLAG_PLAYER, 0xFFFF, 0, 0, true},
        {"enable, background", COL_EnableJoy, KIND_BACKGROUND, 0, 0xFFFF, 0, 0, false},
        {"cinematic", COL_Cinematic, KIND_BACKGROUND, 0, 0, 0x55, STATE_CINEMATIC, false},
        {"start, camera", COL_Start, KIND_CAMERA, 0, 0x1234, 0x55, 0, false},
        {"start, background", COL_Start, KIND_BACKGROUND, 0, 0xFFFF, 0x55, STATE_START | STATE_ANIM_LOCK, false},
        {"end, camera", COL_End, KIND_CAMERA, 0, 0, 0x55, STATE_END | STATE_ANIM_LOCK, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Entity other{};
        other.kind = c.kind;
        other.flags = c.flags;
        // Every row starts from 0x1234 and 0x55, so a kept value is told apart from a reset.
        other.pad1.andMask2 = 0x1234;
        other.pad1.orMask2 = 0x55;
        one->stateBits = second->stateBits = 0;
        // The banner flag is cleared so each row shows only what it raised itself.
        level->levelFlags &= ~LEVEL_FLAG_BANNER;
        EXPECT_EQ(c.fn(&victim, nullptr, &other), 1);
        EXPECT_EQ(other.pad1.andMask2, c.andMask2);
        EXPECT_EQ(other.pad1.orMask2, c.orMask2);
        EXPECT_EQ(one->stateBits, c.players);
        EXPECT_EQ(second->stateBits, c.players);
        EXPECT_EQ((level->levelFlags & LEVEL_FLAG_BANNER) != 0, c.banner);
        if (c.banner) {
            // Show and hold times set when the banner is raised.
            EXPECT_EQ(level->banner.bannerShow, 30u);
            EXPECT_EQ(level->banner.bannerHold, 60u);
        }
    }
}

TEST_F(GameCollisions, PickUpsScoreMarkTheCapsuleAndArmThePlayer)
{
    // The pick-up amounts used below: 250 points, 40 ammo, 20 grenades and one life.
    BonusEntity capsule{};
    capsule.kind = KIND_BONUS;
    capsule.points = 250;
    capsule.ammoBonus = 40;
    capsule.grenadeBonus = 20;
    capsule.lifeBonus = 1;
    // Worked rows: starting from state bits 19 and 22, weapon 2 leaves only bit 20 and weapon 3
    // only bit 21. Weapon 2 also takes the character's ammo from 10 to 50, while grenades take 3
    // to 23. The grenade hold bit in andMask3 is 0x40 for a character and 0x100 for a craft. A
    // background gets the weapon bit but has no counters. An entity without the player flag takes
    // nothing, and the capsule stays unmarked.
    struct Case {
        const char *name;
        ControllerFn fn;
        uint8_t kind;
        uint32_t flags;
        uint64_t weapons;
        uint16_t andMask3;
        uint32_t score;
        bool marked;
        uint16_t ammo;    // the character's ammo or the craft's shots
        uint8_t grenades; // the character's grenades or the craft's
    } cases[] = {
        {"weapon 2, character", COL_Weapon2, KIND_CHARACTER, ENTITY_FLAG_PLAYER, stateBit(20), 0, 250, true, 50, 3},
        {"weapon 3, craft", COL_Weapon3, KIND_CRAFT, ENTITY_FLAG_PLAYER, stateBit(21), 0, 250, true, 50, 3},
        {"weapon 2, background", COL_Weapon2, KIND_BACKGROUND, ENTITY_FLAG_PLAYER, stateBit(20), 0, 250, true, 10,
         3},
        {"weapon 2, not a player", COL_Weapon2, KIND_CHARACTER, 0, stateBit(19) | stateBit(22), 0, 0, false, 10, 3},
        {"grenades, character", COL_Grenades, KIND_CHARACTER, ENTITY_FLAG_PLAYER, stateBit(19) | stateBit(22),
         0x40, 250, true, 10, 23},
        {"grenades, craft", COL_Grenades, KIND_CRAFT, ENTITY_FLAG_PLAYER, stateBit(19) | stateBit(22), 0x100, 250,
         true, 10, 23},
        {"extra life", COL_ExtraLife, KIND_CRAFT, ENTITY_FLAG_PLAYER, stateBit(19) | stateBit(22), 0, 250, true, 10,
         3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CharacterEntity character{};
        CraftEntity craft{};
        Entity plain{};
        // The entity's type follows the row's kind, because the counters live in the character or
        // craft layout.
        Entity *other = c.kind == KIND_CHARACTER ? static_cast<Entity *>(&character)
                        : c.kind == KIND_CRAFT   ? static_cast<Entity *>(&craft)
                                                 : &plain;
        // Every row starts from 10 ammo and 3 grenades.
        character.ammo = craft.hudCount = 10;
        character.grenades = craft.hudSubCount = 3;
        other->kind = c.kind;
        other->flags = c.flags;
        other->instance = PLAYER_ONE;
        other->stateBits = stateBit(19) | stateBit(22);
        other->pad1.andMask3 = 0;
        capsule.stateBits = 0;
        level->playerScore[0] = 0;
        EXPECT_EQ(c.fn(&capsule, nullptr, other), 1);
        EXPECT_EQ(other->stateBits, c.weapons);
        EXPECT_EQ(other->pad1.andMask3, c.andMask3);
        EXPECT_EQ(level->playerScore[0], c.score);
        EXPECT_EQ(capsule.stateBits, c.marked ? STATE_HIT : 0);
        if (c.kind == KIND_CHARACTER) {
            EXPECT_EQ(character.ammo, c.ammo);
            EXPECT_EQ(character.grenades, c.grenades);
        } else if (c.kind == KIND_CRAFT) {
            EXPECT_EQ(craft.hudCount, c.ammo);
            EXPECT_EQ(craft.hudSubCount, c.grenades);
        }
    }
    // Only a capsule picks up.
    Entity notCapsule{};
    notCapsule.kind = KIND_SETTING;
    EXPECT_EQ(COL_Weapon2(&notCapsule, nullptr, &player), 0);
    EXPECT_EQ(COL_ExtraLife(&notCapsule, nullptr, &player), 0);
}

// Counters add without a limit and wrap at their width: 65530 + 40 = 65570 wraps to 34, and 250 +
// 20 = 270 wraps to 14.
TEST_F(GameCollisions, PickUpAmountsWrapAtTheirWidths)
{
    BonusEntity capsule{};
    capsule.kind = KIND_BONUS;
    capsule.ammoBonus = 40;
    capsule.grenadeBonus = 20;
    CharacterEntity hero{};
    hero.kind = KIND_CHARACTER;
    hero.flags = ENTITY_FLAG_PLAYER;
    hero.instance = PLAYER_ONE;
    hero.ammo = 65530;
    hero.grenades = 250;
    COL_Weapon2(&capsule, nullptr, &hero);
    COL_Grenades(&capsule, nullptr, &hero);
    EXPECT_EQ(hero.ammo, 34);
    EXPECT_EQ(hero.grenades, 14);
}

TEST_F(GameCollisions, ExtraLifeGoesToThePlayerWhoseEntityTookIt)
{
    BonusEntity capsule{};
    capsule.kind = KIND_BONUS;
    capsule.lifeBonus = 2;
    // lifeBonus 2 takes 3 lives to 5. Player 1's entity gives the lives to the player whose turn
    // it is, and player 2's entity gives them to player 2. Instance 90 matches neither player and
    // gives nothing.
    const struct {
        const char *name;
        int instance;
        uint8_t turn;
        uint8_t lives0, lives1;
    } cases[] = {
        {"player 1's entity, player 1's turn", PLAYER_ONE, 0, 5, 3},
        {"player 1's entity, player 2's turn", PLAYER_ONE, 1, 3, 5},
        {"player 2's entity", PLAYER_TWO, 0, 3, 5},
        {"another player-controlled entity", 90, 0, 3, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        level->playerLives[0] = level->playerLives[1] = 3;
        level->currentPlayer = c.turn;
        player.instance = c.instance;
        EXPECT_EQ(COL_ExtraLife(&capsule, nullptr, &player), 1);
        EXPECT_EQ(level->playerLives[0], c.lives0);
        EXPECT_EQ(level->playerLives[1], c.lives1);
    }
    // Both players on one entity: the lives are given once, to the turn.
    level->playerInstance[1] = PLAYER_ONE;
    level->playerLives[0] = level->playerLives[1] = 3;
    level->currentPlayer = 1;
    player.instance = PLAYER_ONE;
    COL_ExtraLife(&capsule, nullptr, &player);
    EXPECT_EQ(level->playerLives[0], 3);
    EXPECT_EQ(level->playerLives[1], 5);
}

TEST_F(GameCollisions, EventsMarkTheEntityOrTheCharacter)
{
    Entity event{};
    event.position = Vec4{0, -100, 0, 1}; // ahead of a character (its -y side)
    Entity character{};
    character.kind = KIND_CHARACTER;
    character.orientation = PackedQuat{0, 0, 0, 0x3F80};
    // An event ahead of a character sets contact bit 0x10 and no state bits. The jump variant
    // below also sets STATE_CORNER_JUMP.
    EXPECT_EQ(COL_EventCorner(&event, nullptr, &character), 1);
    EXPECT_EQ(character.behaviour & 0x10, 0x10);
    EXPECT_EQ(character.stateBits, 0u);
    character.behaviour = 0;
    COL_EventCornerJump(&event, nullptr, &character);
    EXPECT_EQ(character.behaviour & 0x10, 0x10);
    EXPECT_EQ(character.stateBits, STATE_CORNER_JUMP);
    // Behind it, or for another kind, nothing.
    character.behaviour = 0;
    // Behind the character, at +y, the event sets nothing.
    event.position = Vec4{0, 100, 0, 1};
    COL_EventCorner(&event, nullptr, &character);
    EXPECT_EQ(character.behaviour, 0);
    Entity setting{};
    setting.kind = KIND_SETTING;
    event.position = Vec4{0, -100, 0, 1};
    // An event in front of an entity that is not a character does nothing either.
    COL_EventCorner(&event, nullptr, &setting);
    EXPECT_EQ(setting.behaviour, 0);

    // EventBlast marks the event with STATE_HIT only when the entity touching it is the
    // player-flagged player entity; a setting leaves it unmarked.
    COL_EventBlast(&event, nullptr, &setting);
    EXPECT_EQ(event.stateBits, 0u);
    COL_EventBlast(&event, nullptr, &player);
    EXPECT_EQ(event.stateBits, STATE_HIT);
}

} // namespace
