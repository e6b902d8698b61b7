// Every controller list against one table of the records it must give:
// per family, each record's index, name and id. Configurations and
// entities hold these indexes and data files these ids, so a row that
// moves, goes or changes its name fails here.
#include "kinds/kinds_fixture.h"

#include <string>

#include "entity/controller.h"

namespace {

// One expected row: the exact name the lookup by index must return at this row's position, and the
// 16-bit id registered with it. The test also requires the id to equal nameHash of the name, so a
// renamed row needs a new id as well.
struct ExpectedRecord {
    const char *name;
    uint16_t id;
};

// Animation family rows in index order. A row's position in the array is the index it is checked
// at, so inserting or removing a row shifts every later index and fails the test.
const ExpectedRecord ANM_RECORDS[] = {
    {"ANM_CTRL_NONE", 0xEB2D},
    {"ANM_CTRL_DEFAULT", 0x7A04},
    {"ANM_CTRL_SPECTATOR", 0x9719},
    {"ANM_Death", 0xA6DB},
    {"ANM_Blast", 0xD203},
    {"ANM_BlastLife", 0xA5E0},
    {"ANM_BlastLifeState1", 0x4AD2},
    {"ANM_BlastLifeState2", 0x7AB1},
    {"ANM_BlastBounce", 0x4073},
    {"ANM_Powerup", 0x1424},
    {"ANM_Cinematic", 0xC8D5},
    {"ANM_Wait", 0x0D13},
    {"ANM_Move", 0x7443},
    {"ANM_Missile", 0xB961},
    {"ANM_Bounce", 0x706E},
    {"ANM_BounceLife", 0x7BC4},
    {"ANM_BounceLifeDeath", 0x70BD},
    {"ANM_Alpha", 0xD59F},
    {"ANM_AlphaAnim", 0xD4B5},
    {"ANM_Effect", 0x62C9},
    {"ANM_EffectAnim", 0x9827},
    {"ANM_SimpleEffect", 0xE25D},
    {"ANM_SimpleEffectPingPong", 0xFB06},
    {"ANM_Life", 0xB324},
    {"ANM_BonusLife", 0x0D49},
    {"ANM_BonusDeath", 0x8DCE},
    {"ANM_Logo", 0x93FF},
    {"ANM_Grenade", 0x58FF},
    {"ANM_MenuTransition", 0xB452},
    {"ANM_MenuAuto", 0x5EAF},
    {"ANM_MenuSelect", 0xC5E4},
    {"ANM_Menu", 0x2B69},
    {"ANM_PabuRun", 0xDD14},
    {"ANM_PabuWalk", 0x9699},
    {"ANM_PabuTurn", 0xE23F},
    {"ANM_PabuGoDown", 0x071A},
    {"ANM_PabuGoUp", 0x8A68},
    {"ANM_PabuJump", 0xBB70},
    {"ANM_PabuAirUp", 0x360C},
    {"ANM_PabuAirDown", 0x7058},
    {"ANM_PabuLand", 0x04AC},
    {"ANM_PabuGrenade", 0xC87A},
    {"ANM_PabuRunGrenade", 0x2B80},
    {"ANM_PabuAirGrenade", 0xC434},
    {"ANM_PabuAirRunGrenade", 0x7022},
    {"ANM_PabuShoot", 0xAB89},
    {"ANM_PabuRunShoot", 0x7262},
    {"ANM_PabuAirShoot", 0xF3D4},
    {"ANM_PabuAirRunShoot", 0xFDEE},
    {"ANM_PabuKungfu", 0x2B51},
    {"ANM_PabuRunKungfu", 0x9A05},
    {"ANM_PabuAirKungfu", 0xADAC},
    {"ANM_PabuAirRunKungfu", 0x7662},
    {"ANM_Turet", 0x40EA},
    {"ANM_CraftPhantom", 0x9C72},
    {"ANM_Craft", 0x3D29},
    {"ANM_CraftNmi", 0xBDDF},
    {"ANM_CraftBig", 0xE5B4},
    {"ANM_TirCraftNmi", 0xFEEC},
    {"ANM_TirCraftHero", 0x2E29},
    {"ANM_Bar", 0x0BFA},
    {"ANM_BarStart", 0x940E},
    {"ANM_BarEnd", 0xFEA1},
    {"ANM_BlastBar", 0x4BA4},
    {"ANM_BonusArkanoid", 0x868D},
    {"ANM_BonusMenuDrovek", 0xFF91},
    {"ANM_BrickArkanoid", 0x1041},
    {"ANM_brickPose", 0x5380},
    {"ANM_BlastArkanoid", 0xCA35},
    {"ANM_DeathArkanoid", 0xA797},
    {"ANM_MenuDrovek", 0xBC38},
    {"ANM_HighDrovek", 0x4F20},
};

// Environment family: the default at index 0, then the four controllers tested in the environment
// controller tests.
const ExpectedRecord ENV_RECORDS[] = {
    {"ENV_CTRL_DEFAULT", 0x5AE9},
    {"ENV_TEST", 0xD4BE},
    {"ENV_PABU", 0xE2EC},
    {"ENV_CRAFT", 0x4E9E},
    {"ENV_ARKA", 0x7DE1},
};

// Mind family. Names without the MIND_ prefix are compared and hashed exactly as written.
const ExpectedRecord MIND_RECORDS[] = {
    {"MIND_CTRL_NONE", 0xDCA0},
    {"MIND_DEFAULT", 0x7A35},
    {"ROAD", 0x9F72},
    {"CAM_VIEWER", 0x728D},
    {"PIRAT_DEFAULT", 0xB183},
    {"PIRAT_DEFAULT_CLIP", 0xC26D},
    {"PIRAT_ATTACK", 0x7B6A},
    {"PIRAT_WAIT", 0xFF96},
    {"PIRAT_RUSH", 0xE375},
    {"PIRAT_FLEE", 0x97A9},
    {"PIRAT_TUNNEL", 0x0DC2},
    {"PIRAT_HOP2", 0x9E55},
    {"MIND_ALERT", 0xB83E},
    {"MIND_SLUG", 0x126F},
    {"HERO_MISSILE", 0x35F1},
    {"BONUS_PABU", 0x600B},
    {"PIRAT_WALK", 0xE3BD},
    {"CRAFT_PHANTOM", 0x9A77},
    {"PROJECTILE_CRAFT", 0xD240},
    {"CRAFT_NMI", 0x2D13},
    {"CRAFT_BONUS", 0x2AE7},
    {"CRAFT_ADDON", 0x32CF},
    {"CRAFT_MISSILE", 0xB537},
    {"TURET_BASE", 0x3CC1},
    {"TURET_CANON", 0xDB7D},
    {"BONUS_SHOOT", 0xCE9B},
    {"ARKANOID", 0x6BB2},
    {"BALL_BREAKER", 0x2323},
    {"BAR_BREAKER", 0x28C1},
    {"MENU_BONUS_DROVEK", 0x1291},
    {"MIND_CAM_GAME_SEDRIMO", 0x86EE},
    {"MIND_CAM_GAME_PABU", 0xE425},
    {"MIND_CAM_GAME_SHOOT", 0x3197},
    {"MIND_CAM_RIDE", 0x459C},
    {"MIND_CAM_BREAKER", 0x40F4},
};

// Node family. Index 0 is the only record in any family allowed to have no function.
const ExpectedRecord NODE_RECORDS[] = {
    {"NODE_CTRL_NONE", 0x1B63},
    {"NODE_INTERPOLATION", 0xCF29},
    {"NODE_ATTACH", 0x99A2},
};

// Body family. COL_CTRL_NONE heads this family and the attack, map and entity families with the
// same id, as expected: the same name hashes to the same value in each.
const ExpectedRecord BODY_RECORDS[] = {
    {"COL_CTRL_NONE", 0xBAD7},
    {"COL_MaskJoy", 0x57EA},
    {"COL_EnableJoy", 0xE1CE},
    {"COL_Cinematic", 0x992F},
    {"COL_Start", 0xE888},
    {"COL_End", 0x63B1},
    {"COL_Weapon2", 0x77B7},
    {"COL_Weapon3", 0x6796},
    {"COL_Grenades", 0xDBEF},
    {"COL_ExtraLife", 0x5B19},
    {"COL_EventBlast", 0xA6A0},
    {"COL_Powerup", 0x30F1},
    {"COL_MegaPowerup", 0x61E7},
    {"COL_BigBall", 0xF8D4},
    {"COL_SmallBall", 0xA7FD},
    {"COL_BrickExp", 0x25D9},
    {"COL_BrickInd", 0xABD8},
    {"COL_BigBar", 0xCE4D},
    {"COL_SmallBar", 0xC783},
    {"COL_DeadBar", 0xD575},
    {"COL_ExitBar", 0x2059},
    {"COL_WeaponBar", 0xF834},
    {"COL_SlowBall", 0xD8C5},
    {"COL_SpeedBall", 0x4724},
    {"COL_BurnBall", 0x46F4},
    {"COL_Weapon1Ball", 0x4A27},
    {"COL_MultiBall", 0x7A81},
    {"COL_GlueBar", 0xBEFD},
    {"COL_nmiBreaker", 0xCB93},
};

// Attack family, checked separately from the body family even though both start with
// COL_CTRL_NONE.
const ExpectedRecord ATTACK_RECORDS[] = {
    {"COL_CTRL_NONE", 0xBAD7},
    {"COL_Death", 0x9F0E},
    {"COL_Blast", 0xEBD6},
    {"COL_BlastPulse", 0x3C68},
    {"COL_Pulse", 0x039E},
    {"COL_BlastBoth", 0x505C},
    {"COL_BlastBothPulse", 0x4B3A},
    {"COL_Checkpoint", 0xCF24},
    {"COL_EventCorner", 0x3180},
    {"COL_EventCornerJump", 0x5729},
    {"COL_CreateEntity", 0xD482},
    {"COL_Checkgrid", 0x3069},
    {"COL_barBreaker", 0x72E6},
    {"COL_ballBreaker", 0xC8F0},
    {"COL_ballBurn", 0x8A18},
    {"COL_ballWeapon1", 0xC861},
};

// Map family: the COLMAP_ rows plus COL_ShootProjectile last, at index 8.
const ExpectedRecord MAP_RECORDS[] = {
    {"COL_CTRL_NONE", 0xBAD7},
    {"COLMAP_default", 0x4C7F},
    {"COLMAP_ground", 0x7D94},
    {"COLMAP_wallRoof", 0x89ED},
    {"COLMAP_projectile", 0xB1B8},
    {"COLMAP_grenade", 0x681E},
    {"COLMAP_debris", 0x97AD},
    {"COLMAP_sphere", 0x6143},
    {"COL_ShootProjectile", 0x8E47},
};

// Entity family, the shortest collision family at six rows.
const ExpectedRecord ENTITY_RECORDS[] = {
    {"COL_CTRL_NONE", 0xBAD7},
    {"COLMESH_box", 0xEBD6},
    {"COLSHAPE_pab", 0x6130},
    {"COLSHAPE_sentinel", 0x7A8E},
    {"COLSHAPE_trash", 0xEEC1},
    {"COLMESH_tapis", 0x5A91},
};

// One family as the loop sees it: the family number passed as the second argument to every lookup,
// and its row table with the row count.
struct ExpectedFamily {
    int family;
    const ExpectedRecord *records;
    // Bounds the row-by-row check. Indexes from count up to the family's capacity must hold no
    // name.
    size_t count;
};

// The count is the array's byte size divided by one row's size, so records must name a real array,
// not a pointer. The macro is used only in FAMILIES and is undefined right after.
#define FAMILY(family, records) {family, records, sizeof records / sizeof records[0]}
// The order here is only the order of checking; each family is looked up on its own.
const ExpectedFamily FAMILIES[] = {
    FAMILY(CTRL_ANM, ANM_RECORDS),       FAMILY(CTRL_ENV, ENV_RECORDS),   FAMILY(CTRL_MIND, MIND_RECORDS),
    FAMILY(CTRL_NODE, NODE_RECORDS),     FAMILY(CTRL_BODY, BODY_RECORDS), FAMILY(CTRL_ATTACK, ATTACK_RECORDS),
    FAMILY(CTRL_MAP, MAP_RECORDS),       FAMILY(CTRL_ENTITY, ENTITY_RECORDS),
};
#undef FAMILY

// Adds nothing to kindstest::GameLibs. The lists read below are whatever is registered once its
// set-up has run.
class ControllerIds : public kindstest::GameLibs {};

// After the start-up's registration (defaults, controller lists, kinds)
// each family holds exactly its expected records, in order, each with a
// function except the node family's default.
TEST_F(ControllerIds, EveryListGivesItsExpectedIndexesAndIds)
{
    // Every family is walked index by index. Each failure message carries the family number and
    // the index, or the row's name.
    for (const ExpectedFamily &f : FAMILIES) {
        for (size_t i = 0; i < f.count; i++) {
            const ExpectedRecord &want = f.records[i];
            // The lookups take an int index. Every table here is far shorter than the int range,
            // so the cast keeps the value.
            const char *name = getControllerNameByIndex((int)i, f.family);
            // ASSERT stops the test at the first missing name, because building a std::string from
            // a null pointer on the next check is not allowed.
            ASSERT_NE(name, nullptr) << f.family << " " << i;
            EXPECT_EQ(std::string(name), want.name) << "family " << f.family << " record " << i;
            // The registered id is checked against the table, and the table is then checked
            // against nameHash. A wrong registration and a wrong row therefore fail different
            // checks.
            EXPECT_EQ(getControllerIdByIndex((int)i, f.family), want.id) << want.name;
            EXPECT_EQ(nameHash(want.name), want.id) << want.name;
            // Every record except node index 0 must have a controller function.
            if (!(f.family == CTRL_NODE && i == 0)) {
                EXPECT_NE(getControllerByIndex((int)i, f.family), nullptr) << want.name;
            }
        }
        // Nothing registered beyond the table.
        for (uint32_t i = (uint32_t)f.count; i < getControllerCapacity(f.family); i++) {
            // Slots past the table, up to getControllerCapacity, count as empty when their name is
            // either null or an empty string.
            const char *name = getControllerNameByIndex((int)i, f.family);
            EXPECT_TRUE(name == nullptr || name[0] == 0) << "family " << f.family << " record " << i << " " << name;
        }
    }
}

} // namespace
