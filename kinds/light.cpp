// The light kind: configuration, the spawn that programs the scene's light
// object and sizes the light's reach box, its display, and the OpenGL
// light setters of the 3D engine's light pass.
#include "kinds/light.h"

#include <GL/gl.h>

#include <cstring>

#include "engine/engine.h"
#include "engine/object.h"
#include "engine/records.h"
#include "engine/scene.h"
#include "entity/controller.h"
#include "entity/entity_display.h"
#include "entity/entity_lib.h"
#include "entity/node_instances.h"
#include "entity/slot_pool.h"
#include "level/level.h"
#include "level/level_render.h"
#include "platform/motion_track.h"
#include "port/fpu.h"
#include "raster/primitives.h"

namespace {

// applyOwnConfig moves this bit down to LIGHT_PROJECTOR (bit 5) of lightFlags and storeOwnConfig
// moves it back, so kindFlags 0x04000000 reads as lightFlags 0x20.
constexpr int LIGHT_FLAG_PROJECTOR_BIT = 26; // kindFlags bit of the projector

// A field the light entity keeps.
#define LIGHT_FIELD(name, offset, type, count, member, entityMember, how) \
    KIND_COPY_FIELD(LightConfig, LightEntity, name, offset, type, count, member, entityMember, how)

const KindField LIGHT_FIELDS[] = {
    KIND_HEAD_FIELD(LightConfig),
    LIGHT_FIELD("ambientColour", 128, U8, 4, ambientColour, ambient, COLOUR),
    LIGHT_FIELD("diffuseColour", 132, U8, 4, diffuseColour, diffuse, COLOUR),
    LIGHT_FIELD("specularColour", 136, U8, 4, specularColour, specular, COLOUR),
    LIGHT_FIELD("spotExponent", 140, F32, 1, spotExponent, spotExponent, VALUE),
    LIGHT_FIELD("spotCutoff", 144, F32, 1, spotCutoff, spotCutoff, VALUE),
    LIGHT_FIELD("constantAttenuation", 148, F32, 1, constantAttenuation, constantAttenuation, VALUE),
    LIGHT_FIELD("linearAttenuation", 152, F32, 1, linearAttenuation, linearAttenuation, VALUE),
    LIGHT_FIELD("quadraticAttenuation", 156, F32, 1, quadraticAttenuation, quadraticAttenuation, VALUE),
    LIGHT_FIELD("projectionNear", 160, F32, 1, projectionNear, projectionNear, VALUE),
    LIGHT_FIELD("projectionFar", 164, F32, 1, projectionFar, projectionFar, VALUE),
    LIGHT_FIELD("projectionFov", 168, F32, 1, projectionFov, projectionFov, VALUE),
    KIND_FIELD(LightConfig, "objectSlotCount", 172, U16, 1, common.tail.objectSlotCount, STD_OBJECT_SLOT_COUNT),
    KIND_FIELD(LightConfig, "objectSlots", 174, S16, 1, common.tail.objectSlots, STD_OBJECT_SLOTS),
    KIND_STD_FIELD(LightConfig, kindFlags, 176, U32, STD_KIND_FLAGS),
    KIND_FIELD(LightConfig, "entitySlotCount", 180, U16, 1, common.tail.entitySlotCount, STD_ENTITY_SLOT_COUNT),
    KIND_FIELD(LightConfig, "entitySlots", 182, S16, 1, common.tail.entitySlots, STD_ENTITY_SLOTS),
    KIND_STD_FIELD(LightConfig, lifetime, 184, U16, STD_LIFETIME),
    KIND_STD_FIELD(LightConfig, lifetimeHigh, 186, U16, STD_LIFETIME_HIGH),
    LIGHT_FIELD("lightBox", 188, U8, 4, lightBox, lightBox, VALUE),
    LIGHT_FIELD("projectionParam1", 192, U16, 1, projectionParam1, projectionParam1, PACKED_SM),
    LIGHT_FIELD("projectionParam2", 194, U16, 1, projectionParam2, projectionParam2, PACKED_SM),
    KIND_STD_FIELD(LightConfig, timer, 196, U16, STD_TIMER),
    KIND_STD_FIELD(LightConfig, mapCollisionId, 198, U16, STD_MAP_COLLISION),
    KIND_STD_FIELD(LightConfig, mindId, 200, U16, STD_MIND),
};

// The light's own order: kindFlags bits 5-21 feed the configured entity
// bits; bits 0-4 and 26 are light flags, bits 22-25 the bounce count.
const KindFlagMap LIGHT_FLAG_MAP = {{5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}};

// The light's collision row answers 0 for every other kind, where projectileRow answers 1 for six
// kinds.
uint8_t lightRow(const EntityKindDesc *)
{
    return 0;
}

} // namespace

// poolSize and configCount match the sixteen entities and records of LightStorage, and bounceShift
// 22 places the bounce count in kindFlags bits 22-25.
const KindFormat LIGHT_FORMAT = {
    .id = KIND_LIGHT,
    .name = "light",
    .extension = ".light",
    .tag = 0x4C494748,
    .version = 269,
    .olderVersions = {263, 264, 265, 266, 267, 268},
    .recordBytes = 208,
    .poolSize = 16,
    .configCount = 16,
    .fields = LIGHT_FIELDS,
    .fieldCount = std::size(LIGHT_FIELDS),
    .flagMap = &LIGHT_FLAG_MAP,
    .bounceShift = 22,
    .defaultScene = "spot.znscene",
    .rowTest = lightRow,
};

namespace {

struct LightStorage {
    LightEntity pool[16];
    LightConfig configs[16];
    LightConfig staging;
};
LightStorage lightStore;

// Fills a fresh record with white diffuse, black ambient and specular, a 90-degree cut-off, no
// attenuation terms and box factors of 1, which spawn turns into half a cell on each side. The
// kindFlags bits set at the end become lightFlags bits 0 and 4 through applyOwnConfig.
void setLightDefaultControllers(void *record)
{
    LightConfig *c = static_cast<LightConfig *>(record);
    static const uint8_t diffuse[4] = {255, 255, 255, 0};
    std::memset(c->ambientColour, 0, sizeof c->ambientColour);
    std::memcpy(c->diffuseColour, diffuse, sizeof diffuse);
    std::memset(c->specularColour, 0, sizeof c->specularColour);
    c->spotExponent = 1.6f;
    c->spotCutoff = 90.0f;
    c->constantAttenuation = c->linearAttenuation = c->quadraticAttenuation = 0.0f;
    c->projectionNear = 40.0f;
    c->projectionFar = 10000.0f;
    c->projectionFov = 90.0f;
    static const uint8_t box[4] = {1, 1, 1, 0};
    std::memcpy(c->lightBox, box, sizeof box);
    c->projectionParam1 = 0x3F8C;
    c->projectionParam2 = 0x4080;
    c->common.tail.lifetime = 240;
    c->common.tail.timer = 32;
    c->common.tail.mapCollisionId = getControllerIdByName("COL_CTRL_NONE", CTRL_MAP);
    c->common.tail.mindId = getControllerIdByName("MIND_CTRL_NONE", CTRL_MIND);
    // Light mode 1, switched on.
    c->common.tail.kindFlags |= 0x1 | 0x10;
}

// Built by hand in the order KindModule takes: format, record and entity sizes, pool,
// configurations, staging record, defaults callback and a null last entry.
KindModule lightModule = {&LIGHT_FORMAT,      sizeof(LightConfig), sizeof(LightEntity),       lightStore.pool,
                          lightStore.configs, &lightStore.staging, setLightDefaultControllers, nullptr};

// The light object the engine's object walk found (the walk carries no
// context of its own).
int foundLightObject;

// Walk callback that keeps the object it is handed and returns 0. Spawn sets foundLightObject to
// -1 before each walk, so -1 afterwards means the copy held no light object.
int takeFirstLightObject(int object)
{
    foundLightObject = object;
    return 0;
}

// Scales a 0..1 colour to 0..255 and truncates: 0.5 gives 127.5, then 127.
int16_t colourShort(float unit)
{
    return (int16_t)truncToInt(unit * 255.0f);
}

// Writes the light's settings into its light object (and, for a
// projector, the projection into node 0's object).
void programLightObject(LightEntity *light, NodeSlot *node)
{
    // object2 holds the object spawn chose: the last light object found in the node copies, or
    // node 0's own copy when none was found.
    ZnObject *object = znGetObject(node->object2);
    if (object != nullptr) {
        object->kindFlags |= ZN_OBJECT_LIGHT;
        for (int i = 0; i < 3; i++) {
            object->ambient[i] = colourShort(light->ambient[i]);
            object->diffuse[i] = colourShort(light->diffuse[i]);
            object->specular[i] = colourShort(light->specular[i]);
        }
        // Bits 2-3 of lightFlags: lightFlags 0x14 gives type 1 (spot) with LIGHT_ON set.
        uint8_t type = (uint8_t)((light->lightFlags >> LIGHT_TYPE_SHIFT) & 3);
        // Clears 0xC0 and the on bit first, so reprogramming a light that changed type or was
        // switched off leaves no stale bits.
        object->stateFlags = (uint8_t)((object->stateFlags & ~(0xC0 | ZN_OBJECT_LIGHT_ON)) |
                                       (type << ZN_OBJECT_LIGHT_TYPE_SHIFT) |
                                       ((light->lightFlags & LIGHT_ON) != 0 ? ZN_OBJECT_LIGHT_ON : 0));
        // Same order as the k index of setLightScalar, each packed as a sign-magnitude value.
        const float params[5] = {light->spotExponent, light->spotCutoff, light->constantAttenuation,
                                 light->linearAttenuation, light->quadraticAttenuation};
        for (int k = 0; k < 5; k++)
            object->lightParams[k] = packFloatSM(params[k]);
    }
    // The projection goes to node->object, node 0's own scene copy, not to the light object; a
    // non-projector skips this block.
    ZnObject *projector = (light->lightFlags & LIGHT_PROJECTOR) != 0 ? znGetObject(node->object) : nullptr;
    if (projector != nullptr) {
        projector->kindFlags |= ZN_OBJECT_CAMERA;
        projector->lightFlags |= ZN_LIGHT_CASTS_SHADOW;
        projector->fov = packFloatSM(light->projectionFov);
        projector->nearZ = packFloatSM(light->projectionNear);
        projector->farZ = packFloatSM(light->projectionFar);
        projector->shadowParams[0] = packFloatSM(light->projectionParam1);
        projector->shadowParams[1] = packFloatSM(light->projectionParam2);
    }
}

// ---- Seams ----

int seamLightSettings(Entity *entity, int *mode, float box[6])
{
    // Returns 0 for an entity that is not a light. For a light it gives the mode bits 0-1 and the
    // box as min x, y, z then max x, y, z, relative to the light's position.
    LightEntity *light = asLight(entity);
    if (light == nullptr)
        return 0;
    *mode = light->lightFlags & LIGHT_MODE_MASK;
    std::memcpy(box, light->lightBoxMin, 3 * sizeof(float));
    std::memcpy(box + 3, light->lightBoxMax, 3 * sizeof(float));
    return 1;
}

// The level's shadow pass takes the projector lights.
int seamCastsShadow(Entity *entity)
{
    LightEntity *light = asLight(entity);
    return light != nullptr && (light->lightFlags & LIGHT_PROJECTOR) != 0 ? 1 : 0;
}

} // namespace

void registerLightKind(void)
{
    KindCallbacks<lightModule>::registerKind();
    // Read, change one member, write back: any other display seams already set stay in place.
    EntityDisplaySeams display = entityDisplaySeams();
    display.lightSettings = seamLightSettings;
    setEntityDisplaySeams(&display);
    LevelLightSeams shadows{seamCastsShadow};
    setLevelLightSeams(&shadows);
    static const ZnLightOps ops{setLightColor, setLightScalar, setLightVector, enableLight};
    znSetLightOps(&ops);
}

LightEntity *asLight(Entity *entity)
{
    return entity != nullptr && entity->kind == KIND_LIGHT ? static_cast<LightEntity *>(entity) : nullptr;
}

// ---- Configuration ----

void LightEntity::applyOwnConfig(const void *record)
{
    // Copies the listed fields, then builds lightFlags: kindFlags bits 0-4 and 6-7 keep their
    // places and bit 26 becomes bit 5. For example, kindFlags 0x04000011 gives 0x31, meaning mode
    // 1, on, projector.
    const LightConfig *c = static_cast<const LightConfig *>(record);
    copyFieldsToTarget(LIGHT_FORMAT, c, this);
    uint32_t k = c->common.tail.kindFlags;
    lightFlags = (uint8_t)((k & 0x1F) | (k & 0xC0) | (((k >> LIGHT_FLAG_PROJECTOR_BIT) & 1) << 5));
}

void LightEntity::storeOwnConfig(void *record) const
{
    LightConfig *c = static_cast<LightConfig *>(record);
    copyFieldsToRecord(LIGHT_FORMAT, this, c);
    uint32_t projector = 1u << LIGHT_FLAG_PROJECTOR_BIT;
    // Only bits 0-4 and 26 are rewritten; every other kindFlags bit, bits 6-7 included, keeps what
    // copyFieldsToRecord left.
    uint32_t k = c->common.tail.kindFlags & ~(0x1Fu | projector);
    k |= lightFlags & 0x1F;
    if ((lightFlags & LIGHT_PROJECTOR) != 0)
        k |= projector;
    c->common.tail.kindFlags = k;
}

// ---- Entity operations ----

int LightEntity::spawn()
{
    setKindCollisionRow(KIND_LIGHT, lightRow);
    resetEntityPadState(this);
    getConfig();
    stateBits = 0;

    // One node slot per object slot and one child slot per configured entity slot. A negative
    // chain means none were made, and the loop below then stops at once.
    nodeChain = (int16_t)createNodeSlots(objectCount, -1);
    if (nodeChain >= 0)
        initNodeSlots(objectChain, nodeChain);
    childChain = (int16_t)createChildSlots(entityCount, -1);

    // Each node takes a copy of its slot's scene object; the first light
    // object of a copy's chain is the light's (the last slot's wins).
    NodeSlot *first = nodeChain >= 0 ? getNodeSlot(nodeChain, 0) : nullptr;
    int lightObject = -1;
    for (int i = 0; i < objectCount; i++) {
        ObjectSlot *slot = objectChain >= 0 ? getObjectSlot(objectChain, i) : nullptr;
        NodeSlot *node = nodeChain >= 0 ? getNodeSlot(nodeChain, i) : nullptr;
        if (slot == nullptr || node == nullptr)
            break;
        // Each node gets its own copy of its slot's scene object in its scene, or -1 when the slot
        // has none.
        node->object = (int16_t)(slot->object >= 0 ? znAddObjectToScene(node->scene, slot->object) : -1);
        foundLightObject = -1;
        znForEachLightObject(node->object, takeFirstLightObject, 1);
        if (foundLightObject >= 0)
            lightObject = foundLightObject;
    }
    if (first != nullptr)
        first->object2 = (int16_t)(lightObject >= 0 ? lightObject : first->object);
    attachNodeSlots(this);
    attachToParentNode(this);
    if (first != nullptr)
        programLightObject(this, first);

    // Half a level cell times each box factor: with cellSize 64 and factors 1, 1, 1 the box runs
    // from (-32, -32, 32) to (32, 32, -32). With no level loaded it collapses to the light's
    // position.
    float h = currentLevel != nullptr ? currentLevel->blocks.cellSize * 0.5f : 0.0f;
    for (int i = 0; i < 3; i++) {
        float reach = h * (float)lightBox[i];
        // The z axis runs the other way.
        lightBoxMin[i] = i < 2 ? -reach : reach;
        lightBoxMax[i] = i < 2 ? reach : -reach;
    }

    prevPosition = position;
    animOrientation = PACKED_IDENTITY;
    for (AngleTrack &t : angleTracks) {
        t.maxSpeed = packTrackValue(8.0f);
        t.turnRate = packTrackValue(2.0f);
        t.gravity = 0;
        t.decel = 0;
        t.trackFlags = 0;
    }
    resetEntityTracks(this);
    stateBits = 0;
    return 0;
}

int LightEntity::display()
{
    if (nodeChain < 0 || getNodeSlot(nodeChain, 0) == nullptr)
        return 0;
    static const int options[10] = {1, -1, 1, 0, 0, 0, 0, 0, 0, 1};
    // A projector is drawn as if it were in view.
    uint32_t viewTest = (lightFlags & LIGHT_PROJECTOR) != 0 ? (flags & ENTITY_FLAG_VIEW_CULLING) : 0;
    flags &= ~viewTest;
    displaySkeleton(this, options);
    flags |= viewTest;
    return 0;
}

// ---- The OpenGL light setters ----

void setLightColor(int i, int k, float alpha, float r, float g, float b)
{
    // k picks the parameter from the table and any other k is ignored; the colour goes to OpenGL
    // as r, g, b with alpha last.
    static const GLenum names[4] = {GL_DIFFUSE, GL_AMBIENT, GL_EMISSION, GL_SPECULAR};
    if (k < 0 || k > 3)
        return;
    const GLfloat c[4] = {r, g, b, alpha};
    glLightfv(GL_LIGHT0 + i, names[k], c);
}

void setLightScalar(int i, int k, float value)
{
    static const GLenum names[5] = {GL_SPOT_EXPONENT, GL_SPOT_CUTOFF, GL_CONSTANT_ATTENUATION,
                                    GL_LINEAR_ATTENUATION, GL_QUADRATIC_ATTENUATION};
    if (k < 0 || k > 4)
        return;
    glLightf(GL_LIGHT0 + i, names[k], value);
}

void setLightVector(int i, int k, float x, float y, float z, float w)
{
    if (k < 0 || k > 1)
        return;
    // OpenGL transforms a light's position and spot direction by the modelview matrix current at
    // the call, so that stack is selected first; a w of 0 makes the position a direction.
    glMatrixMode(GL_MODELVIEW);
    const GLfloat v[4] = {x, y, z, w};
    glLightfv(GL_LIGHT0 + i, k == 0 ? GL_POSITION : GL_SPOT_DIRECTION, v);
    // Only the position also reaches znSetLightPosition; the spot direction goes to OpenGL alone.
    if (k == 0)
        znSetLightPosition(i, x, y, z, w);
}

void enableLight(int i, int on)
{
    // Any value other than 1, such as 2, switches the light off.
    if (on == 1)
        glEnable(GL_LIGHT0 + i);
    else
        glDisable(GL_LIGHT0 + i);
}
