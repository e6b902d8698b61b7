// The front end's two screens: the mode menu, where the one- and
// two-player keys start a game and, while nobody plays, the attract loop
// alternates the high-score page and a demo level; and the high-score
// page, which goes back after its time or on a key.
#include "controllers/breaker_anm.h"

#include <cstdio>

#include "controllers/anm_controllers_local.h"
#include "controllers/breaker_anm_local.h"
#include "entity/config_slot.h"
#include "entity/controller.h"
#include "kinds/craft.h"
#include "kinds/kind_template.h"
#include "kinds/scroll.h"
#include "level/high_scores.h"
#include "level/instance_runtime.h"
#include "level/instances.h"
#include "level/level.h"
#include "platform/input.h"
#include "platform/math_tables.h"
#include "port/glfw2.h"
#include "sound/sample_bank.h"
#include "sound/sound_layer.h"

using namespace anm;

namespace {

// The two-player request and start: the second pad's bit 7.
constexpr uint16_t PAD_TWO_PLAYERS = 1u << ACTION_EDITOR_MODE;
// Keys of the keyboard layer (the French layout's '1' and '2' keys are
// '&' and 'É').
constexpr int KEY_AMPERSAND = 38;
constexpr int KEY_E_ACUTE = 201;

constexpr int MENU_CHOICE_FRAME = 16;
// The intro's last characters start the attract loop's next page.
constexpr int INTRO_END_MARGIN = 20;
// Seconds the high-score page stays: after a game, and in the attract loop.
constexpr double HIGH_PAGE_GAME_SECONDS = 241.0;
constexpr double HIGH_PAGE_ATTRACT_SECONDS = 33.0;

struct FrontEndState {
    int32_t attractToggle; // 1: the loop last went to the high-score page
    double highPageStart;  // seconds, the high-score page's clock
    // Enter went down in a step while a name was being typed: the overlay,
    // drawn after the steps, ends the entry with it.
    bool enterWhileNaming;
};
FrontEndState frontState;

// The first key listed as held, as its character.
uint16_t firstKeyHeld()
{
    uint16_t key = 0;
    listKeysDown(&key, 1);
    return key;
}

bool levelExitRuns(const LevelManager *level)
{
    return (level->levelFlags & LEVEL_FLAG_EXIT) != 0;
}

bool nameEntryPending(const LevelManager *level)
{
    return (int8_t)level->nameEntryRow[0] >= 0 || (int8_t)level->nameEntryRow[1] >= 0;
}

// The start requests of the keys and pads, held in the third OR masks:
// THROW of the first pad asks for one player, bit 7 of the second for two.
void recordStartRequests(Entity *menu)
{
    PadState &pad1 = menu->pad1, &pad2 = menu->pad2;
    uint16_t first = firstKeyHeld();
    bool one = isKeyDown(KEY_AMPERSAND) || isKeyDown(GLFW_KEY_KP_1) || first == '1' || first == '&' ||
               (pad2.current & PAD_TWO_PLAYERS) != 0 || isKeyDown(GLFW_KEY_F1) ||
               ((pad1.current | pad2.current) & PAD_THROW) != 0;
    bool two = isKeyDown(KEY_E_ACUTE) || isKeyDown(GLFW_KEY_KP_2) || first == '2' || first == 'e' ||
               isKeyDown(GLFW_KEY_F2);
    if (one)
        pad1.orMask3 |= PAD_THROW;
    if (two)
        pad2.orMask3 |= PAD_TWO_PLAYERS;
    if ((pad2.current & PAD_TWO_PLAYERS) != 0)
        pad2.orMask3 |= PAD_THROW;
}

void playMenuSample(const char *name)
{
    playSample(findSample(name), 0, 0.5f, 1.0f, 0);
}

// A new game of one or two players: both players start from nothing, and
// the menu takes its action state, on which the scroll kind starts the
// first level.
void startGame(Entity *menu, LevelManager *level, int players)
{
    playMenuSample(players == 1 ? "1p.wav" : "2p.wav");
    level->gameType = (uint32_t)players;
    level->currentPlayer = 0;
    clearSavedBricks();
    for (int p = 0; p < 2; p++) {
        level->playerScore[p] = 0;
        level->playerLives[p] = 0;
        level->playerLevel[p] = 0;
    }
    menu->stateBits |= STATE_THROW;
}

// The scroll holder placed from the "intro" configuration whose text is
// within its last characters.
bool introNearItsEnd(const ScrollEntity *scroll, int intro)
{
    if (!isEntityActive(scroll) || scroll->instance < 0)
        return false;
    const InstanceRecord *r = getInstanceRecord(scroll->instance);
    return r != nullptr && r->configHandle == intro &&
           (int)scroll->textIndex >= (int)scroll->textLength - INTRO_END_MARGIN;
}

// Each time the intro comes to its end the loop goes on: to the high-score
// page, then to a demo of one of the levels 0 to 3, and so on. The exit
// it starts takes some steps; meanwhile the loop waits.
void stepAttractLoop(LevelManager *level)
{
    int intro = findConfig("intro", KIND_SCROLL);
    if (intro < 0)
        return;
    uint32_t n = 0;
    Entity **scrolls = activeEntitiesOfKind(KIND_SCROLL, &n);
    for (uint32_t i = 0; i < n; i++) {
        if (levelExitRuns(level) || !introNearItsEnd(static_cast<ScrollEntity *>(scrolls[i]), intro))
            continue;
        frontState.attractToggle = frontState.attractToggle == 0 ? 1 : 0;
        // The high-score page keeps the game type it finds, and its time
        // with it: the short one after a demo, the long one otherwise.
        if (frontState.attractToggle != 0) {
            std::snprintf(level->nextLevelName, sizeof level->nextLevelName, "%s", "high");
        } else {
            level->gameType = GAME_DEMO;
            std::snprintf(level->nextLevelName, sizeof level->nextLevelName, "level%03d", (int)randomRange(0, 4));
        }
        startLevelSwitch(LEVEL_SWITCH_DEMO_END);
    }
}

// A key that leaves the high-score page: the second pad, or one of the
// confirming and start keys just pressed, or '1' or '2' held first.
bool leavingKey(const Entity *page)
{
    static const int KEYS[] = {GLFW_KEY_ENTER, GLFW_KEY_KP_ENTER, GLFW_KEY_SPACE, GLFW_KEY_ESC,
                               KEY_AMPERSAND,  KEY_E_ACUTE,       GLFW_KEY_F1,    GLFW_KEY_F2};
    if (page->pad2.pressed != 0)
        return true;
    for (int key : KEYS)
        if (isKeyPressed(key))
            return true;
    uint16_t first = firstKeyHeld();
    return first == '1' || first == '2';
}

} // namespace

void resetFrontEndState(void)
{
    frontState.attractToggle = 0;
    frontState.highPageStart = 0.0;
    frontState.enterWhileNaming = false;
}

// The choices of the menu are taken from frame 16 of its animation on;
// before that, presses are only recorded and the attract loop runs.
int ANM_MenuDrovek(Entity *e, NodeSlot *node, void *)
{
    if (e->kind != KIND_SCROLL)
        return 0;
    LevelManager *level = currentLevel;
    if (node == nullptr || level == nullptr)
        return 1;
    ScrollEntity *menu = static_cast<ScrollEntity *>(e);
    holdMenuDirection(menu->pad1);
    recordStartRequests(menu);
    if (node->frame < MENU_CHOICE_FRAME) {
        stepAttractLoop(level);
        runAnimMotionStep(menu, node, MOTION_STEP_FULL);
        return 1;
    }
    takeMenuChoice(menu);
    // One start per game: not again while the level's exit runs.
    if ((menu->stateBits & STATE_THROW) != 0 || levelExitRuns(level))
        return 1;
    // The two-player request also makes the one-player one, so it is
    // asked first: otherwise a held '2' would start a game of one.
    if ((menu->pad2.current & PAD_TWO_PLAYERS) != 0)
        startGame(menu, level, 2);
    else if ((menu->pad1.current & PAD_THROW) != 0)
        startGame(menu, level, 1);
    return 1;
}

// The page's clock starts again while the level fades in. It leaves once,
// by time or key, and never while a player is entering a name; running
// out of time saves the table. The Enter that ends the last name is a key
// that leaves: the overlay reads it after this step, so the next step
// takes it.
int ANM_HighDrovek(Entity *e, NodeSlot *node, void *)
{
    if (e->kind != KIND_SCROLL)
        return 0;
    LevelManager *level = currentLevel;
    if (node == nullptr || level == nullptr)
        return 1;
    double now = glfwGetTime();
    if ((level->levelFlags & LEVEL_FLAG_FADE) != 0)
        frontState.highPageStart = now;
    bool attract = level->gameType == GAME_DEMO;
    if (attract)
        stopAllVoices();
    double limit = attract ? HIGH_PAGE_ATTRACT_SECONDS : HIGH_PAGE_GAME_SECONDS;
    bool timeUp = now - frontState.highPageStart > limit;
    bool naming = nameEntryPending(level);
    bool nameConfirmed = !naming && frontState.enterWhileNaming;
    frontState.enterWhileNaming = naming && (isKeyPressed(GLFW_KEY_ENTER) || isKeyPressed(GLFW_KEY_KP_ENTER));
    if (!naming && !levelExitRuns(level) && (timeUp || nameConfirmed || leavingKey(e))) {
        level->playerScore[0] = level->playerScore[1] = 0;
        // A key leaves without saving here; after a game the exit saves
        // the table anyway, as the scores are cleared.
        if (timeUp)
            saveHighScores(level);
        startLevelSwitch(LEVEL_SWITCH_DEMO_END);
    }
    runAnimMotionStep(e, node, MOTION_STEP_FULL);
    return 1;
}
