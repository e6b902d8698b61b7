#include "tools/timer/library.h"

#include "tools/timer/console.h"
#include "tools/timer/containers.h"
#include "tools/timer/dynstring.h"
#include "tools/timer/system.h"

namespace {

// The library's global objects; none of the timer's operations read the
// date formats, the file-move entry or the handle table, but they exist
// for the whole run like the rest of the library's state.
struct LibraryGlobals {
    bool started = false;
    void *moveFileEntry = nullptr;
};

constinit DynString emptyString;
constinit DynString dateFormat;
constinit DynString dateTimeFormat;
constinit DynString timeFormat;
constinit HashTable timerHandleTable;
LibraryGlobals libraryGlobals;

} // namespace

void timerLibraryStartup()
{
    if (libraryGlobals.started)
        return;
    libraryGlobals.started = true;
    stringInit(&emptyString);
    installOutOfMemoryHandler();
    stringAssignText(&dateFormat, "m/d/y");
    stringAssignText(&dateTimeFormat, "m/d/y h:ii:ssap");
    stringAssignText(&timeFormat, "h:ii:ssap");
    libraryGlobals.moveFileEntry = lookupKernelEntry("renameat2");
    (void)timerHandleTable;
}
