// Scene slots: allocation, unloading and the current scene.
#include <cstring>

#include "engine/engine_local.h"
#include "engine/material.h"
#include "engine/object.h"
#include "engine/scene.h"
#include "engine/sequence.h"

// Zeroes all config.maxScenes records, so every slot reads as unused. It also zeroes the used
// count and sets lastScene to -1, which znNewScene then passes to the free-slot search as its
// starting hint.
void znResetScenes(void)
{
    EngineState &e = engineState;
    std::memset(e.scenes, 0, sizeof(ZnScene) * (size_t)e.config.maxScenes);
    e.scenesUsed = 0;
    e.lastScene = -1;
}

int znNewScene(void)
{
    EngineState &e = engineState;
    int count = e.config.maxScenes;
    // The search is given the slot handed out last. It accepts any slot whose record is not marked
    // used, and it gives a negative index when every slot is taken; that index is passed on as -1.
    int index = znFindFreeSlot(e.scenes, count, e.lastScene,
                               [](const ZnScene *r) { return !znSceneUsed(r); });
    if (index < 0)
        return -1;
    ZnScene *scene = &e.scenes[index];
    *scene = ZnScene{};
    scene->camera = -1;
    scene->state = ZN_SCENE_USED;
    e.lastScene = index;
    ++e.scenesUsed;
    return index;
}

// Frees each node of the scene's sequence list: it releases the node's sequence, clears the node's
// used bit and its link, and lowers the global node count. next is read first because the node's
// own link is cleared inside the loop.
static void releaseSequenceList(ZnScene *scene)
{
    EngineState &e = engineState;
    ZnSequenceNode *node = scene->sequences;
    while (node) {
        ZnSequenceNode *next = node->next;
        znReleaseSequence(node->sequence);
        node->flags &= (uint8_t)~ZN_SEQUENCE_NODE_USED;
        node->next = nullptr;
        --e.sequenceNodesUsed;
        node = next;
    }
    scene->sequences = nullptr;
}

// Teardown runs in this order: objects, then sequences, then material references, and only then is
// the record zeroed. next is read before each removal so the walk never follows a node after it
// has been removed.
void znUnloadScene(int scene)
{
    EngineState &e = engineState;
    if (!znValidScene(scene) || !znSceneUsed(&e.scenes[scene]))
        return;
    ZnScene *record = &e.scenes[scene];
    ZnObjectNode *node = record->objects;
    while (node) {
        ZnObjectNode *next = node->next;
        znRemoveObjectFromScene(scene, node->object->index);
        node = next;
    }
    releaseSequenceList(record);
    // The loop relies on each removal to shrink the count or drop the list head. It stops as soon
    // as the count reaches 0 or the list is empty.
    while (record->materialCount != 0 && record->materials)
        znRemoveSceneMaterial(scene, record->materials->material);
    *record = ZnScene{};
    --e.scenesUsed;
    // Only the cached record pointer is cleared. currentScene keeps its index, so
    // znGetCurrentScene still returns the unloaded slot.
    if (e.currentScene == scene)
        e.currentSceneRecord = nullptr;
}

void znUnloadAllScenes(void)
{
    EngineState &e = engineState;
    for (int i = 0; i < e.config.maxScenes; ++i)
        if (znSceneUsed(&e.scenes[i]))
            znUnloadScene(i);
}

void znReleaseSceneSequences(int scene)
{
    EngineState &e = engineState;
    if (!znValidScene(scene) || !znSceneUsed(&e.scenes[scene]))
        return;
    releaseSequenceList(&e.scenes[scene]);
    e.scenes[scene].sequenceCount = 0;
}

// An out-of-range index leaves the current scene unchanged but is still returned as given. Whether
// the slot is used is not checked.
int znSetCurrentScene(int scene)
{
    EngineState &e = engineState;
    if (znValidScene(scene)) {
        e.currentScene = scene;
        e.currentSceneRecord = &e.scenes[scene];
    }
    return scene;
}

int znGetCurrentScene(void)
{
    return engineState.currentScene;
}

// The object's index is its offset in the pool, and the object node at that same offset is used,
// so objects and nodes pair one to one. The node is appended at the tail, which keeps the scene's
// objects in link order.
void znLinkSceneObject(ZnScene *scene, ZnObject *object)
{
    EngineState &e = engineState;
    object->index = (int16_t)(object - e.objects);
    ZnObjectNode *node = &e.objectNodes[object->index];
    node->object = object;
    node->next = nullptr;
    ZnObjectNode **link = &scene->objects;
    while (*link)
        link = &(*link)->next;
    *link = node;
    ++scene->topObjects;
    object->stateFlags |= ZN_OBJECT_USED | ZN_OBJECT_TOP_LEVEL;
}

// sign +1 adds an object's mesh counts and -1 takes them back. The 16-bit counters wrap: with
// groups 10, groupCount 3 and sign -1, groups becomes 7.
void znCountObjectMesh(ZnScene *scene, const ZnObject *o, int sign)
{
    scene->vertices += (uint32_t)(sign * o->vertexCount);
    scene->groups = (uint16_t)(scene->groups + sign * o->groupCount);
    scene->triangleListGroups = (uint16_t)(scene->triangleListGroups + sign * o->triangleListGroups);
    scene->fanGroups = (uint16_t)(scene->fanGroups + sign * o->fanGroups);
    scene->stripGroups = (uint16_t)(scene->stripGroups + sign * o->stripGroups);
}
