// Start-up connects every seam through which the lower libraries call the
// ones above them (the entity engine, the level manager, the frame timer,
// the console): a seam left empty does nothing, silently, where the game
// needs it. Entries whose emptiness means "the library's own operation",
// and the few left empty on purpose, are named as such with the reason. A
// table that grows fails to compile here until its new entry is named.
#include "game_fixture.h"

#include "app/frame_timer.h"
#include "console/console_local.h"
#include "entity/child_entities.h"
#include "entity/entity_display.h"
#include "entity/entity_seams.h"
#include "entity/entity_step.h"
#include "entity/node_instances.h"
#include "entity/object_resources.h"
#include "entity/targeting.h"
#include "level/instance_runtime.h"
#include "level/instances.h"
#include "level/level_flow.h"
#include "level/level_grid.h"
#include "level/level_render.h"

namespace {

using Pointer = void (*)();

// A table of n function pointers (and nothing else but `extra` bytes).
template <typename Table> constexpr bool holds(size_t n, size_t extra = 0)
{
    return sizeof(Table) == n * sizeof(Pointer) + extra;
}

struct Seam {
    std::string name;
    bool connected;
};

#define CONNECTED(table, field) Seam{#table "." #field, (table).field != nullptr}
// An entry left empty on purpose: the library then runs its own operation.
#define OWN_OPERATION(table, field)
// An entry left empty on purpose for the reason given beside it.
#define LEFT_EMPTY(table, field)

TEST(StartUp, FillsEverySeamOfTheLowerLibraries)
{
    ASSERT_TRUE(gametest::startGameOnce()) << "the game did not start";

    const EntityEngineSeams &engine = engineSeams();
    const EntitySoundSeams &sound = soundSeams();
    const EntityLevelSeams &level = levelSeams();
    const EntityAnimSeams &anim = animSeams();
    const EntityChildSeams &child = childSeams();
    const EntityDisplaySeams &display = entityDisplaySeams();
    const EntityStepSeams &step = stepSeams();
    const EntityInstanceSeams &instance = instanceSeams();
    const EntityTargetSeams &target = targetSeams();
    const InstanceViewSeams &view = instanceViewSeams();
    const LevelCameraSeams &camera = levelCameraSeams();
    const GridEntitySeams &grid = gridEntitySeams();
    const LevelSoundSeams &levelSound = levelSoundSeams();
    const LevelLightSeams &light = levelLightSeams();
    const ConsoleScreenHooks &screen = consoleState.hooks;

    static_assert(holds<EntityEngineSeams>(7));
    static_assert(holds<EntitySoundSeams>(5, sizeof(Pointer)));
    static_assert(holds<EntityLevelSeams>(14));
    static_assert(holds<EntityAnimSeams>(12));
    static_assert(holds<EntityChildSeams>(6));
    static_assert(holds<EntityDisplaySeams>(8));
    static_assert(holds<EntityStepSeams>(8));
    static_assert(holds<EntityInstanceSeams>(12));
    static_assert(holds<EntityTargetSeams>(14));
    static_assert(holds<InstanceViewSeams>(2));
    static_assert(holds<LevelCameraSeams>(6));
    static_assert(holds<GridEntitySeams>(3));
    static_assert(holds<LevelSoundSeams>(1));
    static_assert(holds<LevelLightSeams>(1));
    static_assert(holds<ConsoleScreenHooks>(4));
    const Seam seams[] = {
        {"the entity library's messages", getEntityPrintFn() != nullptr},
        CONNECTED(engine, unloadScene),
        CONNECTED(engine, setTexturePath),
        CONNECTED(engine, removeObjectFromScene),
        CONNECTED(engine, getObjectAnimState),
        CONNECTED(engine, updateObjectMatrix),
        CONNECTED(engine, attachObject),
        CONNECTED(engine, detachObject),
        CONNECTED(sound, bindSampleBank),
        CONNECTED(sound, clearSampleBank),
        CONNECTED(sound, sampleSlotsInUse),
        CONNECTED(sound, releaseSample),
        CONNECTED(sound, stopSampleVoice),
        CONNECTED(level, updateEntityInLevel),
        // The drawing pass draws the level, its grid and then the other
        // kinds; told that player slots are present it would draw every
        // kind without the grid instead.
        LEFT_EMPTY(level, playerSlotsPresent)
        LEFT_EMPTY(level, focusFirstPlayer)
        CONNECTED(level, drawLevelGridAndStats),
        CONNECTED(level, loadInputRecording),
        CONNECTED(level, releaseInputRecording),
        // What a respawn in the level editor keeps of the focus and the
        // cursor: the game's own flow never respawns its focus.
        LEFT_EMPTY(level, getPlayerNodeTransform)
        LEFT_EMPTY(level, setPlayerNodeTransform)
        CONNECTED(level, saveInstanceState),
        CONNECTED(level, reloadInstanceConfig),
        LEFT_EMPTY(level, setFocusEntity)
        LEFT_EMPTY(level, cursorPosition)
        CONNECTED(level, playerInstance),
        CONNECTED(level, getInstanceEntity),
        OWN_OPERATION(anim, setObjectSequence)
        OWN_OPERATION(anim, setObjectFrame)
        OWN_OPERATION(anim, getObjectAnimState)
        OWN_OPERATION(anim, sequenceLength)
        OWN_OPERATION(anim, setObjectScale)
        OWN_OPERATION(anim, setObjectPosition)
        CONNECTED(anim, loadSample),
        CONNECTED(anim, playPositionalSample),
        CONNECTED(anim, updatePositionalVoice),
        OWN_OPERATION(anim, killChildren)
        OWN_OPERATION(anim, resetChildSlots)
        OWN_OPERATION(anim, spawnChildEntity)
        CONNECTED(child, getPlayerEntity),
        CONNECTED(child, setInstanceLink),
        CONNECTED(child, setInstanceSideBit),
        CONNECTED(child, checkpointPathLink),
        OWN_OPERATION(child, nodeMatrix)
        OWN_OPERATION(child, objectTransform)
        CONNECTED(display, cellLights),
        CONNECTED(display, lightSettings),
        OWN_OPERATION(display, setLight)
        CONNECTED(display, levelDisplayInfo),
        OWN_OPERATION(display, seconds)
        OWN_OPERATION(display, objectMatrix)
        OWN_OPERATION(display, childObject)
        OWN_OPERATION(display, drawObject)
        CONNECTED(step, consoleShown),
        OWN_OPERATION(step, keyHeld)
        CONNECTED(step, levelMode),
        CONNECTED(step, levelFlags),
        CONNECTED(step, focusEntity),
        CONNECTED(step, editCursor),
        CONNECTED(step, cursorPointerMode),
        CONNECTED(step, cameraMode),
        OWN_OPERATION(instance, addObjectToScene)
        OWN_OPERATION(instance, setObjectRotation)
        OWN_OPERATION(instance, setObjectRotationPacked)
        OWN_OPERATION(instance, setObjectPosition)
        OWN_OPERATION(instance, setObjectScale)
        OWN_OPERATION(instance, killAllChildren)
        CONNECTED(instance, isInstanceUsed),
        CONNECTED(instance, getInstanceFlags),
        CONNECTED(instance, getInstancePositionPtr),
        CONNECTED(instance, getInstanceOrientation),
        CONNECTED(instance, getCheckpointNextInstance),
        CONNECTED(instance, cameraTrackInstances),
        CONNECTED(target, hasInstanceRecord),
        CONNECTED(target, isInstanceUsed),
        CONNECTED(target, getInstanceEntity),
        CONNECTED(target, recordPosition),
        CONNECTED(target, recordOrientation),
        CONNECTED(target, recordLocalOrientation),
        CONNECTED(target, recordFlags),
        CONNECTED(target, recordKind),
        CONNECTED(target, isRecordDormant),
        CONNECTED(target, spawnInstance),
        CONNECTED(target, checkpointApply),
        CONNECTED(target, checkpointApplyRenderSettings),
        CONNECTED(target, cameraHeight),
        CONNECTED(target, cameraDistance),
        CONNECTED(view, followBox),
        CONNECTED(view, cameraModeWord),
        CONNECTED(camera, cameraModeWord),
        CONNECTED(camera, applyFollowBox),
        CONNECTED(camera, pickRadius),
        CONNECTED(camera, pickedEntity),
        CONNECTED(camera, cursorMode),
        CONNECTED(camera, cursorFlagWord),
        CONNECTED(grid, setCursorCell),
        CONNECTED(grid, setCursorPlacement),
        CONNECTED(grid, cameraModeWord),
        CONNECTED(levelSound, followRange),
        CONNECTED(light, castsShadow),
        {"the level's loading-done hook", getLevelLoadingDoneHook() != nullptr},
        {"the level's scroll-text hook", getLevelScrollTextHook() != nullptr},
        {"the level's load progress", getLevelLoadProgress() != nullptr},
        {"the frame timer's load-bars drawer", getLoadBarsDrawer() != nullptr},
        {"the console's print sink", consoleState.printSink != nullptr},
        CONNECTED(screen, reset),
        CONNECTED(screen, resetPrompts),
        CONNECTED(screen, clearText),
        CONNECTED(screen, releaseFont),
    };
    for (const Seam &seam : seams)
        EXPECT_TRUE(seam.connected) << seam.name << " is not connected";
}

} // namespace
