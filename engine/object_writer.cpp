// The 320-byte object record of the scene file, written field by field
// (pointer fields as 0), and the writer of a single object's block.
#include <cstring>

#include "engine/engine_local.h"
#include "engine/mesh.h"
#include "engine/object.h"

static void put16(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

static void put32(uint8_t *p, uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

static void putFloats(uint8_t *p, const float *values, int count)
{
    for (int i = 0; i < count; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &values[i], 4);
        put32(p + 4 * i, bits);
    }
}

void znEncodeObjectRecord(const ZnObject *o, uint8_t out[ZN_OBJECT_RECORD_SIZE])
{
    std::memset(out, 0, ZN_OBJECT_RECORD_SIZE);
    putFloats(out + 0, &o->placementPosition.x, 4);
    putFloats(out + 16, &o->placementRotation.x, 4);
    putFloats(out + 32, &o->placementScale.x, 4);
    putFloats(out + 48, &o->localPosition.x, 4);
    putFloats(out + 64, &o->localRotation.x, 4);
    putFloats(out + 80, &o->localScale.x, 4);
    putFloats(out + 96, &o->animPosition.x, 4);
    putFloats(out + 112, &o->animRotation.x, 4);
    putFloats(out + 128, &o->animScale.x, 4);
    put16(out + 148, o->chainCount);
    put16(out + 150, (uint16_t)o->index);
    put32(out + 156, (uint32_t)o->vertexCount);
    put16(out + 160, (uint16_t)o->groupCount);
    put16(out + 162, (uint16_t)o->triangleListGroups);
    put16(out + 164, (uint16_t)o->fanGroups);
    put16(out + 166, (uint16_t)o->stripGroups);
    put16(out + 168, o->fov);
    put16(out + 170, o->animScalar);
    put16(out + 172, o->nearZ);
    put16(out + 174, o->farZ);
    for (int i = 0; i < 3; ++i) {
        put16(out + 176 + 2 * i, (uint16_t)o->ambient[i]);
        put16(out + 182 + 2 * i, (uint16_t)o->diffuse[i]);
        put16(out + 188 + 2 * i, (uint16_t)o->specular[i]);
    }
    for (int i = 0; i < 5; ++i)
        put16(out + 194 + 2 * i, o->lightParams[i]);
    std::memcpy(out + 204, o->spare, sizeof o->spare);
    put16(out + 256, (uint16_t)o->siblingIndex);
    put16(out + 258, (uint16_t)o->childIndex);
    std::memcpy(out + 276, o->name, ZN_NAME_SIZE);
    out[276 + ZN_NAME_SIZE - 1] = '\0';
    out[307] = o->kindFlags;
    put16(out + 308, o->currentFrame);
    out[310] = o->stateFlags;
    out[311] = o->lightFlags;
    std::memcpy(out + 312, o->colour, 4);
    put16(out + 316, o->shadowParams[0]);
    put16(out + 318, o->shadowParams[1]);
}

static int writeObjectBlock(ZnObject *o, FILE *file)
{
    znResetObjectTransform(o);
    uint8_t record[ZN_OBJECT_RECORD_SIZE];
    znEncodeObjectRecord(o, record);
    if (std::fwrite(record, sizeof record, 1, file) != 1)
        return 0;
    if ((o->kindFlags & ZN_OBJECT_HAS_MESH) && !znWriteMesh(o, file))
        return 0;
    return 1;
}

int znWriteObject(int object, FILE *file)
{
    if (!znValidObject(object) || !file)
        return 0;
    ZnObject *o = &engineState.objects[object];
    if (!znObjectUsed(o) || !(o->stateFlags & ZN_OBJECT_TOP_LEVEL))
        return 0;
    if (!writeObjectBlock(o, file))
        return 0;
    ZnObject *chained = o->next;
    for (int k = 0; k < o->chainCount && chained; ++k, chained = chained->next)
        if (!writeObjectBlock(chained, file))
            return 0;
    return 1;
}

int znWriteSceneObjects(ZnScene *scene, FILE *file)
{
    if (!scene || !file || !znSceneUsed(scene))
        return 0;
    for (ZnObjectNode *n = scene->objects; n; n = n->next) {
        ZnObject *o = n->object;
        if (!writeObjectBlock(o, file))
            return 0;
        ZnObject *chained = o->next;
        for (int k = 0; k < o->chainCount && chained; ++k, chained = chained->next)
            if (!writeObjectBlock(chained, file))
                return 0;
    }
    return 1;
}
