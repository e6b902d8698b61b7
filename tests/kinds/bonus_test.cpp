// The bonus kind: the configuration its creator chooses, the upright
// spawn, the capsule that is no longer drawn once its life or bounces are
// over, and the positive nominal speed it writes back.
#include "kinds/breaker_fixture.h"

#include <cstring>

#include "entity/entity_display.h"
#include "kinds/bonus.h"
#include "kinds/state_bits.h"

namespace {

using breakertest::BreakerLevel;
using kindstest::printed;

class BonusKind : public BreakerLevel {
protected:
    // "large": capsule bit, bounce count 5, gifts of its own.
    void writeCapsule()
    {
        writeConfig<BonusConfig>(BONUS_FORMAT, "large", [](BonusConfig &c) {
            c.common.tail.kindFlags |= (1u << 17) | (5u << 18);
            c.common.tail.points = 300;
            c.common.tail.lifetime = 90;
            c.common.head.speedTracks[2].nominalSpeed = packTrackValue(2.0f);
            c.grenadeBonus = 3;
            c.lifeBonus = 2;
            c.ammoBonus = -7;
        });
    }

    BonusEntity *spawnCapsule(int handle)
    {
        BonusEntity *capsule = createBonus(level, handle);
        EXPECT_NE(capsule, nullptr);
        if (capsule == nullptr)
            return nullptr;
        capsule->orientation = PackedQuat{0x3F00, 0, 0, 0x3F00};
        capsule->localOrientation = PackedQuat{0, 0x3F00, 0, 0x3F00};
        capsule->position = Vec4{10, 20, 30, 1};
        capsule->spawn();
        return capsule;
    }
};

// A capsule made at run time takes the configuration its creator chose,
// with its gifts, capsule bit and bounce count; it spawns upright where it
// was put and meets characters and crafts only. A failed look-up or a
// handle beyond the kind makes nothing.
TEST_F(BonusKind, SpawnTakesTheChosenConfigurationUpright)
{
    writeCapsule();
    int handle = acquireConfig("large", KIND_BONUS);
    ASSERT_GT(handle, 0);
    int entities = getEntityCount();
    EXPECT_EQ(createBonus(level, findConfig("nothing", KIND_BONUS)), nullptr);
    EXPECT_EQ(createBonus(level, 17), nullptr);
    EXPECT_EQ(getEntityCount(), entities);

    BonusEntity *capsule = spawnCapsule(handle);
    ASSERT_NE(capsule, nullptr);
    EXPECT_EQ(capsule->config, getConfigRecord(handle, KIND_BONUS));
    EXPECT_EQ(capsule->points, 300u);
    EXPECT_EQ(capsule->lifeCounter, 90);
    EXPECT_EQ(capsule->grenadeBonus, 3);
    EXPECT_EQ(capsule->lifeBonus, 2);
    EXPECT_EQ(capsule->ammoBonus, -7);
    EXPECT_EQ(capsule->bonusFlags & BONUS_CAPSULE, BONUS_CAPSULE);
    EXPECT_EQ(capsule->bounceReload, 5);
    EXPECT_EQ(capsule->bounceCount, 5);
    EXPECT_NE(capsule->status & 0x8, 0u); // "COL_CTRL_NONE" as its entity collider
    const PackedQuat identity{0, 0, 0, 0x3F80};
    EXPECT_EQ(std::memcmp(&capsule->orientation, &identity, sizeof identity), 0);
    EXPECT_EQ(std::memcmp(&capsule->localOrientation, &identity, sizeof identity), 0);
    EXPECT_EQ(std::memcmp(&capsule->animOrientation, &identity, sizeof identity), 0);
    EXPECT_EQ(capsule->prevPosition.y, 20.0f);
    EXPECT_EQ(capsule->stateBits, 0u);

    EntityKindDesc desc{};
    getKindDescriptor(KIND_BONUS, &desc);
    for (uint32_t other = 0; other <= 16; other++) {
        bool meets = other == KIND_CHARACTER || other == KIND_CRAFT;
        if (findKind(other) != nullptr) {
            EXPECT_EQ(desc.collisionRow[other] != 0, meets) << other;
        }
    }
}

// A capsule whose life (state bit 0) or bounces (bit 1) are over is not
// drawn, though it lives on until it is killed.
TEST_F(BonusKind, NotDrawnOnceItsLifeOrBouncesAreOver)
{
    static int bindings;
    bindings = 0;
    EntityDisplaySeams seams{};
    seams.setLight = [](int, int, int, int) {
        bindings++;
        return 1;
    };
    setEntityDisplaySeams(&seams);
    BonusEntity *capsule = spawnCapsule(0);
    ASSERT_NE(capsule, nullptr);
    capsule->flags &= ~ENTITY_FLAG_VIEW_CULLING;
    for (uint64_t bits : {(uint64_t)0, STATE_DEAD, STATE_HIT, STATE_SOLID}) {
        bindings = 0;
        capsule->stateBits = bits;
        capsule->display();
        bool drawn = bits == 0 || bits == STATE_SOLID;
        EXPECT_EQ(bindings != 0, drawn) << bits;
        EXPECT_TRUE(isEntityActive(capsule));
    }
    setEntityDisplaySeams(nullptr);
}

// The capsule's swing turns its third track's nominal speed negative now
// and then: whatever it is at the end, the configuration keeps it
// positive, with the gifts and capsule bit the capsule ends with.
TEST_F(BonusKind, RemoveWritesThePositiveSwingSpeedBack)
{
    writeCapsule();
    int handle = acquireConfig("large", KIND_BONUS);
    ASSERT_GT(handle, 0);
    const BonusConfig *c = static_cast<const BonusConfig *>(getConfigRecord(handle, KIND_BONUS));
    for (float speed : {-2.5f, 1.5f, 0.0f}) {
        BonusEntity *capsule = spawnCapsule(handle);
        ASSERT_NE(capsule, nullptr);
        capsule->speedTracks[2].turnRate = packTrackValue(speed);
        capsule->lifeBonus = 4;
        capsule->bonusFlags = 0;
        killEntity(capsule);
        compactEntityLists();
        EXPECT_EQ(unpackTrackValue((int16_t)c->common.head.speedTracks[2].nominalSpeed), speed < 0 ? -speed : speed);
        EXPECT_EQ(c->lifeBonus, 4);
        EXPECT_EQ(c->common.tail.kindFlags & (1u << 17), 0u);
        EXPECT_EQ((c->common.tail.kindFlags >> 18) & 0xFu, 5u);
    }
}

TEST_F(BonusKind, DeleteRefusesHandlesBeyondTheSeventeen)
{
    EntityKindDesc desc{};
    getKindDescriptor(KIND_BONUS, &desc);
    desc.deleteConfig(17);
    desc.deleteConfig(-1);
    EXPECT_EQ(printed, "(deleteBonusConfig) Error! Invalid config handle!!\n"
                       "(deleteBonusConfig) Error! Invalid config handle!!\n");
}

} // namespace
