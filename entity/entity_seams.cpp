/*
 * Keeps one copy of each service table and the print function in file-local state. Each setter
 * replaces a whole table, and nullptr resets it to all-null entries. The getters return
 * references, so they see later changes.
 */
#include "entity/entity_seams.h"

#include <cstdarg>
#include <cstdio>

namespace {

struct SeamState {
    EntityEngineSeams engine;
    EntitySoundSeams sound;
    EntityLevelSeams level;
    EntityPartSeams parts;
    void (*print)(const char *text);
};

SeamState seamState;

} // namespace

void setEntityEngineSeams(const EntityEngineSeams *seams) { seamState.engine = seams ? *seams : EntityEngineSeams{}; }
void setEntitySoundSeams(const EntitySoundSeams *seams) { seamState.sound = seams ? *seams : EntitySoundSeams{}; }
void setEntityLevelSeams(const EntityLevelSeams *seams) { seamState.level = seams ? *seams : EntityLevelSeams{}; }
void setEntityPartSeams(const EntityPartSeams *seams) { seamState.parts = seams ? *seams : EntityPartSeams{}; }

const EntityEngineSeams &engineSeams() { return seamState.engine; }
const EntitySoundSeams &soundSeams() { return seamState.sound; }
const EntityLevelSeams &levelSeams() { return seamState.level; }
const EntityPartSeams &partSeams() { return seamState.parts; }

void setEntityPrintFn(EntityPrintFn print) { seamState.print = print; }
EntityPrintFn getEntityPrintFn(void) { return seamState.print; }

void entityPrintf(const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    // Messages longer than 1023 characters are cut, as vsnprintf stops within the 1024-byte buffer
    // and terminates it.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (seamState.print != nullptr)
        seamState.print(text);
    else
        std::fputs(text, stdout);
}
