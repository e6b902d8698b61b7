// The six effect kinds in play: each spawns with the configuration its
// file gives, the effect animation carries its scale and colour from the
// start values toward the end values, and its lifetime ends it.
#include "kinds/breaker_fixture.h"

#include "console/console_screen.h"
#include "kinds/effects.h"

namespace {

using breakertest::BreakerLevel;
using breakertest::SlotControllers;

constexpr int LIFETIME = 8;

class EffectKinds : public BreakerLevel {
protected:
    // Every kind's "defaultConfig": the effect animation, a lifetime of 8
    // and, where the record has them, a growth from scale 1 to 3 and a
    // fade-in to an opaque colour (scale and colour mode 3).
    void prepareData() override
    {
        SlotControllers slot;
        slot.env = "ENV_CTRL_DEFAULT";
        slot.anims = {"ANM_Effect"};
        auto effect = [](auto &c) {
            KindTail &tail = c.common.tail;
            tail.lifetime = LIFETIME;
            tail.timer = 5;
            tail.effectModes = 0xF;
            for (int i = 0; i < 3; i++) {
                tail.effect.startScale[i] = packFloatSM(1.0f);
                tail.effect.endScale[i] = packFloatSM(3.0f);
            }
            const uint8_t end[4] = {200, 100, 50, 255};
            for (int i = 0; i < 4; i++) {
                tail.effect.startColour[i] = 0;
                tail.effect.endColour[i] = end[i];
            }
        };
        writeConfig<EffectConfig>(EXPLOSION_FORMAT, "defaultConfig", effect, slot);
        writeConfig<EffectConfig>(FIRE_FORMAT, "defaultConfig", effect, slot);
        writeConfig<EffectConfig>(HIT_FORMAT, "defaultConfig", effect, slot);
        writeConfig<SmokeConfig>(SMOKE_FORMAT, "defaultConfig", effect, slot);
        writeConfig<GrenadeConfig>(GRENADE_FORMAT, "defaultConfig", effect, slot);
        writeConfig<MissileConfig>(MISSILE_FORMAT, "defaultConfig", effect, slot);
    }

    void SetUp() override
    {
        BreakerLevel::SetUp();
        consoleHide();
    }
};

TEST_F(EffectKinds, EachSpawnsGrowsFadesAndEndsByItsLifetime)
{
    struct Case {
        uint8_t kind;
        bool effectBlock; // the record has scales and colours to carry
    } cases[] = {{KIND_EXPLOSION, true}, {KIND_SMOKE, true},    {KIND_FIRE, true},
                 {KIND_GRENADE, false},  {KIND_HIT, true},      {KIND_MISSILE, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE((int)c.kind);
        Entity *e = createEntity(c.kind, level, 0);
        ASSERT_NE(e, nullptr);
        setExplosionConfigChoice(e, 0);
        e->scale[0] = packFloatSM(1.0f);
        e->spawn();
        EXPECT_EQ(e->config, getConfigRecord(0, c.kind));
        EXPECT_EQ(e->lifeLength, LIFETIME);
        EXPECT_EQ(e->timerReload, 5);
        float scale = unpackFloatSM(e->scale[0]);
        int alpha = e->colour[3];
        EXPECT_EQ(scale, 1.0f);
        if (c.effectBlock) {
            EXPECT_EQ(alpha, 0);
        }
        for (int step = 1; step <= LIFETIME; step++) {
            ASSERT_TRUE(isEntityActive(e)) << step;
            e->think();
            e->postThink();
            float now = unpackFloatSM(e->scale[0]);
            EXPECT_GE(now, scale) << step;
            EXPECT_GE((int)e->colour[3], alpha) << step;
            scale = now;
            alpha = e->colour[3];
        }
        EXPECT_FALSE(isEntityActive(e));
        if (c.effectBlock) {
            EXPECT_GT(scale, 2.5f);
            EXPECT_LT(scale, 3.0f);
            EXPECT_GT(alpha, 200);
            EXPECT_LT(alpha, 255);
        } else {
            EXPECT_EQ(scale, 1.0f);
        }
        compactEntityLists();
    }
}

} // namespace
