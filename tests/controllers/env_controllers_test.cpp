// The environment controllers: the state bits each makes of pads and
// contacts, the animation chosen from them, the charged shot, and each
// reached through the data that names it.
#include "kinds/breaker_fixture.h"
#include "kinds/scene_data.h"

#include <cstring>

#include "controllers/env_controllers.h"
#include "engine/anim_file.h"
#include "engine/posing.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "engine/scene_writer.h"
#include "engine/sequence.h"
#include "entity/mask.h"
#include "fs/crc.h"
#include "kinds/state_bits.h"

namespace {

using breakertest::BreakerLevel;
using kindstest::maskData;
using breakertest::SlotControllers;
using kindstest::GameLibs;
using kindstest::maskData;

// Pad bit masks by bit position in the 16-bit pad word: 0 to 3 for the directions, 6 for THROW, 8
// for JUMP and 9 for FIRE. They are used both to set pad fields and to fill the case tables.
constexpr uint16_t RIGHT = 1 << 0, LEFT = 1 << 1, UP = 1 << 2, DOWN = 1 << 3, THROW = 1 << 6, JUMP = 1 << 8,
                   FIRE = 1 << 9;

// The bar's animations: 0 play, 1 start of a life, 2 level end, 3 death.
std::vector<uint8_t> barMask()
{
    // The mask data is built by maskData from these three entries. ArkaStateTable's cases show the
    // animation (0 to 3) this mask gives for each mix of state bits.
    return maskData({{0, 0x8, 0x7}, {53, 0xA, 0xD}, {54, 0xC, 0xB}});
}

// A breaker-level fixture with one helper that writes the bar's mask file and loads it.
class EnvControllers : public BreakerLevel {
protected:
    // Returns loadMask's handle. Callers treat a negative handle as a failed load, and a failed
    // write also ends up as a negative handle.
    int16_t loadBarMask()
    {
        writers::MaskFileDesc desc;
        // The names are listed in the mask's animation numbering: play is 0, start 1, end 2 and
        // blast 3.
        desc.animNames = {"play", "start", "end", "blast"};
        desc.data = barMask();
        // The file goes under the fixture's data path in slot 7, and the write must finish before
        // loadMask reads the same path.
        std::string path = dataPath(7, "bar.neur");
        EXPECT_TRUE(writeBytes(path, writers::writeMaskFile(desc)));
        return loadMask(path.c_str());
    }
};

// ENV_ARKA: the animation the mask picks from the state bits; the lock bit
// follows contact bit 6; the one-step events 38 and 39 survive; the
// first pad override is reset. The default step clears 38 and 39.
TEST_F(EnvControllers, ArkaStateTable)
{
    int16_t mask = loadBarMask();
    ASSERT_GE(mask, 0);
    NodeSlot node{};
    // The controller reaches the mask through the node it is given, not through the entity.
    node.mask = mask;
    // The two one-step events: ENV_ARKA leaves them in place, while the default controller clears
    // them.
    const uint64_t EVENTS = STATE_BLAST_EVENT | STATE_OBSTACLE_EVENT;
    // Each case is the input state bits, the contact byte (written to behaviour), the expected
    // animation and the expected bits afterwards. For example, STATE_END with contact 0x40 gives
    // animation 2 and gains STATE_ANIM_LOCK. With contact 0, STATE_START | STATE_ANIM_LOCK loses
    // the lock, so the lock follows contact bit 6 both ways. STATE_DEAD gives 3 whether it is
    // combined with START or END.
    struct Case {
        uint64_t bits;
        uint8_t contact;
        int anim;
        uint64_t after;
    } cases[] = {
        {0, 0, 0, 0},
        {STATE_START, 0, 1, STATE_START},
        {STATE_START | STATE_ANIM_LOCK, 0, 1, STATE_START},
        {STATE_END, 0x40, 2, STATE_END | STATE_ANIM_LOCK},
        {STATE_DEAD | STATE_START, 0, 3, STATE_DEAD | STATE_START},
        {STATE_DEAD | STATE_END | EVENTS, 0x40, 3, STATE_DEAD | STATE_END | EVENTS | STATE_ANIM_LOCK},
        {EVENTS | STATE_WEAPON, 0, 0, EVENTS | STATE_WEAPON},
    };
    for (const Case &c : cases) {
        // A fresh zeroed entity per case, so no bits carry over between rows.
        Entity e{};
        e.kind = KIND_CRAFT;
        e.stateBits = c.bits;
        e.behaviour = c.contact;
        // The first pad override is set away from its reset values so the controller's reset to
        // andMask1 0xFFFF and orMask1 0 is visible.
        e.pad1.andMask1 = 0x00FF;
        e.pad1.orMask1 = JUMP;
        EXPECT_EQ(ENV_ARKA(&e, &node, nullptr), c.anim) << std::hex << c.bits;
        EXPECT_EQ(e.stateBits, c.after) << std::hex << c.bits;
        EXPECT_EQ(e.pad1.andMask1, 0xFFFF);
        EXPECT_EQ(e.pad1.orMask1, 0);
        // Bits and contact are restored because ENV_ARKA has just changed them. The default
        // controller must then pick the same animation from the same input.
        e.stateBits = c.bits;
        e.behaviour = c.contact;
        EXPECT_EQ(ENV_CTRL_DEFAULT(&e, &node, nullptr), c.anim);
        EXPECT_EQ(e.stateBits, c.after & ~EVENTS);
    }
}

// ENV_PABU and ENV_CRAFT from pads and contacts; ENV_TEST's override.
TEST_F(EnvControllers, PadAndContactTable)
{
    // Bits for an idle entity with no pad input and no contact: on the ground, standing, facing
    // right, plus the always-set bit.
    const uint64_t STILL = STATE_GROUND | STATE_STANDING | STATE_ALWAYS | STATE_FACES_RIGHT;
    // The three bits a fire sets; they appear only for a pressed fire from a player, or a held
    // fire from a non-player.
    const uint64_t FIRING = STATE_FIRE | STATE_FIRE_LATCH | STATE_FIRING_STANCE;
    // Case table for the three pad-driven controllers. "left and right" and "up and down" show
    // LEFT and DOWN winning when both directions are held, with the old opposite bit cleared.
    // "falling" turns contact 0x41 into 0x01 and drops the lock. A held JUMP gives STATE_JUMP only
    // under the lock or with JUMP in orMask3. Contact 0x10 gives the corner bits, but 0x18 clears
    // both. THROW's hold in orMask3 is dropped unless the bits equal the saved prevStateBits.
    struct Case {
        const char *what;
        ControllerFn fn;
        uint8_t kind;
        bool player;
        uint16_t current, pressed, orMask3;
        uint8_t contact, moveDirs;
        uint64_t bits, saved;
        uint64_t after;
        uint16_t orMask3After;
        uint8_t contactAfter;
    } cases[] = {
        {"still", ENV_PABU, 0, false, 0, 0, 0, 0, 0, 0, 0, STILL, 0, 0},
        {"left and right", ENV_PABU, 0, false, LEFT | RIGHT, 0, 0, 0, 0, STATE_RIGHT, 0, STILL | STATE_LEFT, 0, 0},
        {"up and down", ENV_PABU, 0, false, UP | DOWN, 0, 0, 0, 0, STATE_UP, 0, STILL | STATE_DOWN, 0, 0},
        {"up", ENV_PABU, 0, false, UP, 0, 0, 0, 0, STATE_FIRING_STANCE, 0, STILL | STATE_UP, 0, 0},
        {"falling", ENV_PABU, 0, false, 0, 0, JUMP, 0x41, 0x01, STATE_ANIM_LOCK, 0,
         STATE_AIRBORNE | STATE_FALLING | STATE_ALWAYS | STATE_FACES_RIGHT, 0, 0x01},
        {"rising", ENV_PABU, 0, false, 0, 0, 0, 0x01, 0x02, STATE_FALLING, 0,
         STATE_AIRBORNE | STATE_ALWAYS | STATE_FACES_RIGHT, 0, 0x01},
        {"hero fire held", ENV_PABU, 0, true, FIRE, 0, 0, 0, 0, STATE_WEAPON | STATE_KUNG_FU, 0, STILL | STATE_WEAPON, 0, 0},
        {"hero fire pressed", ENV_PABU, 0, true, FIRE, FIRE, 0, 0, 0, STATE_WEAPON, 0, STILL | STATE_WEAPON | FIRING, 0, 0},
        {"pirate fire held", ENV_PABU, 0, false, FIRE, 0, 0, 0, 0, STATE_WEAPON, 0, STILL | STATE_WEAPON | FIRING, 0, 0},
        {"jump pressed", ENV_PABU, 0, false, JUMP, JUMP, 0, 0, 0, 0, 0, STILL | STATE_JUMP, 0, 0},
        {"jump held", ENV_PABU, 0, false, JUMP, 0, 0, 0, 0, STATE_STANDING, 0, STILL, 0, 0},
        {"jump held locked", ENV_PABU, 0, false, JUMP, 0, 0, 0, 0, STATE_ANIM_LOCK, 0, STILL | STATE_JUMP, 0, 0},
        {"jump in the hold mask", ENV_PABU, 0, false, JUMP, 0, JUMP, 0, 0, 0, 0, STILL | STATE_JUMP, JUMP, 0},
        {"dead mark", ENV_PABU, 0, false, 0, 0, 0, 0x04, 0, 0, 0, STILL | STATE_DEAD, 0, 0x04},
        {"corner", ENV_PABU, 0, false, 0, 0, 0, 0x10, 0, STATE_CORNER_JUMP, 0, STILL | STATE_CORNER | STATE_CORNER_JUMP, 0, 0x10},
        {"no corner", ENV_PABU, 0, false, 0, 0, 0, 0x18, 0, STATE_CORNER_JUMP | STATE_CORNER, 0, STILL, 0, 0x18},
        {"faces left, lowered", ENV_PABU, 0, false, 0, 0, 0, 0xA0, 0, 0, 0, STATE_GROUND | STATE_ALWAYS, 0, 0xA0},
        {"throw drops its hold", ENV_PABU, 0, false, THROW, 0, THROW, 0, 0, 0, 0, STILL | STATE_THROW, 0, 0},
        {"throw hold kept", ENV_PABU, 0, false, THROW, 0, THROW, 0, 0, STILL | STATE_THROW, STILL | STATE_THROW,
         STILL | STATE_THROW, THROW, 0},
        {"craft steering", ENV_CRAFT, 16, false, LEFT | UP | FIRE, 0, 0, 0x03, 0, STATE_NEVER, 0,
         STATE_LEFT | STATE_UP | STATE_ALWAYS | FIRING, 0, 0x03},
        {"test ground", ENV_TEST, 0, false, 1 << 14, 0, 0, 0, 0, ~0ull, 0, STATE_GROUND, 0, 0},
        {"test both", ENV_TEST, 0, false, 3 << 14, 0, 0, 0x40, 0, 0, 0, STATE_AIRBORNE | STATE_ANIM_LOCK, 0, 0x40},
    };
    for (const Case &c : cases) {
        Entity e{};
        // Kind 16 is used for the craft row and 0 for every other row.
        e.kind = c.kind;
        e.flags = c.player ? ENTITY_FLAG_PLAYER : 0;
        e.pad1.current = c.current;
        e.pad1.pressed = c.pressed;
        e.pad1.orMask3 = c.orMask3;
        e.behaviour = c.contact;
        e.moveDirs = c.moveDirs;
        e.stateBits = c.bits;
        e.prevStateBits = c.saved;
        NodeSlot node{};
        // A mask of -1 gives no mask, so each call here is expected to return animation 0.
        node.mask = -1;
        EXPECT_EQ(c.fn(&e, &node, nullptr), 0) << c.what;
        // Bits are printed in hex so a failing case shows which state bits differ.
        EXPECT_EQ(e.stateBits, c.after) << c.what << std::hex << " got " << e.stateBits << " want " << c.after;
        EXPECT_EQ(e.pad1.orMask3, c.orMask3After) << c.what;
        EXPECT_EQ(e.behaviour, c.contactAfter) << c.what;
    }
}

// Player 1's charged shot: the level's counter grows while FIRE is held
// and releases the shot above the gauge's length less 96.
TEST_F(EnvControllers, ChargedShot)
{
    // A scene with one chain named gauge, and an animation file with a 200-long and a 90-long
    // sequence. Each case can then pick the gauge length the release threshold is taken from.
    scenewriter::Scene scene;
    scenewriter::Chain chain;
    chain.top.name = "gauge";
    scene.objects.push_back(chain);
    std::string scenePath = dataPath(3, "gauge.znscene");
    ASSERT_TRUE(scenewriter::saveFile(scenePath, scenewriter::writeScene(scene)));
    scenewriter::Sequence fill, shortFill;
    fill.name = "fill";
    fill.length = 200;
    shortFill.name = "short";
    shortFill.length = 90;
    // Each sequence gets one track with a single position key at the origin.
    for (scenewriter::Sequence *s : {&fill, &shortFill}) {
        scenewriter::Track track;
        track.position.push_back({0, 0, 0, 0});
        s->tracks.push_back(track);
    }
    std::string animPath = dataPath(4, "gauge.znAnim");
    ASSERT_TRUE(scenewriter::saveFile(animPath, scenewriter::writeAnim({fill, shortFill})));
    // The animation file is loaded into the scene just loaded; success is a return of 1.
    int sceneIndex = znLoadSceneFile(scenePath.c_str(), nullptr, nullptr, 0);
    ASSERT_GE(sceneIndex, 0);
    ASSERT_EQ(znLoadAnimFile(animPath.c_str(), sceneIndex, nullptr, nullptr), 1);
    // The gauge is the scene's first object. Its object index is what the node slot below must
    // hold.
    int gauge = znGetScene(sceneIndex)->objects->object->index;
    // The level gets a chain of 34 node slots, and the gauge goes into slot 33 for the charged
    // shot to read.
    level->nodeChain = (int16_t)createNodeSlots(34, -1);
    getNodeSlot(level->nodeChain, 33)->object = (int16_t)gauge;

    struct Case {
        const char *sequence;
        int held;
        bool released;
    } cases[] = {{"fill", 104, false}, {"fill", 105, true}, {"fill", 400, true}, {"short", 400, false}};
    for (const Case &c : cases) {
        // The gauge's sequence is set before each case, so the threshold follows that case's
        // length.
        ASSERT_EQ(znSetObjectSequence(gauge, znFindSequence(c.sequence), 0, nullptr), 1);
        Entity e{};
        e.kind = KIND_CRAFT;
        e.flags = ENTITY_FLAG_PLAYER;
        // BAR_INSTANCE is the instance that charges. The player-flagged entity with instance 5 at
        // the end never does.
        e.instance = BAR_INSTANCE;
        NodeSlot node{};
        node.mask = -1;
        e.pad1.current = FIRE;
        // While FIRE is held, each step grows the level's counter but never sets the shot bit.
        for (int i = 0; i < c.held; i++) {
            ENV_CRAFT(&e, &node, nullptr);
            EXPECT_EQ(e.stateBits & STATE_CHARGED_SHOT, 0u);
        }
        // The shot is decided on the step FIRE is released, and the counter is back at 0 whether
        // it fired or not.
        e.pad1.current = 0;
        ENV_CRAFT(&e, &node, nullptr);
        EXPECT_EQ((e.stateBits & STATE_CHARGED_SHOT) != 0, c.released) << c.sequence << " " << c.held;
        EXPECT_EQ(level->chargeCounter, 0);

        // A turret of the player craft shows the same shot; the next step clears it.
        Entity turret{};
        // A craft whose parent is the player craft. Its bit is preset to show it is overwritten
        // from the parent: kept when the parent released and cleared when not.
        turret.kind = KIND_CRAFT;
        turret.parent = &e;
        turret.stateBits = STATE_CHARGED_SHOT;
        ENV_CRAFT(&turret, &node, nullptr);
        EXPECT_EQ((turret.stateBits & STATE_CHARGED_SHOT) != 0, c.released);
        // The player's next step clears the shot bit, so the shot lasts one step.
        ENV_CRAFT(&e, &node, nullptr);
        EXPECT_EQ(e.stateBits & STATE_CHARGED_SHOT, 0u);
    }
    // Another player-controlled entity never charges.
    Entity other{};
    // Player-flagged, FIRE held, but not BAR_INSTANCE: the counter stays 0.
    other.kind = KIND_CRAFT;
    other.flags = ENTITY_FLAG_PLAYER;
    other.instance = 5;
    other.pad1.current = FIRE;
    NodeSlot node{};
    ENV_CRAFT(&other, &node, nullptr);
    EXPECT_EQ(level->chargeCounter, 0);
}

// Each controller runs from the data that names it, in the animation step.
TEST_F(EnvControllers, ReachedThroughTheirData)
{
    // Each case gives the controller name written into the setting's data, the pad bits, and the
    // state bits before and after one step.
    struct Case {
        const char *env;
        uint16_t pad;
        uint64_t before, after;
    } cases[] = {
        {"ENV_TEST", 1 << 15, STATE_WEAPON, STATE_AIRBORNE},
        {"ENV_PABU", LEFT, 0, STATE_LEFT | STATE_ALWAYS | STATE_FACES_RIGHT | STATE_AIRBORNE},
        {"ENV_CRAFT", RIGHT, 0, STATE_RIGHT | STATE_ALWAYS},
        {"ENV_ARKA", 0, STATE_BLAST_EVENT, STATE_BLAST_EVENT},
    };
    for (const Case &c : cases) {
        SlotControllers slot;
        // The controller is named only in the slot's data, so the lookup from the name to the
        // function is what this exercises.
        slot.env = c.env;
        std::string name = std::string("env") + c.env;
        // The configuration is named "env" plus the controller name, which gives each case a
        // distinct file.
        writeConfig<SettingConfig>(SETTING_FORMAT, name, [](SettingConfig &) {}, slot);
        place(1200, KIND_SETTING, name.c_str(), 0, 0, 0);
        Entity *e = spawnInstance(1200, nullptr);
        ASSERT_NE(e, nullptr) << c.env;
        // Contact 0x01 is set on every case. For ENV_PABU it makes the entity airborne; ENV_TEST
        // with pad bit 15 also gives airborne, dropping STATE_WEAPON.
        e->behaviour = 0x01; // airborne
        e->stateBits = c.before;
        pad.bits = c.pad;
        e->flags |= ENTITY_FLAG_PLAYER;
        // One animation step, in which the named controller runs.
        stepEntityControllers(e);
        EXPECT_EQ(e->stateBits, c.after) << c.env << std::hex << " " << e->stateBits;
        // The instance is cleared and the lists compacted so the next case can spawn at 1200
        // again.
        clearInstance(1200);
        compactEntityLists();
    }
}

} // namespace
