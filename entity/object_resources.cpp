/*
 * Loads, reloads and releases the scenes, masks, animations and samples named by an entity's
 * object and animation slots, and runs the per-step animation of each node. The engine's load and
 * enumeration calls report through plain callbacks, so the slot being loaded and the child-lookup
 * counters live in the file-wide resources state, which each loader sets before its engine call.
 * animateEntity walks the object and node chains in step, switching or looping sequences, starting
 * sounds and child groups and calling controllers. It then writes the first node's scale and
 * position and updates the collision volumes. The rebuild functions keep the entity's pose, remove
 * it, change its resources, spawn it again and restore the pose.
 */
#include "entity/object_resources.h"

#include <cstdio>
#include <cstring>

#include "engine/anim_file.h"
#include "engine/object.h"
#include "engine/posing.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "engine/sequence.h"
#include "entity/child_entities.h"
#include "entity/collision_volumes.h"
#include "entity/controller.h"
#include "entity/entity.h"
#include "entity/entity_lib.h"
#include "entity/entity_local.h"
#include "entity/entity_seams.h"
#include "entity/entity_step.h"
#include "entity/mask.h"
#include "entity/slot_pool.h"
#include "fs/filename.h"

namespace {

// The (entity, node slot, object slot) a posing call hands the trampoline.
struct NodeContext {
    Entity *entity;
    NodeSlot *node;
    ObjectSlot *object;
};

struct ResourceState {
    EntityAnimSeams seams;
    ObjectSlot *loadingObject; // written by the engine's load callbacks
    AnimSlot *loadingAnim;
    int chainTarget;           // child-node lookup: wanted position, then result
    // Children offered so far in a lookup; set to -1 once the wanted child is found.
    int chainCount;
    // Buffer for the found child's name, or null when only the id is wanted.
    char *chainName;
};

ResourceState resources;

// Path buffer size; buildPath fails rather than truncate a longer path.
constexpr int PATH_BYTES = 512;

// Data folder + base name with its extension set; false when too long.
bool buildPath(char (&path)[PATH_BYTES], int folder, const char *name, const char *extension)
{
    const char *dir = getDataFolder(folder, 1);
    // A null data folder gives the bare name. snprintf returns the untruncated length, so a
    // 600-character result makes n >= PATH_BYTES and the path is rejected.
    int n = std::snprintf(path, sizeof path, "%s%s", dir != nullptr ? dir : "", name);
    if (n < 0 || n >= PATH_BYTES)
        return false;
    return setFileExtension(path, extension) != nullptr;
}

// ---- Engine calls (seam or the engine's own) ----

int setSequence(int object, int sequence, ZnFrameCallback callback)
{
    if (resources.seams.setObjectSequence != nullptr)
        return resources.seams.setObjectSequence(object, sequence, 0, callback);
    return znSetObjectSequence(object, sequence, 0, callback);
}

int setFrame(int object, int frame, void *value)
{
    if (resources.seams.setObjectFrame != nullptr)
        return resources.seams.setObjectFrame(object, frame, value);
    return znSetObjectFrame(object, frame, value);
}

int objectSequenceLength(int object)
{
    // Zeroed first, so the length is 0 when the call writes nothing.
    int state[2] = {0, 0};
    if (resources.seams.getObjectAnimState != nullptr)
        resources.seams.getObjectAnimState(object, state);
    else
        znGetObjectAnimState(object, state);
    return state[0];
}

// -1 when the sequence does not exist.
int recordSequenceLength(int sequence)
{
    if (resources.seams.sequenceLength != nullptr)
        return resources.seams.sequenceLength(sequence);
    ZnSequence *s = sequence >= 0 ? znGetSequence(sequence) : nullptr;
    return s != nullptr ? znSequenceLength(s) : -1;
}

void stopVoice(int voice)
{
    if (soundSeams().stopSampleVoice != nullptr)
        soundSeams().stopSampleVoice(voice);
}

void releaseSampleHandle(int handle)
{
    if (handle >= 0 && soundSeams().releaseSample != nullptr)
        soundSeams().releaseSample(handle);
}

void killGroup(Entity *e, NodeSlot *n, int group)
{
    if (resources.seams.killChildren != nullptr)
        resources.seams.killChildren(e, n, group);
    else
        killChildren(e, n, group);
}

void resetGroup(Entity *e, NodeSlot *n, int group)
{
    if (resources.seams.resetChildSlots != nullptr)
        resources.seams.resetChildSlots(e, n, group);
    else
        resetChildSlots(e, n, group);
}

// ---- Loading ----

int storeFirstObject(int index)
{
    // Records the offered object in the slot being loaded and returns 0, where storeAuxObject
    // returns 1.
    resources.loadingObject->object = static_cast<int16_t>(index);
    return 0;
}

int storeAuxObject(int index)
{
    ZnObject *o = znGetObject(index);
    // Bit 1 of the object's state flags marks the object to keep.
    if (o != nullptr && (o->stateFlags & ZN_OBJECT_TOP_LEVEL) != 0)
        resources.loadingObject->auxObject = static_cast<int16_t>(index);
    // Each top-level object offered overwrites auxObject, so the last one offered is kept.
    return 1;
}

// Same test, but returns 0, where storeAuxObject returns 1; used when the second scene is loaded
// as a new scene.
int storeAuxFirstOnly(int index)
{
    storeAuxObject(index);
    return 0;
}

int storeSequence(int sequence)
{
    resources.loadingAnim->animHandle = static_cast<int16_t>(sequence);
    return 0;
}

// Step 2: the slot's scene as a new scene slot, its first object listed.
void loadSceneAsNew(ObjectSlot *slot, const char *name, ZnIndexFn offer)
{
    char path[PATH_BYTES];
    // On a too-long path or an engine failure, slot->scene holds the error code instead of a scene
    // index.
    if (!buildPath(path, FOLDER_SCENES, name, ".znscene")) {
        slot->scene = ZN_ERR_NAME;
        printSceneLoadError(ZN_ERR_NAME, name);
        return;
    }
    ZnSceneInfo info{};
    int scene = znLoadSceneFile(path, nullptr, &info, 0);
    if (scene < 0) {
        slot->scene = static_cast<int16_t>(scene);
        printSceneLoadError(scene, path);
        return;
    }
    slot->scene = static_cast<int16_t>(scene);
    // Must be set before the enumeration, because the offer callback writes through loadingObject.
    resources.loadingObject = slot;
    znForEachSceneObject(scene, offer);
}

// Clears auxObject first, so a slot without a second scene name has none. With a loaded first
// scene, the second is merged into it and its top-level objects become the aux object. Otherwise
// the second scene becomes the slot's own scene, and only the first object offered is tested.
void loadSecondScene(ObjectSlot *slot)
{
    slot->auxObject = -1;
    if (slot->scene2Name[0] == '\0')
        return;
    resources.loadingObject = slot;
    if (slot->scene >= 0) {
        char path[PATH_BYTES];
        if (!buildPath(path, FOLDER_SCENES, slot->scene2Name, ".znscene"))
            return;
        int result = znMergeSceneFile(path, slot->scene, storeAuxObject, 0);
        if (result < 0)
            printSceneLoadError(result, path);
    } else {
        loadSceneAsNew(slot, slot->scene2Name, storeAuxFirstOnly);
    }
}

void bindEnvironment(ObjectSlot *slot)
{
    slot->envFn = getControllerById(slot->envId, CTRL_ENV);
}

void loadSlotMask(ObjectSlot *slot)
{
    // Reset before the name check, so a slot without a mask name reads -1.
    slot->mask = -1;
    if (slot->maskName[0] == '\0')
        return;
    char path[PATH_BYTES];
    if (buildPath(path, FOLDER_MASKS, slot->maskName, ".neur"))
        slot->mask = loadMask(path);
}

// Clears the handle and ANIM_LOADED first, so an empty name, a too-long path or a failed load
// leaves the animation unloaded. Only a result of exactly 1 marks it loaded, even though
// storeSequence may already have written a handle.
void loadAnimation(ObjectSlot *slot, AnimSlot *anim)
{
    anim->animHandle = -1;
    anim->animFlags &= static_cast<uint16_t>(~ANIM_LOADED);
    if (anim->animName[0] == '\0')
        return;
    char path[PATH_BYTES];
    if (!buildPath(path, FOLDER_ANIMATIONS, anim->animName, ".znanim"))
        return;
    resources.loadingAnim = anim;
    ZnSceneInfo info{};
    int result = znLoadAnimFile(path, slot->scene, storeSequence, &info);
    if (result == 1)
        anim->animFlags |= ANIM_LOADED;
}

void loadAnimSample(AnimSlot *anim)
{
    // With an empty name only the flag is cleared and sound keeps its value;
    // loadObjectSlotResources sets it to -1 before calling this.
    anim->animFlags &= static_cast<uint16_t>(~ANIM_SOUND_LOADED);
    if (anim->soundName[0] == '\0')
        return;
    char path[PATH_BYTES];
    anim->sound = -1;
    // A too-long path or a null loadSample seam leaves sound at -1.
    if (buildPath(path, FOLDER_SAMPLES, anim->soundName, ".wav") && resources.seams.loadSample != nullptr)
        anim->sound = resources.seams.loadSample(path);
    if (anim->sound >= 0)
        anim->animFlags |= ANIM_SOUND_LOADED;
}

void releaseAnimSample(AnimSlot *anim)
{
    releaseSampleHandle(anim->sound);
    anim->sound = -1;
    anim->animFlags &= static_cast<uint16_t>(~ANIM_SOUND_LOADED);
}

AnimSlot *animAt(const ObjectSlot *slot, int index)
{
    if (index < 0 || slot->animChain < 0)
        return nullptr;
    return getAnimSlot(slot->animChain, index);
}

int soundMode(const AnimSlot *a)
{
    // Bits 9 and 10 of animFlags, giving 0 to 3; outside the console variant, a non-zero mode
    // makes leavePrevious stop the voice on a switch.
    return (a->animFlags >> 9) & 3;
}

bool hasSample(const AnimSlot *a)
{
    return a != nullptr && (a->animFlags & ANIM_SOUND_LOADED) != 0;
}

// ---- Animation step ----

struct AnimateOptions {
    // Spawn child groups and, outside the console variant, run the animation's controllers.
    bool runChildren;
    bool runEnvironment;
    bool console; // the console-shown variant
};

// Leaving P on a switch: its voice and child group.
void leavePrevious(Entity *e, NodeSlot *n, AnimSlot *p, const AnimateOptions &opt, bool clearOnlyWhenStopped)
{
    if (p == nullptr)
        return;
    if (hasSample(p)) {
        // The console variant always stops the voice; otherwise only a non-zero sound mode does.
        // The voice flag is cleared whenever the voice is stopped and, when clearOnlyWhenStopped
        // is false, also for a sample left playing.
        bool stop = opt.console || soundMode(p) != 0;
        if (stop)
            stopVoice(n->voice);
        if (stop || !clearOnlyWhenStopped)
            n->nodeFlags &= static_cast<uint8_t>(~NODE_VOICE);
    }
    // The previous animation's child group is killed whether or not it had a sample.
    killGroup(e, n, p->childGroup);
}

// Restarts the node at frame 0 on the animation's sequence, handing the engine the node-controller
// trampoline only outside the console variant. When fromRecord is set the length comes from the
// sequence record; otherwise it is read from the object after the sequence is set. A length of 0
// or less is stored as 0, which makes animateLoaded's end-of-sequence check fire at once.
void startSequence(NodeSlot *n, AnimSlot *c, const AnimateOptions &opt, bool fromRecord)
{
    ZnFrameCallback cb = (c->nodeFn != nullptr && !opt.console) ? nodeControllerTrampoline : nullptr;
    setSequence(n->object, c->animHandle, cb);
    n->frame = 0;
    int length = fromRecord ? recordSequenceLength(c->animHandle) : objectSequenceLength(n->object);
    n->length = static_cast<uint16_t>(length > 0 ? length : 0);
}

void runSound(Entity *e, NodeSlot *n, AnimSlot *c, bool startAtFrame)
{
    if (!hasSample(c))
        return;
    bool playing = (n->nodeFlags & NODE_VOICE) != 0;
    // With startAtFrame, the sample starts only on the animation's sound frame while no voice is
    // playing; without it, the sample starts whenever none is playing. A voice already playing is
    // updated instead.
    bool start = startAtFrame ? (n->frame == c->soundFrame && !playing) : !playing;
    if (start) {
        // Without the play seam the voice number is 0, but NODE_VOICE is still set.
        int voice = resources.seams.playPositionalSample != nullptr
                        ? resources.seams.playPositionalSample(e, c->sound, soundMode(c), 0)
                        : 0;
        n->voice = static_cast<uint8_t>(voice);
        n->nodeFlags |= NODE_VOICE;
    } else if (playing && resources.seams.updatePositionalVoice != nullptr) {
        resources.seams.updatePositionalVoice(e, n->voice, 0);
    }
}

// Holds the node at frame 0 with length 0. On a switch the previous animation is left, and when
// out of view its voice flag is cleared only if the voice was stopped. Without a switch the
// current child group is killed. In both cases the group is reset after the sound runs.
void animateNotLoaded(Entity *e, NodeSlot *n, AnimSlot *c, AnimSlot *p, bool switched, const AnimateOptions &opt,
                      bool outOfView)
{
    n->length = 0;
    n->frame = 0;
    if (switched)
        leavePrevious(e, n, p, opt, outOfView);
    else
        killGroup(e, n, c->childGroup);
    runSound(e, n, c, false);
    resetGroup(e, n, c->childGroup);
}

// A switch starts the sequence from frame 0. When the frame reaches the length, for example frame
// 30 of a 30-frame sequence, the sequence loops by killing, restarting and resetting the child
// group. Out of view no frame is sent to the engine object, but the counter still advances, so the
// animation keeps time.
void animateLoaded(Entity *e, NodeSlot *n, ObjectSlot *o, AnimSlot *c, AnimSlot *p, bool switched,
                   const AnimateOptions &opt, bool outOfView)
{
    if (switched) {
        leavePrevious(e, n, p, opt, outOfView);
        startSequence(n, c, opt, outOfView);
        resetGroup(e, n, c->childGroup);
    }
    if (n->frame >= n->length) {
        killGroup(e, n, c->childGroup);
        startSequence(n, c, opt, outOfView);
        resetGroup(e, n, c->childGroup);
    }
    runSound(e, n, c, true);
    if (!outOfView) {
        // The context lives on the stack and is handed over only for this setFrame call, during
        // which the trampoline may read it.
        NodeContext context{e, n, o};
        bool withContext = c->nodeFn != nullptr && !opt.console;
        setFrame(n->object, n->frame, withContext ? &context : nullptr);
    }
    n->frame = static_cast<uint16_t>(n->frame + 1);
}

// Outside the console variant, controllers run with runChildren. In it, they run only for entities
// without an instance whose kind is none of character, background, boss or craft.
bool runsControllers(const Entity *e, const AnimateOptions &opt)
{
    if (!opt.console)
        return opt.runChildren;
    return e->instance < 0 && e->kind != KIND_CHARACTER && e->kind != KIND_BACKGROUND && e->kind != KIND_BOSS &&
           e->kind != KIND_CRAFT;
}

void animateNode(Entity *e, ObjectSlot *o, NodeSlot *n, const AnimateOptions &opt)
{
    // A bound environment controller, when enabled outside the console variant, chooses the
    // current animation, and the choice is also stored as the slot's start animation.
    if (o->envFn != nullptr && opt.runEnvironment && !opt.console) {
        int a = o->envFn(e, n, nullptr);
        n->anim = static_cast<int16_t>(a);
        o->startAnim = static_cast<uint8_t>(a);
    }
    AnimSlot *c = animAt(o, n->anim);
    AnimSlot *p = animAt(o, n->prevAnim);
    if (c == nullptr)
        return;
    // Body and attack status bits, the latter from bits 5 to 7 of animFlags, are raised from the
    // current animation before any switching.
    if (!opt.console) {
        if (animBodyShape(*c) != 0)
            e->status |= ENTITY_STATUS_BODY;
        if (((c->animFlags >> 5) & 7) != 0)
            e->status |= ENTITY_STATUS_ATTACK;
    }
    bool switched = n->prevAnim != n->anim;
    bool outOfView = (e->flags & ENTITY_FLAG_OUT_OF_VIEW) != 0;
    bool loaded = (c->animFlags & ANIM_LOADED) != 0;
    // An out-of-view animation whose sequence record is gone is treated as not loaded, because its
    // length would come from that record.
    if (loaded && outOfView && recordSequenceLength(c->animHandle) < 0)
        loaded = false;
    if (loaded)
        animateLoaded(e, n, o, c, p, switched, opt, outOfView);
    else
        animateNotLoaded(e, n, c, p, switched, opt, outOfView);

    // Child groups spawn in the console variant regardless of runChildren.
    bool children = opt.console || opt.runChildren;
    if (c->childGroup >= 0 && children) {
        if (resources.seams.spawnChildEntity != nullptr)
            resources.seams.spawnChildEntity(e, n, c->childGroup);
        else
            spawnChildEntity(e, n, c->childGroup);
    }
    if (runsControllers(e, opt)) {
        int h = c->ctrlChain;
        for (int i = 0; i < c->ctrlCount && h >= 0; ++i, h = getNextCtrlSlotIndex(h)) {
            CtrlSlot *entry = getCtrlSlot(h, 0);
            if (entry == nullptr)
                break;
            if (entry->fn != nullptr)
                entry->fn(e, n, nullptr);
        }
    }
}

// Walks the object and node chains in step and stops at the first missing slot. prevAnim is set
// after each node, so the next step sees a switch only when anim changes in between.
void walkNodes(Entity *e, const AnimateOptions &opt)
{
    int oh = e->objectChain, nh = e->nodeChain;
    while (oh >= 0 && nh >= 0) {
        ObjectSlot *o = getObjectSlot(oh, 0);
        NodeSlot *n = getNodeSlot(nh, 0);
        if (o == nullptr || n == nullptr)
            break;
        animateNode(e, o, n, opt);
        n->prevAnim = n->anim;
        oh = getNextObjectSlotIndex(oh);
        nh = getNextNodeSlotIndex(nh);
    }
}

// ---- Child-node lookups ----

int chainVisit(int index, const char *name)
{
    if (resources.chainCount++ == resources.chainTarget) {
        resources.chainTarget = index;
        if (resources.chainName != nullptr)
            copyName(resources.chainName, ZN_NAME_SIZE, name != nullptr ? name : "");
        resources.chainCount = -1;
        return 0;
    }
    return 1;
}

// Returns the k-th child's id, or -1 for a negative object or k, or when fewer than k+1 children
// are offered. The shared counters mean lookups must not be nested, for instance from a callback.
int chainLookup(int object, int k, char *name)
{
    if (object < 0 || k < 0)
        return -1;
    resources.chainTarget = k;
    resources.chainCount = 0;
    resources.chainName = name;
    znForEachChainObject(object, chainVisit);
    resources.chainName = nullptr;
    return resources.chainCount == -1 ? resources.chainTarget : -1;
}

// ---- Rebuilding ----

struct KeptPose {
    // Pose saved across a remove and spawn; playerNode is filled only when the entity is the focus
    // and the level seam reports a transform.
    Vec4 position;
    PackedQuat orientation, localOrientation, animOrientation;
    Mat4 playerNode;
    bool focus;
    bool hasPlayerNode;
};

// A cursor's position lives wherever the level seam points, when it returns a location; every
// other entity uses its own position field.
Vec4 *positionField(Entity *e)
{
    if (e->kind == KIND_CURSOR && levelSeams().cursorPosition != nullptr) {
        Vec4 *p = levelSeams().cursorPosition(e);
        if (p != nullptr)
            return p;
    }
    return &e->position;
}

void keepPose(Entity *e, KeptPose &k)
{
    Entity *focus = (e->level != nullptr && stepSeams().focusEntity != nullptr) ? stepSeams().focusEntity(e->level)
                                                                               : nullptr;
    k.focus = focus == e;
    k.hasPlayerNode = k.focus && levelSeams().getPlayerNodeTransform != nullptr &&
                      levelSeams().getPlayerNodeTransform(e->level, &k.playerNode) != 0;
    k.position = *positionField(e);
    k.orientation = e->orientation;
    k.localOrientation = e->localOrientation;
    k.animOrientation = e->animOrientation;
}

// Makes the entity the focus again when it was, writes back the kept pose and, when the part seam
// is set, pushes it into the nodes.
void restorePose(Entity *e, const KeptPose &k)
{
    if (k.focus) {
        if (levelSeams().setFocusEntity != nullptr)
            levelSeams().setFocusEntity(e->level, e);
        if (k.hasPlayerNode && levelSeams().setPlayerNodeTransform != nullptr)
            levelSeams().setPlayerNodeTransform(e->level, &k.playerNode);
    }
    *positionField(e) = k.position;
    e->orientation = k.orientation;
    e->localOrientation = k.localOrientation;
    e->animOrientation = k.animOrientation;
    if (partSeams().updateEntityNodeTransforms != nullptr)
        partSeams().updateEntityNodeTransforms(e);
}

} // namespace

void setEntityAnimSeams(const EntityAnimSeams *seams)
{
    // A null pointer resets to an all-null table, so every call falls back to its default.
    resources.seams = seams != nullptr ? *seams : EntityAnimSeams{};
}

const EntityAnimSeams &animSeams()
{
    return resources.seams;
}

// For each slot this resets the handles and scene, loads the first scene, then loads the second
// into it or in its place, binds the environment controller and loads the mask. For each animation
// it then binds the node controller and loads the sequence and sample. A body node index with no
// matching child in the slot's object is reset to -1. The loading pointers are cleared at the end
// so no later callback writes into a stale slot.
void loadObjectSlotResources(int objectChain)
{
    for (int h = objectChain; h >= 0; h = getNextObjectSlotIndex(h)) {
        ObjectSlot *slot = getObjectSlot(h, 0);
        if (slot == nullptr)
            break;
        slot->object = -1;
        slot->object2 = -1;
        slot->scene = -1;
        if (slot->sceneName[0] != '\0')
            loadSceneAsNew(slot, slot->sceneName, storeFirstObject);
        loadSecondScene(slot);
        bindEnvironment(slot);
        loadSlotMask(slot);
        int ah = slot->animChain;
        for (int i = 0; i < slot->animCount && ah >= 0; ++i, ah = getNextAnimSlotIndex(ah)) {
            AnimSlot *anim = getAnimSlot(ah, 0);
            if (anim == nullptr)
                break;
            anim->nodeFn = getControllerById(anim->nodeId, CTRL_NODE);
            loadAnimation(slot, anim);
            anim->sound = -1;
            loadAnimSample(anim);
            if (anim->bodyNode >= 0 && getChildNodeId(slot->object, anim->bodyNode) < 0)
                anim->bodyNode = -1;
        }
    }
    resources.loadingObject = nullptr;
    resources.loadingAnim = nullptr;
}

// Frees scenes, masks and samples but keeps names and chains, so loadObjectSlotResources can
// rebuild from them.
void unloadObjectSlotResources(int objectChain)
{
    for (int h = objectChain; h >= 0; h = getNextObjectSlotIndex(h)) {
        ObjectSlot *slot = getObjectSlot(h, 0);
        if (slot == nullptr)
            break;
        if (slot->scene >= 0 && engineSeams().unloadScene != nullptr)
            engineSeams().unloadScene(slot->scene);
        slot->object = -1;
        slot->scene = -1;
        if (slot->mask >= 0)
            releaseMask(slot->mask);
        slot->mask = -1;
        int ah = slot->animChain;
        for (int i = 0; i < slot->animCount && ah >= 0; ++i, ah = getNextAnimSlotIndex(ah)) {
            AnimSlot *anim = getAnimSlot(ah, 0);
            if (anim == nullptr)
                break;
            anim->animHandle = -1;
            releaseAnimSample(anim);
        }
    }
}

// what selects the part: 0 scene objects, 1 environment controller, 2 mask; any other value does
// nothing. With an existing scene, the first scene file is merged into it again instead of being
// loaded as a new scene.
void reloadObjectSlotResource(ObjectSlot *slot, int what)
{
    if (slot == nullptr)
        return;
    switch (what) {
    case 0:
        slot->object2 = -1;
        slot->object = -1;
        if (slot->scene >= 0) {
            char path[PATH_BYTES];
            if (slot->sceneName[0] != '\0' && buildPath(path, FOLDER_SCENES, slot->sceneName, ".znscene")) {
                resources.loadingObject = slot;
                int result = znMergeSceneFile(path, slot->scene, storeFirstObject, 1);
                if (result < 0)
                    printSceneLoadError(result, path);
            }
        } else if (slot->sceneName[0] != '\0') {
            loadSceneAsNew(slot, slot->sceneName, storeFirstObject);
        }
        loadSecondScene(slot);
        break;
    case 1:
        bindEnvironment(slot);
        break;
    case 2:
        loadSlotMask(slot);
        break;
    default:
        break;
    }
    resources.loadingObject = nullptr;
}

// Handles codes 0 and 2 like the reload, and every other code does nothing. Without the remove
// seam the objects stay in the scene, but their handles are still cleared.
void unloadObjectSlotResource(ObjectSlot *slot, int what)
{
    if (slot == nullptr)
        return;
    if (what == 0) {
        if (engineSeams().removeObjectFromScene != nullptr) {
            engineSeams().removeObjectFromScene(slot->scene, slot->object);
            engineSeams().removeObjectFromScene(slot->scene, slot->auxObject);
        }
        slot->object = -1;
        slot->auxObject = -1;
    } else if (what == 2) {
        if (slot->mask >= 0)
            releaseMask(slot->mask);
        slot->mask = -1;
    }
}

// what selects the part: 0 sequence, 1 the controller chain, 2 node, 3 body, 4 attack controller,
// 5 sample; any other value does nothing.
void reloadAnimSlotResource(ObjectSlot *slot, int animSlot, int what)
{
    AnimSlot *anim = slot != nullptr ? animAt(slot, animSlot) : nullptr;
    if (anim == nullptr)
        return;
    switch (what) {
    case 0:
        if (anim->animHandle >= 0)
            znReleaseSequence(anim->animHandle);
        loadAnimation(slot, anim);
        break;
    case 1: {
        int h = anim->ctrlChain;
        for (int i = 0; i < anim->ctrlCount && h >= 0; ++i, h = getNextCtrlSlotIndex(h)) {
            CtrlSlot *entry = getCtrlSlot(h, 0);
            if (entry == nullptr)
                break;
            entry->fn = getControllerById(entry->ctrlId, CTRL_ANM);
        }
        break;
    }
    case 2:
        anim->nodeFn = getControllerById(anim->nodeId, CTRL_NODE);
        break;
    case 3:
        anim->bodyFn = getControllerById(anim->bodyId, CTRL_BODY);
        break;
    case 4:
        anim->attackFn = getControllerById(anim->attackId, CTRL_ATTACK);
        break;
    case 5:
        releaseAnimSample(anim);
        loadAnimSample(anim);
        break;
    default:
        break;
    }
    resources.loadingAnim = nullptr;
}

int animateEntity(Entity *e, int runChildren, int runEnvironment)
{
    if (e == nullptr)
        return 0;
    // The body, attack and 0x40 status bits are cleared before the walk, so animateNode sets them
    // afresh each step.
    e->status &= ~(ENTITY_STATUS_BODY | ENTITY_STATUS_ATTACK | 0x40u);
    AnimateOptions opt{runChildren != 0, runEnvironment != 0, false};
    walkNodes(e, opt);

    ObjectSlot *o = e->objectChain >= 0 ? getObjectSlot(e->objectChain, 0) : nullptr;
    NodeSlot *n = e->nodeChain >= 0 ? getNodeSlot(e->nodeChain, 0) : nullptr;
    // After the walk, only the first node's scale and position are written, and only when that
    // node is not attached.
    if (o != nullptr && n != nullptr && (n->nodeFlags & NODE_ATTACHED) == 0) {
        float s[4] = {unpackFloatSM(e->scale[0]) * o->scaleX, unpackFloatSM(e->scale[1]) * o->scaleY,
                      unpackFloatSM(e->scale[2]) * o->scaleZ, 1.0f};
        float p[3] = {e->position.x, e->position.y, e->position.z};
        if (resources.seams.setObjectScale != nullptr)
            resources.seams.setObjectScale(n->object, s);
        else
            znSetObjectScale(n->object, s);
        if (resources.seams.setObjectPosition != nullptr)
            resources.seams.setObjectPosition(n->object, p);
        else
            znSetObjectPosition(n->object, p);
    }
    updateEntityCollisionVolume(e, &e->attackVolume, 1);
    updateEntityCollisionVolume(e, &e->bodyVolume, 0);
    return 1;
}

// Walks with children on, environment off and the console variant, and writes no transforms or
// collision volumes.
int animateEntityConsoleShown(Entity *e)
{
    if (e == nullptr)
        return 0;
    AnimateOptions opt{true, false, true};
    walkNodes(e, opt);
    return 1;
}

// Engine frame callback that looks up the node's current animation from the context and forwards
// to its node controller; returns 0 when the context, slot or controller is missing.
int nodeControllerTrampoline(ZnObject *object, void *context)
{
    NodeContext *c = static_cast<NodeContext *>(context);
    if (c == nullptr || c->object == nullptr || c->node == nullptr)
        return 0;
    AnimSlot *anim = animAt(c->object, c->node->anim);
    if (anim == nullptr || anim->nodeFn == nullptr)
        return 0;
    return anim->nodeFn(c->entity, c->node, object);
}

// In mode 0, each of the 64 state bits picks one word of its entry: the first when the bit is set,
// the second when it is clear. ANDing the picked words gives the allowed animations, and the
// lowest allowed index below count is returned, or 0 when none is allowed. Mode 1 does the same
// with low and high words over up to 128 animations. For example, in mode 0 with stateBits = 1,
// entry 0's first word is ANDed with the second words of entries 1 to 63.
int selectAnimationByState(int mask, uint64_t stateBits)
{
    if (mask < 0)
        return 0;
    const MaskSlot *m = getMask(mask);
    if (m == nullptr || m->data == nullptr)
        return 0;
    int count = m->count;
    int mode = maskMode(*m);
    if (mode == 0) {
        uint64_t allowed = ~0ull;
        for (int i = 0; i < 64; ++i) {
            const uint64_t *entry = m->data + 2 * i;
            allowed &= ((stateBits >> i) & 1) ? entry[0] : entry[1];
        }
        for (int j = 0; j < count && j < 64; ++j)
            if ((allowed >> j) & 1)
                return j;
        return 0;
    }
    if (mode == 1) {
        uint64_t low = ~0ull, high = ~0ull;
        for (int i = 0; i < 64; ++i) {
            const uint64_t *entry = m->data + 4 * i;
            bool set = ((stateBits >> i) & 1) != 0;
            low &= set ? entry[0] : entry[2];
            high &= set ? entry[1] : entry[3];
        }
        for (int j = 0; j < 64; ++j)
            if ((low >> j) & 1)
                return j;
        for (int j = 64; j < count && j < 128; ++j)
            if ((high >> (j - 64)) & 1)
                return j;
        return 0;
    }
    return 0;
}

void respawnEntity(Entity *e)
{
    if (e == nullptr)
        return;
    // The pose is saved before remove and restored after spawn, so the entity respawns where it
    // stood.
    KeptPose k;
    keepPose(e, k);
    e->remove();
    e->spawn();
    restorePose(e, k);
}

void respawnEntityKeepPose(Entity *e)
{
    // Same as respawnEntity.
    respawnEntity(e);
}

void reloadEntityResources(Entity *e)
{
    if (e == nullptr)
        return;
    KeptPose k;
    keepPose(e, k);
    e->remove();
    // Resources are swapped while the entity is removed, between remove and spawn.
    unloadObjectSlotResources(e->objectChain);
    loadObjectSlotResources(e->objectChain);
    e->spawn();
    restorePose(e, k);
}

// k is the object slot index, and what is passed to both the unload and the reload of that slot.
void reloadEntityObjectSlot(Entity *e, int what, int k)
{
    if (e == nullptr || e->objectChain < 0 || k < 0)
        return;
    ObjectSlot *slot = getObjectSlot(e->objectChain, k);
    if (slot == nullptr)
        return;
    KeptPose kept;
    keepPose(e, kept);
    e->remove();
    unloadObjectSlotResource(slot, what);
    reloadObjectSlotResource(slot, what);
    e->spawn();
    restorePose(e, kept);
}

int getChildNodeId(int object, int k)
{
    // Returns the k-th child's id through chainLookup, without fetching a name.
    return chainLookup(object, k, nullptr);
}

int findChildNodeId(int object, int k)
{
    // Same lookup as getChildNodeId.
    return chainLookup(object, k, nullptr);
}

int getChildNodeName(char *out, int object, int k)
{
    if (out == nullptr)
        return -1;
    // "None" is written first, so the buffer holds it on any failure; a successful lookup
    // overwrites it.
    copyName(out, ZN_NAME_SIZE, "None");
    if (object < 0 || k < 0)
        return -1;
    return chainLookup(object, k, out);
}

int getChildNodeNameOrNone(char *out, int object, int k)
{
    if (out == nullptr)
        return -1;
    // "None" is written only for negative inputs; a failed lookup leaves the buffer as it was.
    if (object < 0 || k < 0) {
        copyName(out, ZN_NAME_SIZE, "None");
        return -1;
    }
    return chainLookup(object, k, out);
}

void printSceneLoadError(int code, const char *name)
{
    // A null name prints the invalid-filename line with an empty name and then still prints the
    // message for the code.
    if (name == nullptr) {
        entityPrintf("invalid filename:%s\n", "");
        name = "";
    }
    switch (code) {
    case -1023: entityPrintf("invalid filename:%s\n", name); break;
    case -1021: entityPrintf("file not found:%s\n", name); break;
    case -1020: entityPrintf("%s is not a valid .znscene file!!\n", name); break;
    case -1019: entityPrintf("%s as a wrong version number!!\n", name); break;
    case -1018: entityPrintf("no more scene slots to load %s\n", name); break;
    case -1017: entityPrintf("cannot properly load scene header data!\n"); break;
    case -1016: entityPrintf("cannot properly load scene materials data!\n"); break;
    case -1015: entityPrintf("cannot properly load scene objects data!\n"); break;
    case -1014: entityPrintf("cannot properly load scene sequences data!\n"); break;
    default: entityPrintf("undefined error!\n"); break;
    }
}
