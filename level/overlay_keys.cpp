// The overlay's comfort keys: display mode, mute and volume.
#include "level/overlay.h"

#include "level/level_local.h"

#include "console/console.h"
#include "console/console_screen.h"
#include "platform/input.h"
#include "port/glfw2.h"
#include "raster/raster.h"
#include "sound/cd_audio.h"
#include "sound/sound_layer.h"

// Each held frame moves the scale by 0.01; going from 0.1 to 1.0 takes 90 frames. A dir of 0
// returns the scale unchanged.
float stepGlobalVolume(float scale, int dir)
{
    if (dir > 0) {
        scale += 0.01f;
        if (scale > 1.0f)
            scale = 1.0f;
    } else if (dir < 0) {
        scale -= 0.01f;
        if (scale < 0.1f)
            scale = 0.1f;
    }
    return scale;
}

void readOverlayComfortKeys(LevelManager *level, OverlayState *state)
{
    // On the high-score level, the keys are ignored while the console shows or while either player
    // names a row. This keeps the letters F, M and S free for typing.
    if (isHighScoreLevel(level) &&
        (consoleIsShown() || (int8_t)level->nameEntryRow[0] >= 0 || (int8_t)level->nameEntryRow[1] >= 0))
        return;
    if (isKeyPressed('F')) {
        // Flips between 0 and 1 on each press of F.
        state->displayModeToggle = state->displayModeToggle + 1 > 1 ? 0 : state->displayModeToggle + 1;
        disableSoundOutput();
        if (state->displayModeToggle == 1) {
            znEnable(ZN_ARCADE_EMULATION_MONITOR);
            consoleExecLine("g_fullscreen 2 ");
        } else {
            znEnable(ZN_ARCADE_MONITOR);
            consoleExecLine("g_fullscreen 0 ");
        }
    }
    if (isKeyPressed('M') || isKeyPressed('S')) {
        if (level->musicMuted == 0) {
            level->musicMuted = 1;
            disableSoundOutput();
            cdAudioClose();
        } else {
            enableSoundOutput();
            level->musicMuted = 0;
            cdAudioOpen();
        }
    }
    int dir = 0;
    // These keys are tested with isKeyDown, so the volume keeps stepping every frame while they
    // are held.
    if (isKeyDown(GLFW_KEY_KP_ADD) || isKeyDown(GLFW_KEY_F11) || isKeyDown(GLFW_KEY_UP))
        dir = 1;
    else if (isKeyDown(GLFW_KEY_KP_SUBTRACT) || isKeyDown(GLFW_KEY_F12) || isKeyDown(GLFW_KEY_DOWN))
        dir = -1;
    if (dir != 0) {
        level->volumeScale[0] = stepGlobalVolume(level->volumeScale[0], dir);
        setSoundVolume(127, 0);
    }
}
