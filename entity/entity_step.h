// The post-think road shared by most kinds: position history, pad input or
// the mind, the three orientation turns and the animation step; the fixed
// step counter the game rules use as their clock.
#pragma once

#include <cstdint>

struct Entity;

// Level, console and kind services the step reads (the level object, the
// console, the camera and cursor kinds). A null entry gives the neutral
// result noted beside it.
struct EntityStepSeams {
    int (*consoleShown)();                    // 0
    int (*keyHeld)(int code);                 // the platform's isKeyDown
    int (*levelMode)(Entity *level);          // 0 (1 = edit mode)
    uint32_t (*levelFlags)(Entity *level);    // 0
    Entity *(*focusEntity)(Entity *level);    // nullptr
    Entity *(*editCursor)(Entity *level);     // nullptr
    int (*cursorPointerMode)(Entity *cursor); // 2
    int (*cameraMode)(Entity *camera);        // 0 (bits 0-2 of the mode byte)
};
void setEntityStepSeams(const EntityStepSeams *seams); // nullptr clears
const EntityStepSeams &stepSeams();

constexpr int KEY_RIGHT_SHIFT = 288;
constexpr uint32_t LEVEL_FLAG_MINDS_SUSPENDED = 0x20000;

constexpr uint32_t ENTITY_FLAG_MARKED = 0x1;
constexpr uint32_t ENTITY_FLAG_TURN_LOCAL = 0x2000;  // controller in bits 14-16
constexpr uint32_t ENTITY_FLAG_TURN_WORLD = 0x40000; // controller in bits 19-21
constexpr uint32_t ENTITY_FLAG_TURN_ANIM = 0x800000; // controller in bits 24-26

// Number of fixed steps since the level configuration was read.
uint32_t getStepCounter();
void resetStepCounter();
void advanceStepCounter();
// How often the counter restarted (once per level load): a rule that
// remembers a counter value tells by it that the value is from another
// level.
uint32_t getStepCounterRestarts();

// Reads pad1 from the first input device and pad2 from the second (each
// when the entity has it).
void readEntityPads(Entity *entity);
// The edit mode's live input: reads both pads from the entity's devices when
// it may take them (flag bit 0, right Shift up, console hidden, the edit
// cursor's pointer mode 2, the focus camera's mode 4 or less); 1 when read.
int readEntityPadsLive(Entity *entity);
// 0 without input1; else the animation step's result.
int stepEntityControllers(Entity *entity);
void stepEntityMotion(Entity *entity);
Entity *latchEntityStateFlags(Entity *entity);
void updateMoveDirectionFlags(Entity *entity);
