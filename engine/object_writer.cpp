// The 320-byte object record of the scene file, written field by field
// (pointer fields as 0), and the writer of a single object's block.
#include <cstring>

#include "engine/engine_local.h"
#include "engine/mesh.h"
#include "engine/object.h"
#include "engine/record_io.h"

void znEncodeObjectRecord(const ZnObject *o, uint8_t out[ZN_OBJECT_RECORD_SIZE])
{
    // Zeroing first leaves every byte no field writes at 0, such as 144-147, 152-155 and 260-275,
    // and so gives the pointer fields their 0.
    std::memset(out, 0, ZN_OBJECT_RECORD_SIZE);
    // Nine four-float vectors of 16 bytes each fill bytes 0-143.
    znPutF32s(out + 0, &o->placementPosition.x, 4);
    znPutF32s(out + 16, &o->placementRotation.x, 4);
    znPutF32s(out + 32, &o->placementScale.x, 4);
    znPutF32s(out + 48, &o->localPosition.x, 4);
    znPutF32s(out + 64, &o->localRotation.x, 4);
    znPutF32s(out + 80, &o->localScale.x, 4);
    znPutF32s(out + 96, &o->animPosition.x, 4);
    znPutF32s(out + 112, &o->animRotation.x, 4);
    znPutF32s(out + 128, &o->animScale.x, 4);
    znPutU16(out + 148, o->chainCount);
    znPutU16(out + 150, (uint16_t)o->index);
    znPutU32(out + 156, (uint32_t)o->vertexCount);
    znPutU16(out + 160, (uint16_t)o->groupCount);
    znPutU16(out + 162, (uint16_t)o->triangleListGroups);
    znPutU16(out + 164, (uint16_t)o->fanGroups);
    znPutU16(out + 166, (uint16_t)o->stripGroups);
    znPutU16(out + 168, o->fov);
    znPutU16(out + 170, o->animScalar);
    znPutU16(out + 172, o->nearZ);
    znPutU16(out + 174, o->farZ);
    for (int i = 0; i < 3; ++i) {
        znPutU16(out + 176 + 2 * i, (uint16_t)o->ambient[i]);
        znPutU16(out + 182 + 2 * i, (uint16_t)o->diffuse[i]);
        znPutU16(out + 188 + 2 * i, (uint16_t)o->specular[i]);
    }
    for (int i = 0; i < 5; ++i)
        znPutU16(out + 194 + 2 * i, o->lightParams[i]);
    std::memcpy(out + 204, o->spare, sizeof o->spare);
    znPutU16(out + 256, (uint16_t)o->siblingIndex);
    znPutU16(out + 258, (uint16_t)o->childIndex);
    std::memcpy(out + 276, o->name, ZN_NAME_SIZE);
    // The name's last byte is forced to 0, so the stored name is terminated even when the record's
    // name fills the field.
    out[276 + ZN_NAME_SIZE - 1] = '\0';
    // Single bytes follow at 307, 310 and 311, around the 16-bit frame at 308.
    out[307] = o->kindFlags;
    znPutU16(out + 308, o->currentFrame);
    out[310] = o->stateFlags;
    out[311] = o->lightFlags;
    std::memcpy(out + 312, o->colour, 4);
    znPutU16(out + 316, o->shadowParams[0]);
    znPutU16(out + 318, o->shadowParams[1]);
}

static int writeObjectBlock(ZnObject *o, FILE *file)
{
    // The record is encoded after znResetObjectTransform has run on the object, so the written
    // fields are those it leaves.
    znResetObjectTransform(o);
    uint8_t record[ZN_OBJECT_RECORD_SIZE];
    znEncodeObjectRecord(o, record);
    if (std::fwrite(record, sizeof record, 1, file) != 1)
        return 0;
    // A meshed object's mesh follows its record straight away, making its block.
    if ((o->kindFlags & ZN_OBJECT_HAS_MESH) && !znWriteMesh(o, file))
        return 0;
    return 1;
}

int znWriteObject(int object, FILE *file)
{
    if (!znValidObject(object) || !file)
        return 0;
    ZnObject *o = &engineState.objects[object];
    // Only a used top-level object is written, followed by its chain; a chained object alone gives
    // 0.
    if (!znObjectUsed(o) || !(o->stateFlags & ZN_OBJECT_TOP_LEVEL))
        return 0;
    if (!writeObjectBlock(o, file))
        return 0;
    ZnObject *chained = o->next;
    // The first failing block ends the write with 0; the blocks before it are already in the file.
    for (int k = 0; k < o->chainCount && chained; ++k, chained = chained->next)
        if (!writeObjectBlock(chained, file))
            return 0;
    return 1;
}

int znWriteSceneObjects(ZnScene *scene, FILE *file)
{
    if (!scene || !file || !znSceneUsed(scene))
        return 0;
    // Every node of the scene's list gives its object's block and then its chain's blocks, in list
    // order.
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
