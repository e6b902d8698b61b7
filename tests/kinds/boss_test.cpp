// The boss kind: whom it looks at, whom its attack hits, and a figure
// without its head.
#include "kinds/figure_fixture.h"

#include "entity/collision_volumes.h"
#include "kinds/boss.h"
#include "kinds/state_bits.h"

namespace {

using namespace kindstest;

constexpr int BOSS = 12;
constexpr int PLAYER = 13;

class BossTest : public FigureLibs {
protected:
    void prepareData() override
    {
        writeFigureScenes();
        BossConfig record{};
        fillKindRecordDefaults(BOSS_FORMAT, &record.common);
        KindTail &tail = record.common.tail;
        noControllers(tail);
        tail.timer = 400;
        for (int i = 0; i < 3; i++)
            record.sightBox[i] = packFloatSM(1000.0f);
        writeDefaultConfig(BOSS_FORMAT, &record, objectChunk(figureSlots(0)));
    }

    void SetUp() override
    {
        FigureLibs::SetUp();
        define(BOSS, KIND_BOSS, 0, 0, 5000);
        define(PLAYER, KIND_EXPLOSION, 0, -1000, 5000);
        level->playerInstance[0] = PLAYER;
        boss = static_cast<BossEntity *>(spawn(BOSS));
        ASSERT_NE(boss, nullptr);
        player = spawn(PLAYER);
        ASSERT_NE(player, nullptr);
    }

    // The local goal's +y axis points away from the point it looks at.
    bool looksToward(const Vec4 &p)
    {
        // Without the turn-local flag set by postThink there is no local target to test, so the
        // answer is false whatever the orientation.
        if ((boss->flags & ENTITY_FLAG_TURN_LOCAL) == 0)
            return false;
        Vec3 axis{0, 1, 0};
        // Rotates +y by the target quaternion and takes its xy dot product with the direction to
        // p. Negative means -y faces p: for a boss at (0,0) and p at (400,-1000), an unrotated
        // axis (0,1) gives -1000. That unrotated case still fails the second test, which needs the
        // target to differ from the current orientation.
        quatRotateVec3(axis, unpacked(boss->localTargetOrientation));
        return axis.x * (p.x - boss->position.x) + axis.y * (p.y - boss->position.y) < 0.0f &&
               std::memcmp(&boss->localTargetOrientation, &boss->orientation, sizeof(PackedQuat)) != 0;
    }

    BossEntity *boss = nullptr;
    Entity *player = nullptr;
};

TEST_F(BossTest, SpawnStartsWithTheFirstWeaponFacingItsSegment)
{
    EXPECT_EQ(boss->stateBits, STATE_WEAPON);
    EXPECT_NE(boss->bossFlags & FIGURE_VISIBLE, 0);
    EXPECT_EQ(std::memcmp(&boss->localOrientation, &boss->orientation, sizeof(PackedQuat)), 0);
    EXPECT_EQ(boss->animOrientation.w, 0x3F80);
    EXPECT_FLOAT_EQ(boss->sightBox[0], 1000.0f);
}

TEST_F(BossTest, LooksAtThePlayerAheadOnly)
{
    // Ahead of the boss (its -y side), off to one side.
    player->position = Vec4{400, -1000, 5000, 1};
    boss->postThink();
    EXPECT_TRUE(looksToward(player->position));
    // Reads bits 14-16 of the flags as one 3-bit field, which postThink leaves at 1.
    EXPECT_EQ((boss->flags >> 14) & 7, 1u);
    // Behind it: the bust and head return to straight ahead.
    player->position = Vec4{400, 1000, 5000, 1};
    // Clears the flag left by the first call so that looksToward judges only the next postThink.
    boss->flags &= ~ENTITY_FLAG_TURN_LOCAL;
    boss->postThink();
    EXPECT_FALSE(looksToward(player->position));
    EXPECT_EQ(std::memcmp(&boss->localTargetOrientation, &boss->orientation, sizeof(PackedQuat)), 0);
}

TEST_F(BossTest, APlayerDrivenBossLooksForExplosionsInItsSightBox)
{
    // The player flag makes the boss search its sight box for explosion-kind entities, the kind
    // PLAYER was defined with.
    boss->flags |= ENTITY_FLAG_PLAYER;
    // Within the sight box (full size 1000) ahead, but with no body volume
    // yet: nothing is found.
    player->position = Vec4{200, -400, 5000, 1};
    boss->postThink();
    EXPECT_FALSE(looksToward(player->position));
    // A box-shaped body volume is what makes the player findable on the next postThink.
    player->bodyVolume.shape = SHAPE_BOX;
    boss->postThink();
    EXPECT_TRUE(looksToward(player->position));
    // Outside the sight box it is not seen.
    player->position = Vec4{200, -700, 5000, 1};
    boss->flags &= ~ENTITY_FLAG_TURN_LOCAL;
    boss->postThink();
    EXPECT_FALSE(looksToward(player->position));
}

TEST_F(BossTest, AttackHitsPlayerControlledEntitiesOnly)
{
    // The point segment ends at the origin, inside the player's ±10 box, so only the player flag
    // changes the result from 0 to 1.
    boss->attackVolume = CollisionVolume{};
    boss->attackVolume.position = Vec4{-50, 0, 0, 1};
    boss->attackVolume.endPoint = Vec4{0, 0, 0, 1};
    boss->attackVolume.shape = SHAPE_POINT;
    player->bodyVolume = CollisionVolume{};
    player->bodyVolume.shape = SHAPE_BOX;
    for (int i = 0; i < 3; i++) {
        player->bodyVolume.boxMin[i] = (int16_t)packFloatSM(-10.0f);
        player->bodyVolume.boxMax[i] = (int16_t)packFloatSM(10.0f);
    }
    player->flags &= ~ENTITY_FLAG_PLAYER;
    EXPECT_EQ(boss->testAttack(player), 0);
    player->flags |= ENTITY_FLAG_PLAYER;
    EXPECT_EQ(boss->testAttack(player), 1);
}

TEST_F(BossTest, WithoutItsHeadNodeTheBossOnlyRunsItsControllers)
{
    // Gives the boss a fresh two-slot node chain. postThink must then leave the local target as it
    // was, while flags bits 14-16 still read 1.
    boss->nodeChain = (int16_t)createNodeSlots(2, -1);
    PackedQuat before = boss->localTargetOrientation;
    boss->postThink();
    EXPECT_EQ(std::memcmp(&boss->localTargetOrientation, &before, sizeof before), 0);
    EXPECT_EQ((boss->flags >> 14) & 7, 1u);
}

} // namespace
