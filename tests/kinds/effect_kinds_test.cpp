// The six effect kinds in play: each spawns with the configuration its
// file gives, the effect animation carries its scale and colour from the
// start values toward the end values, and its lifetime ends it.
#include "kinds/breaker_fixture.h"

#include <cstring>

#include "console/console_screen.h"
#include "kinds/effects.h"

namespace {

using breakertest::BreakerLevel;
using breakertest::SlotControllers;

constexpr int LIFETIME = 8;

// A level whose effect kinds run the effect animation on one object slot,
// with a lifetime of 8.
class EffectLevel : public BreakerLevel {
protected:
    void SetUp() override
    {
        BreakerLevel::SetUp();
        consoleHide();
    }

    // Writes the "defaultConfig" of the kinds with an effect block (and of
    // the thrown ones too when asked) from their defaults changed by edit.
    template <class Edit>
    void writeEffectDefaults(Edit edit, bool thrownToo)
    {
        SlotControllers slot;
        slot.env = "ENV_CTRL_DEFAULT";
        slot.anims = {"ANM_Effect"};
        auto config = [&edit](auto &c) {
            c.common.tail.lifetime = LIFETIME;
            edit(c.common.tail);
        };
        writeConfig<EffectConfig>(EXPLOSION_FORMAT, "defaultConfig", config, slot);
        writeConfig<EffectConfig>(FIRE_FORMAT, "defaultConfig", config, slot);
        writeConfig<EffectConfig>(HIT_FORMAT, "defaultConfig", config, slot);
        writeConfig<SmokeConfig>(SMOKE_FORMAT, "defaultConfig", config, slot);
        if (thrownToo) {
            writeConfig<GrenadeConfig>(GRENADE_FORMAT, "defaultConfig", config, slot);
            writeConfig<MissileConfig>(MISSILE_FORMAT, "defaultConfig", config, slot);
        }
    }
};

class EffectKinds : public EffectLevel {
protected:
    // Every kind's "defaultConfig": a timer of 5 and, where the record has
    // them, a growth from scale 1 to 3 and a fade-in to an opaque colour
    // (scale and colour mode 3).
    void prepareData() override
    {
        writeEffectDefaults(
            [](KindTail &tail) {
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
            },
            true);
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

// An effect whose configuration asks for a colour but gives none keeps
// that: it does not take the colours of the entity it came from (chips
// named by a brick of any colour are the chips' own colour).
class ColourlessEffects : public EffectLevel {
protected:
    void prepareData() override
    {
        writeEffectDefaults(
            [](KindTail &tail) {
                tail.effectModes = 0x3; // the colour carried from start to end
                for (int i = 0; i < 4; i++)
                    tail.effect.startColour[i] = tail.effect.endColour[i] = 0;
            },
            false);
    }
};

TEST_F(ColourlessEffects, KeepNoColourUnderAColouredParent)
{
    Entity *brick = createEntity(KIND_SETTING, level, 0);
    ASSERT_NE(brick, nullptr);
    const uint8_t red[4] = {230, 40, 40, 255}, orange[4] = {245, 140, 30, 255};
    std::memcpy(brick->colourFrom, red, 4);
    std::memcpy(brick->colourTo, orange, 4);
    std::memcpy(brick->colour, red, 4);
    const uint8_t none[4] = {0, 0, 0, 0};
    for (uint8_t kind : {KIND_EXPLOSION, KIND_SMOKE, KIND_FIRE, KIND_HIT}) {
        SCOPED_TRACE((int)kind);
        Entity *e = createEntity(kind, brick, 0);
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->parent, brick);
        setExplosionConfigChoice(e, 0);
        e->spawn();
        EXPECT_EQ(e->config, getConfigRecord(0, kind));
        EXPECT_EQ(std::memcmp(e->colourFrom, none, 4), 0);
        EXPECT_EQ(std::memcmp(e->colourTo, none, 4), 0);
        for (int step = 0; step < 3 && isEntityActive(e); step++) {
            EXPECT_EQ(std::memcmp(e->colour, none, 4), 0) << step;
            e->think();
            e->postThink();
        }
        killEntity(e);
        compactEntityLists();
    }
    // The configurations still give no colour.
    for (uint8_t kind : {KIND_EXPLOSION, KIND_SMOKE, KIND_FIRE, KIND_HIT}) {
        const auto *c = static_cast<const KindConfig *>(getConfigRecord(0, kind));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(std::memcmp(c->tail.effect.startColour, none, 4), 0) << (int)kind;
        EXPECT_EQ(std::memcmp(c->tail.effect.endColour, none, 4), 0) << (int)kind;
    }
}

} // namespace
