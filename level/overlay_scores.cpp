// The high-score screen: the table's ten rows and the players' name entry.
#include "level/overlay.h"

#include "level/instance_runtime.h"

#include "console/console_screen.h"
#include "platform/input.h"
#include "port/glfw2.h"
#include "raster/raster.h"
#include "sound/sound_layer.h"

#include <cctype>
#include <cstdio>
#include <cstring>

// Characters the window system typed while a name is entered. The key
// table maps keys as on a French keyboard; the window system's character
// input follows the player's own layout, so it is preferred whenever it
// delivered something.
//
// A press that carries on from play types nothing. The keyboard's key
// repeat of a key held since before the entry (Space, the launch key, held
// as the last ball fell) is no typing: the keys the window system reports
// are followed from the entry's start, seeded with those already down, and
// a press of a key already down is a repeat, whose character is dropped.
//
// A character and an erase typed between two frames keep their order: the
// number of characters typed before the frame's first Delete or Backspace
// is noted as the erase comes.
enum { NAME_CHAR_QUEUE = 16 };
static int nameChars[NAME_CHAR_QUEUE];
static int nameCharCount;
static bool nameCharsTaken;
static uint8_t nameKeysDown[GLFW_KEY_LAST + 1];
// The character that comes next was typed by a key repeat.
static bool nameKeyRepeated;
// Characters typed before this frame's first erase, -1 when none came.
static int nameCharsBeforeErase = -1;

static void onNameKey(int key, int action)
{
    if (key < 0 || key > GLFW_KEY_LAST)
        return;
    if (action == GLFW_PRESS) {
        nameKeyRepeated = nameKeysDown[key] != 0;
        nameKeysDown[key] = 1;
        if (!nameKeyRepeated && (key == GLFW_KEY_DEL || key == GLFW_KEY_BACKSPACE) && nameCharsBeforeErase < 0)
            nameCharsBeforeErase = nameCharCount;
    } else {
        nameKeyRepeated = false;
        nameKeysDown[key] = 0;
    }
}

static void onNameChar(int character, int action)
{
    bool repeated = nameKeyRepeated;
    nameKeyRepeated = false;
    if (action == GLFW_PRESS && !repeated && character >= 32 && character < 127 && nameCharCount < NAME_CHAR_QUEUE)
        nameChars[nameCharCount++] = character;
}

static void takeNameEntryCharacters(void)
{
    if (nameCharsTaken)
        return;
    nameCharCount = 0;
    nameCharsBeforeErase = -1;
    nameKeyRepeated = false;
    for (int key = 0; key <= GLFW_KEY_LAST; key++)
        nameKeysDown[key] = glfwGetKey(key) == GLFW_PRESS;
    glfwSetKeyCallback(onNameKey);
    glfwSetCharCallback(onNameChar);
    nameCharsTaken = true;
}

void releaseNameEntryCharacters(void)
{
    if (!nameCharsTaken)
        return;
    nameCharsTaken = false;
    nameCharCount = 0;
    nameCharsBeforeErase = -1;
    glfwSetKeyCallback(nullptr);
    consoleListenForCharacters();
}

int namingPlayer(const LevelManager *level)
{
    if ((int8_t)level->nameEntryRow[0] >= 0)
        return 0;
    if ((int8_t)level->nameEntryRow[1] >= 0)
        return 1;
    return -1;
}

int acceptNameCharacter(int c)
{
    if (c <= 0 || c > 255)
        return 0;
    c = toupper(c);
    if ((c >= '0' && c <= 'Z') || c == ' ')
        return c;
    return 0;
}

int applyNameEntryKeys(HighScoreRow *row, OverlayState *state, const NameEntryKeys &keys)
{
    if (state->nameCursor < 0 || state->nameCursor > 5)
        state->nameCursor = 0;
    if (keys.enter)
        return 1;
    // 1 when the character was the name's sixth.
    auto type = [&](int c) {
        row->name[state->nameCursor++] = (char)c;
        return state->nameCursor >= 6;
    };
    int c = acceptNameCharacter(keys.character);
    if (c != 0 && keys.erase && keys.characterFirst) {
        if (type(c))
            return 1;
        c = 0;
    }
    if (keys.erase) {
        row->name[state->nameCursor] = ' ';
        if (state->nameCursor > 0) {
            state->nameCursor--;
            row->name[state->nameCursor] = ' ';
        }
    }
    return c != 0 && type(c) ? 1 : 0;
}

// This frame's erase and the character of its first key that went down:
// the window system's when it typed one, with the order of the two as they
// came; else, without an erase, the key table's.
static void typedKeys(NameEntryKeys *keys)
{
    keys->erase = isKeyPressed(GLFW_KEY_DEL) || isKeyPressed(GLFW_KEY_BACKSPACE) || nameCharsBeforeErase >= 0;
    if (nameCharCount > 0) {
        keys->character = nameChars[0];
        keys->characterFirst = nameCharsBeforeErase > 0;
    } else if (!keys->erase) {
        uint16_t typed[1];
        if (listKeysPressed(typed, 1) > 0)
            keys->character = typed[0];
    }
    nameCharCount = 0;
    nameCharsBeforeErase = -1;
}

static void paddedName(const HighScoreRow &row, char out[7])
{
    int i = 0;
    for (; i < 6 && row.name[i] != '\0'; i++)
        out[i] = row.name[i];
    for (; i < 6; i++)
        out[i] = ' ';
    out[6] = '\0';
}

static void nameEntry(LevelManager *level, OverlayState *state, Entity *player, int naming)
{
    int r = (int8_t)level->nameEntryRow[naming];
    if (r >= HIGH_SCORE_ROWS) {
        level->nameEntryRow[naming] = NO_NAME_ENTRY;
        return;
    }
    if (r == 0 && state->bannerSoundPlayed == 0) {
        stopAllVoices();
        overlayPlaySample("bestscore.wav", 1);
        state->bannerSoundPlayed = 1;
    }
    int slow = state->pulseSlow;
    overlayTextCentred(0.5f, 494.0f / 600.0f, slow, slow, slow, slow, slow, slow,
                       naming == 0 ? "PLAYER 1 ENTER YOUR NAME" : "PLAYER 2 ENTER YOUR NAME");
    HighScoreRow *row = &level->highScores.rows[r];
    if (state->nameClearPending) {
        memset(row->name, 0, 6);
        state->nameClearPending = 0;
        state->nameCursor = 0;
    }
    if (player == nullptr) {
        releaseNameEntryCharacters();
        return;
    }
    takeNameEntryCharacters();
    NameEntryKeys keys{};
    keys.enter = isKeyPressed(GLFW_KEY_ENTER) || isKeyPressed(GLFW_KEY_KP_ENTER);
    if (!keys.enter)
        typedKeys(&keys);
    if (!applyNameEntryKeys(row, state, keys))
        return;
    if (state->bannerSoundPlayed) {
        stopAllVoices();
        overlayPlaySample("himusic.wav", 1);
    }
    state->nameCursor = 0;
    state->nameClearPending = 1;
    level->nameEntryRow[naming] = NO_NAME_ENTRY;
    releaseNameEntryCharacters();
}

static void drawTable(LevelManager *level, OverlayState *state)
{
    int fast = state->pulseFast, mid = state->pulseMid, slow = state->pulseSlow;
    int x0 = 0, unused = 0;
    znToScreenPixels(&x0, &unused, 0.1f, 0.0f);
    char text[OVERLAY_TEXT_SIZE];
    snprintf(text, sizeof(text), "%32u", level->highScores.rows[0].score);
    int r1 = x0 + getTextWidth(text);
    int r2 = r1 + getTextWidth("- 000 ");
    int named = -1;
    if ((int8_t)level->nameEntryRow[0] >= 0)
        named = (int8_t)level->nameEntryRow[0];
    else if ((int8_t)level->nameEntryRow[1] >= 0)
        named = (int8_t)level->nameEntryRow[1];
    for (int k = 0; k < HIGH_SCORE_ROWS; k++) {
        const HighScoreRow &row = level->highScores.rows[k];
        int x = 0, y = 0;
        znToScreenPixels(&x, &y, 0.0f, (156.0f + 26.0f * k) / 600.0f);
        int m0 = k == 0 ? fast : mid, m1 = mid, m2 = k == 0 ? 32 : 100;
        if (k != 0)
            m1 = slow;
        char name[7];
        paddedName(row, name);
        if (k == named)
            overlayTextAt(x0, y, fast, fast, fast, fast, fast, fast, name);
        else
            overlayTextAt(x0, y, mid, mid, mid, m0, m1, m2, name);
        snprintf(text, sizeof(text), "%10d", (int)row.score);
        overlayTextAt(r1 - getTextWidth(text), y, mid, mid, mid, m0, m1, m2, text);
        snprintf(text, sizeof(text), "%s", "-      ");
        overlayTextAt(r2 - getTextWidth(text), y, mid, mid, mid, m0, m1, m2, text);
        snprintf(text, sizeof(text), "  %03d", row.level);
        overlayTextAt(r2 - getTextWidth(text), y, mid, mid, mid, m0, m1, m2, text);
        if (k == named) {
            char head[7];
            memcpy(head, name, sizeof(head));
            int cursor = state->nameCursor < 0 ? 0 : state->nameCursor > 6 ? 6 : state->nameCursor;
            head[cursor] = '\0';
            overlayTextAt(x0 + getTextWidth(head), y + 3, 255, 255, 255, 255, 255, 255, "_");
        }
    }
}

void drawHighScoreScreen(LevelManager *level, OverlayState *state)
{
    Entity *player = getInstanceEntity(level->playerInstance[0]);
    if (level->gameType == GAME_DEMO) {
        level->nameEntryRow[0] = NO_NAME_ENTRY;
        level->nameEntryRow[1] = NO_NAME_ENTRY;
    }
    int naming = namingPlayer(level);
    if (naming >= 0)
        nameEntry(level, state, player, naming);
    else
        releaseNameEntryCharacters();
    drawTable(level, state);
}
