// Accessors from indices to pool records and the walks over scenes and
// object chains, by callback or by loader listener.
#include "engine/engine_local.h"
#include "engine/scene.h"

// Null for an index outside the pool or a slot not in use; otherwise a pointer straight into the
// engine's scene pool. The three getters below follow the same rule for their own pools.
ZnScene *znGetScene(int scene)
{
    if (!znValidScene(scene) || !znSceneUsed(&engineState.scenes[scene]))
        return nullptr;
    return &engineState.scenes[scene];
}

ZnObject *znGetObject(int object)
{
    if (!znValidObject(object) || !znObjectUsed(&engineState.objects[object]))
        return nullptr;
    return &engineState.objects[object];
}

ZnMaterial *znGetMaterial(int material)
{
    if (!znValidMaterial(material) || !znMaterialUsed(&engineState.materials[material]))
        return nullptr;
    return &engineState.materials[material];
}

ZnSequence *znGetSequence(int sequence)
{
    // Sequences test the in-use bit of their state word directly instead of going through a
    // helper.
    if (!znValidSequence(sequence) || !(engineState.sequences[sequence].state & ZN_SEQUENCE_USED))
        return nullptr;
    return &engineState.sequences[sequence];
}

// Returns the nth channel of one list from firstChannel, counting file channels first and then
// extra channels. With two file channels and one extra, n = 2 follows two next links, and n = 3 is
// refused before the walk.
ZnMaterialChannel *znGetMaterialChannel(int material, int n)
{
    ZnMaterial *m = znGetMaterial(material);
    if (!m || n < 0 || n >= znMaterialFileChannels(m) + znMaterialExtraChannels(m))
        return nullptr;
    ZnMaterialChannel *c = m->firstChannel;
    // The null test ends the walk early if the list is shorter than the counts say, and the result
    // is then null.
    for (int i = 0; i < n && c; ++i)
        c = c->next;
    return c;
}

// ---- Walks ----
// A visit is one callback or one listener operation on an index; it
// answers whether the walk goes on.

namespace {

// Picks which listener callback a listener visit calls.
enum ListenerSlot { ON_OBJECT, ON_CAMERA, ON_LIGHT, ON_SEQUENCE, ON_MATERIAL };

// The makers below set exactly one of fn, namedFn or listener, and call tries them in that order.
struct Visit {
    ZnIndexFn fn;
    ZnNamedIndexFn namedFn;
    ZnLoadListener *listener;
    int slot;

    bool call(int index, const char *name) const
    {
        if (fn)
            return fn(index) != 0;
        if (namedFn)
            return namedFn(index, name) != 0;
        int (*op)(ZnLoadListener *, int) = nullptr;
        switch (slot) {
        case ON_OBJECT: op = listener->onObject; break;
        case ON_CAMERA: op = listener->onCamera; break;
        case ON_LIGHT: op = listener->onLight; break;
        case ON_SEQUENCE: op = listener->onSequence; break;
        case ON_MATERIAL: op = listener->onMaterial; break;
        default: break;
        }
        // A listener without a callback for the slot lets the walk go on, as if it had answered
        // nonzero.
        return op ? op(listener, index) != 0 : true;
    }
    // A visit made from a null callback is not valid, so each walk returns at once without
    // touching the scene.
    bool valid() const { return fn || namedFn || listener; }
};

Visit byFn(ZnIndexFn fn) { return Visit{fn, nullptr, nullptr, 0}; }
Visit byListener(ZnLoadListener *listener, int slot) { return Visit{nullptr, nullptr, listener, slot}; }

// Top-level objects of a used scene, walked from the head for the recorded count.
template <typename Step> void walkSceneObjects(int scene, Step step)
{
    ZnScene *s = znGetScene(scene);
    if (!s)
        return;
    int count = 0;
    for (ZnObjectNode *n = s->objects; n && count < s->topObjects; n = n->next, ++count)
        if (!step(n->object))
            return;
}

// An object then its chain; false when a step stopped the walk.
template <typename Step> bool walkChain(ZnObject *o, Step step)
{
    if (!step(o))
        return false;
    ZnObject *chained = o->next;
    for (int k = 0; k < o->chainCount && chained; ++k, chained = chained->next)
        if (!step(chained))
            return false;
    return true;
}

void sceneObjects(int scene, const Visit &visit)
{
    if (!visit.valid())
        return;
    walkSceneObjects(scene, [&](ZnObject *o) { return visit.call(o->index, o->name); });
}

// Objects whose kind flags carry flag, over a scene (mode 0) or a chain (mode 1).
void flaggedObjects(int index, int mode, uint8_t flag, const Visit &visit)
{
    if (!visit.valid())
        return;
    // Objects without the flag are passed over but answer true, so the walk still goes on past
    // them.
    auto step = [&](ZnObject *o) { return !(o->kindFlags & flag) || visit.call(o->index, o->name); };
    if (mode == 0) {
        // Each top-level object is walked with its chain, and a stop inside any chain stops the
        // whole scene walk. Modes other than 0 and 1 visit nothing.
        walkSceneObjects(index, [&](ZnObject *o) { return walkChain(o, step); });
    } else if (mode == 1) {
        ZnObject *o = znGetObject(index);
        if (o)
            walkChain(o, step);
    }
}

void sceneSequences(int scene, const Visit &visit)
{
    ZnScene *s = znGetScene(scene);
    if (!s || !visit.valid())
        return;
    int count = 0;
    // Sequence nodes carry only an index, so a visit gets a null name here, as it does for
    // materials.
    for (ZnSequenceNode *n = s->sequences; n && count < s->sequenceCount; n = n->next, ++count)
        if (!visit.call(n->sequence, nullptr))
            return;
}

void materials(int index, int mode, const Visit &visit)
{
    if (!visit.valid())
        return;
    EngineState &e = engineState;
    // All materials means every in-use slot of the pool up to the configured maximum, whatever the
    // mode.
    if (index == ZN_ALL_MATERIALS) {
        for (int i = 0; i < e.config.maxMaterials; ++i)
            if (znMaterialUsed(&e.materials[i]) && !visit.call(i, nullptr))
                return;
        return;
    }
    // Otherwise only mode 0 names a scene whose own material list is walked; any other mode visits
    // nothing.
    ZnScene *s = mode == 0 ? znGetScene(index) : nullptr;
    if (!s)
        return;
    int count = 0;
    for (ZnMaterialNode *n = s->materials; n && count < s->materialCount; n = n->next, ++count)
        if (!visit.call(n->material, nullptr))
            return;
}

} // namespace

void znForEachSceneObject(int scene, ZnIndexFn fn)
{
    sceneObjects(scene, byFn(fn));
}

void znVisitSceneObjects(int scene, ZnLoadListener *listener)
{
    if (listener)
        sceneObjects(scene, byListener(listener, ON_OBJECT));
}

void znForEachChainObject(int object, ZnNamedIndexFn fn)
{
    ZnObject *o = znGetObject(object);
    if (!o || !fn)
        return;
    walkChain(o, [&](ZnObject *x) { return fn(x->index, x->name) != 0; });
}

void znVisitChainObjects(int object, ZnLoadListener *listener)
{
    ZnObject *o = znGetObject(object);
    if (!o || !listener)
        return;
    // The head object goes to onObject, and if it answers 0 the chained objects are not visited.
    if (!byListener(listener, ON_OBJECT).call(o->index, o->name))
        return;
    Visit camera = byListener(listener, ON_CAMERA);
    ZnObject *chained = o->next;
    for (int k = 0; k < o->chainCount && chained; ++k, chained = chained->next)
        if (!camera.call(chained->index, chained->name))
            return;
}

void znForEachCameraObject(int index, ZnIndexFn fn, int mode)
{
    flaggedObjects(index, mode, ZN_OBJECT_CAMERA, byFn(fn));
}

void znVisitCameraObjects(int index, ZnLoadListener *listener, int mode)
{
    if (listener)
        flaggedObjects(index, mode, ZN_OBJECT_CAMERA, byListener(listener, ON_CAMERA));
}

void znForEachLightObject(int index, ZnIndexFn fn, int mode)
{
    flaggedObjects(index, mode, ZN_OBJECT_LIGHT, byFn(fn));
}

void znVisitLightObjects(int index, ZnLoadListener *listener, int mode)
{
    if (listener)
        flaggedObjects(index, mode, ZN_OBJECT_LIGHT, byListener(listener, ON_LIGHT));
}

void znForEachSceneSequence(int scene, ZnIndexFn fn)
{
    sceneSequences(scene, byFn(fn));
}

void znVisitSceneSequences(int scene, ZnLoadListener *listener)
{
    if (listener)
        sceneSequences(scene, byListener(listener, ON_SEQUENCE));
}

void znForEachMaterial(int index, ZnIndexFn fn, int mode)
{
    materials(index, mode, byFn(fn));
}

void znVisitMaterials(int index, ZnLoadListener *listener, int mode)
{
    if (listener)
        materials(index, mode, byListener(listener, ON_MATERIAL));
}
