// The texture manager: slots shared by name with reference counts, making
// textures from files, streams and memory, binding them to units,
// parameter changes, framebuffer copies, locking and re-creation after a
// new context.
#include <cstdio>
#include <cstring>

#include "fs/filename.h"
#include "picture/picture.h"
#include "raster/raster_local.h"

// Each unit's texture matrix is reset from this identity.
static const float identityMatrix16[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Zeroes every slot, which also clears TEX_FLAG_IN_USE, so all slots become free. It then gives
// each unit no bound slot, index -1, bind mode none and the identity matrix. When the slot array
// is null, the memset is skipped but the units are still reset.
void rasterResetTextureSlots(void)
{
    RasterState *rs = &rasterState;
    if (rs->slots)
        memset(rs->slots, 0, sizeof(TextureSlot) * (size_t)rs->textureCount);
    for (int unit = 0; unit < rs->unitCount; unit++) {
        rs->unitSlot[unit] = nullptr;
        rs->unitIndex[unit] = -1;
        rs->unitBindMode[unit] = TEX_BIND_NONE;
        memcpy(rs->unitMatrix + unit * 16, identityMatrix16, sizeof(identityMatrix16));
    }
}

int znMakeTextureFlags(int alpha, int twoHalf, int cube, int sizeOnly, int option10, int option20)
{
    // Both branches add TEX_OPTION_ALPHA when alpha is set, so the result is just the OR of the
    // requested bits. For example, alpha=1, twoHalf=1, cube=1 gives 0x01|0x02|0x04 = 0x07.
    int options = twoHalf ? (TEX_OPTION_TWO_HALF | (alpha ? TEX_OPTION_ALPHA : 0)) : (alpha ? TEX_OPTION_ALPHA : 0);
    if (cube)
        options |= TEX_OPTION_CUBE;
    if (sizeOnly)
        options |= TEX_OPTION_SIZE_ONLY;
    if (option10)
        options |= TEX_OPTION_10;
    if (option20)
        options |= TEX_OPTION_20;
    return options;
}

// Callers get a read-only pointer into the shared slot array; it stays at the same address for the
// slot's index.
const TextureSlot *znGetTextureSlot(int index)
{
    if (!rasterValidTexture(index))
        return nullptr;
    return &rasterState.slots[index];
}

int znGetBoundTexture(int unit)
{
    return rasterValidUnit(unit) ? rasterState.unitIndex[unit] : -1;
}

int znGetBindMode(int unit)
{
    return rasterValidUnit(unit) ? rasterState.unitBindMode[unit] : -1;
}

int znGetShadowBaseUnit(void)
{
    return rasterState.shadowBaseUnit;
}

// Linear search that returns the first in-use slot with this exact name. Free slots are skipped
// even if a stale name is still in them. With addReference set, the count goes up, and each such
// find needs its own znReleaseTexture.
int znFindTexture(const char *name, int addReference)
{
    RasterState *rs = &rasterState;
    if (!name)
        return -1;
    for (int i = 0; i < rs->textureCount; i++) {
        TextureSlot *slot = &rs->slots[i];
        if ((slot->bitmap.flags & TEX_FLAG_IN_USE) && strcmp(slot->name, name) == 0) {
            if (addReference)
                slot->references++;
            return i;
        }
    }
    return -1;
}

// Compacts texture memory first, then returns the lowest index without TEX_FLAG_IN_USE, or -1 when
// all are in use. Nothing here marks the slot as taken.
int znAllocTextureSlot(void)
{
    RasterState *rs = &rasterState;
    znCompactTextureMemory();
    for (int i = 0; i < rs->textureCount; i++) {
        if (!(rs->slots[i].bitmap.flags & TEX_FLAG_IN_USE))
            return i;
    }
    return -1;
}

// The unsigned casts make negative filters fail too. Filters must be 0..1, and wrap codes must be
// 1..2 because they are 1-based.
static bool validFilterAndWrap(int minFilter, int magFilter, int wrapS, int wrapT)
{
    return (unsigned)minFilter < TEX_FILTERS && (unsigned)magFilter < TEX_FILTERS && wrapS >= 1 &&
           wrapS <= TEX_WRAPS && wrapT >= 1 && wrapT <= TEX_WRAPS;
}

// Steps shared by the making operations: sharing by name, a free slot, the
// driver identified, the slot's fields. Returns the slot index (with
// *shared set when an existing texture was taken) or -1.
static int beginMaking(const char *name, int minFilter, int magFilter, int wrapS, int wrapT, int *shared)
{
    *shared = 0;
    // Sharing is checked before the filters and wraps are validated. A texture taken by name keeps
    // its first parameters, the caller's are ignored, and its reference was already added by this
    // find.
    int found = znFindTexture(name, 1);
    if (found >= 0) {
        *shared = 1;
        return found;
    }
    if (!validFilterAndWrap(minFilter, magFilter, wrapS, wrapT))
        return -1;
    int index = znAllocTextureSlot();
    if (index < 0)
        return -1;
    if (!rasterState.driverIdentified)
        znIdentifyDriver();
    TextureSlot *slot = &rasterState.slots[index];
    // Clears whatever a previously freed slot left behind (name, GL names, kept-copy pointer,
    // stamp) before the new parameters go in.
    memset(slot, 0, sizeof(*slot));
    slot->index = (int16_t)index;
    slot->minFilter = minFilter;
    slot->magFilter = magFilter;
    slot->wrapS = wrapS;
    slot->wrapT = wrapT;
    return index;
}

// Runs only after a successful upload. Callers have already checked that the name is shorter than
// TEXTURE_NAME_SIZE, so snprintf never cuts it.
static int finishMaking(int index, const char *name)
{
    TextureSlot *slot = &rasterState.slots[index];
    snprintf(slot->name, sizeof(slot->name), "%s", name);
    slot->references = 1;
    rasterState.info.texturesInUse++;
    return index;
}

// The file part of a path when it fits a slot's name, else null.
static const char *slotNameOf(const char *path)
{
    // Slots are named by the part of the path that getFileName returns, not by the whole path. So
    // "a/wall.png" and "b/wall.png" share one slot. A 95-character name is rejected because name[]
    // needs room for the terminator.
    const char *name = getFileName(path);
    if (!name || strlen(name) >= TEXTURE_NAME_SIZE)
        return nullptr;
    return name;
}

int znLoadTexture(const char *path, int minFilter, int magFilter, int wrapS, int wrapT, int options, int keepCopy)
{
    if (!path)
        return -1;
    const char *name = slotNameOf(path);
    if (!name)
        return -1;
    int shared;
    int index = beginMaking(name, minFilter, magFilter, wrapS, wrapT, &shared);
    // A shared index comes back without loading anything; the reference was added by
    // znFindTexture.
    if (index < 0 || shared)
        return index;
    Picture picture;
    memset(&picture, 0, sizeof(picture));
    // A load or upload failure returns -1 before finishMaking, so the slot gets no name or
    // reference count here.
    if (picLoad(path, &picture, PIC_CLASS_KEEP, 0) != 1)
        return -1;
    if (znUploadTexture(&rasterState.slots[index], &picture, options, keepCopy) != 1)
        return -1;
    return finishMaking(index, name);
}

int znLoadTextureFromStream(const char *path, ZnFile *stream, int size, int minFilter, int magFilter, int wrapS,
                            int wrapT, int options, int keepCopy)
{
    if (!path || !stream)
        return -1;
    const char *name = slotNameOf(path);
    if (!name)
        return -1;
    int shared;
    int index = beginMaking(name, minFilter, magFilter, wrapS, wrapT, &shared);
    if (index < 0 || shared)
        return index;
    Picture picture;
    memset(&picture, 0, sizeof(picture));
    // Same steps as znLoadTexture, with the picture read from the open stream; size is passed
    // through to picLoadFromStream.
    if (picLoadFromStream(path, stream, size, &picture, PIC_CLASS_KEEP, 0) != 1)
        return -1;
    if (znUploadTexture(&rasterState.slots[index], &picture, options, keepCopy) != 1)
        return -1;
    return finishMaking(index, name);
}

// The picture type and bytes per texel of a format code; 0 when unknown.
static int pictureTypeOf(int format, int *bytesPerPixel)
{
    // Several format codes map to one picture type: the 3D codes use their 2D counterparts, and
    // the compressed types report 1 byte per texel.
    switch (format) {
    case TEX_FORMAT_INDEX4:
    case TEX_FORMAT_ALPHA4:
        *bytesPerPixel = 1;
        return PIC_TYPE_INDEX4;
    case TEX_FORMAT_INDEX8:
    case TEX_FORMAT_3D_INDEX8:
        *bytesPerPixel = 1;
        return PIC_TYPE_INDEX8;
    case TEX_FORMAT_LUMINANCE:
    case TEX_FORMAT_ALPHA:
        *bytesPerPixel = 1;
        return PIC_TYPE_GREY8;
    case TEX_FORMAT_RGB5A1:
    case TEX_FORMAT_3D_RGB5A1:
        *bytesPerPixel = 2;
        return PIC_TYPE_RGB1555;
    case 6:
        *bytesPerPixel = 2;
        return PIC_TYPE_RGB565;
    case TEX_FORMAT_SCREEN24:
    case TEX_FORMAT_RGBA:
    case TEX_FORMAT_3D_RGBA:
        *bytesPerPixel = 4;
        return PIC_TYPE_BGRA32;
    case TEX_FORMAT_DXT1:
    case 19:
        *bytesPerPixel = 1;
        return PIC_TYPE_DXT1;
    case TEX_FORMAT_DXT3:
        *bytesPerPixel = 1;
        return PIC_TYPE_DXT3;
    case TEX_FORMAT_DXT5:
        *bytesPerPixel = 1;
        return PIC_TYPE_DXT5;
    default:
        return 0;
    }
}

int znCreateTexture(const void *pixels, int width, int height, int format, const char *name, int minFilter,
                    int magFilter, int wrapS, int wrapT, int options, int depth, const uint8_t *palette,
                    int keepCopy)
{
    // A depth of 2 or more is accepted only for format codes above 20, which are the 3D ones. For
    // example, format 24 with depth 16 passes, but format 8 with depth 2 returns -1.
    if (!name || width <= 0 || height <= 0 || (depth >= 2 && format <= 20))
        return -1;
    if (strlen(name) >= TEXTURE_NAME_SIZE)
        return -1;
    if (depth < 1)
        depth = 1;
    int bytesPerPixel = 0;
    int type = pictureTypeOf(format, &bytesPerPixel);
    if (type == 0)
        return -1;
    int shared;
    int index = beginMaking(name, minFilter, magFilter, wrapS, wrapT, &shared);
    if (index < 0 || shared)
        return index;

    Picture picture;
    memset(&picture, 0, sizeof(picture));
    picture.pixelType = type;
    picture.width = width;
    picture.height = height;
    picture.depth = depth;
    picture.bytesPerPixel = bytesPerPixel;
    // Size-only textures build a picture with dimensions but no texel or palette buffers.
    if (!(options & TEX_OPTION_SIZE_ONLY)) {
        picture.pixels = (uint8_t *)pixels;
        picture.palette = (uint8_t *)palette;
        if (picAdoptBuffers(&picture) != 1)
            return -1;
        picture.depth = depth;
        // When no pixels are given, the buffer the picture holds is filled with 0xFF bytes over
        // picDataSize(type, w, h, depth, bpp).
        if (!pixels) {
            int64_t bytes = picDataSize(type, width, height, depth, bytesPerPixel);
            memset(picture.pixels, 0xFF, (size_t)bytes);
        }
    }
    if (znUploadTexture(&rasterState.slots[index], &picture, options, keepCopy) != 1)
        return -1;
    return finishMaking(index, name);
}

// The slot is freed only when its count reaches zero. For example, two loads of "wall.png" give
// references 2; the first release leaves 1 and deletes nothing, and the second deletes the GL
// names and subtracts the slot's memory estimate.
void znReleaseTexture(int index)
{
    RasterState *rs = &rasterState;
    if (!rasterValidTexture(index))
        return;
    TextureSlot *slot = &rs->slots[index];
    // A free slot's GL name may already belong to another texture.
    if (!(slot->bitmap.flags & TEX_FLAG_IN_USE))
        return;
    slot->references--;
    if (slot->references > 0)
        return;
    slot->bitmap.flags &= (uint16_t)~TEX_FLAG_IN_USE;
    rasterDeleteSlotNames(slot);
    rs->info.texturesInUse--;
    rs->info.textureMemoryUsed -= slot->glMemory;
    slot->glMemory = 0;
}

// Disables every texturing target on the active unit.
static void disableTargets(void)
{
    // Cube-map and 3D targets are only touched off the GL 1.1 path; there, only 2D is disabled.
    if (rasterState.renderPath != RENDER_PATH_GL11) {
        rgl.Disable(GL_TEXTURE_CUBE_MAP);
        rgl.Disable(GL_TEXTURE_3D);
    }
    rgl.Disable(GL_TEXTURE_2D);
}

// Units that get GL calls: the driver's units on paths 1..4, unit 0 on path 0.
static int glUnits(void)
{
    // On the GL 1.1 path only unit 0 gets GL calls, and none until the driver is identified.
    if (rasterState.renderPath == RENDER_PATH_GL11)
        return rasterState.driverIdentified ? 1 : 0;
    return rasterHardwareUnits();
}

static void disableFragmentProgram(void)
{
    if (rasterState.fragmentProgram && rasterState.renderPath != RENDER_PATH_GL11)
        rgl.Disable(GL_FRAGMENT_PROGRAM_ARB);
}

// An invalid index means unbind. Every unit from this one upward is cleared, so unbinding unit 1
// of 4 clears units 1..3. The call returns early when this unit already records the same index
// value.
void znBindTexture(int unit, int index, int mode)
{
    RasterState *rs = &rasterState;
    if (!rasterValidUnit(unit))
        return;
    int glUnitCount = glUnits();
    if (!rasterValidTexture(index)) {
        if (rs->unitIndex[unit] == (int16_t)index)
            return;
        if (unit == 0)
            disableFragmentProgram();
        for (int u = unit; u < rs->unitCount; u++) {
            if (u < glUnitCount) {
                rasterSelectUnit(u);
                znResetTexGen(u);
                disableTargets();
            }
            rs->unitSlot[u] = nullptr;
            rs->unitIndex[u] = (int16_t)index;
            rs->unitBindMode[u] = TEX_BIND_NONE;
        }
        rs->shadowBaseUnit = unit;
        return;
    }
    TextureSlot *slot = &rs->slots[index];
    // Statistics: the bind count, and unitsUsed as the highest bound unit plus one.
    rs->info.textureBinds++;
    if (rs->info.unitsUsed < unit + 1)
        rs->info.unitsUsed = unit + 1;
    if (rs->renderPath != RENDER_PATH_GL11) {
        // Binding unit 0 disables the targets on every GL unit. Units must therefore be bound from
        // 0 upward: binding unit 0 after unit 1 leaves unit 1 recorded but disabled in GL.
        if (unit == 0) {
            disableFragmentProgram();
            for (int u = 0; u < rs->unitCount && u < glUnitCount; u++) {
                rasterSelectUnit(u);
                disableTargets();
            }
        }
        if (unit < glUnitCount) {
            rasterSelectUnit(unit);
            // Cube mode enables the 2D target alongside the cube map. Otherwise the format code
            // selects the target: codes above 20 use 3D, the rest use 2D.
            if (mode == TEX_BIND_CUBE) {
                rgl.Enable(GL_TEXTURE_CUBE_MAP);
                rgl.Enable(GL_TEXTURE_2D);
                rgl.BindTexture(GL_TEXTURE_CUBE_MAP, slot->glName);
            } else {
                rgl.Disable(GL_TEXTURE_CUBE_MAP);
                if (slot->bitmap.formatCode > 20) {
                    rgl.Disable(GL_TEXTURE_2D);
                    rgl.Enable(GL_TEXTURE_3D);
                    rgl.BindTexture(GL_TEXTURE_3D, slot->glName);
                } else {
                    rgl.Disable(GL_TEXTURE_3D);
                    rgl.Enable(GL_TEXTURE_2D);
                    rgl.BindTexture(GL_TEXTURE_2D, slot->glName);
                }
            }
        }
    } else if (unit == 0) {
        // On GL 1.1, units other than 0 are only recorded, never bound in GL.
        rgl.Enable(GL_TEXTURE_2D);
        rgl.BindTexture(GL_TEXTURE_2D, slot->glName);
    }
    rs->unitSlot[unit] = slot;
    rs->unitIndex[unit] = (int16_t)index;
    rs->unitBindMode[unit] = mode;
    rs->shadowBaseUnit = unit;
}

void znSetTextureParams(int index, int minFilter, int magFilter, int wrapS, int wrapT, int options,
                        const uint8_t *palette)
{
    if (!rasterValidTexture(index) || !validFilterAndWrap(minFilter, magFilter, wrapS, wrapT))
        return;
    TextureSlot *slot = &rasterState.slots[index];
    slot->minFilter = minFilter;
    slot->magFilter = magFilter;
    slot->wrapS = wrapS;
    slot->wrapT = wrapT;
    // All option flags are cleared, and only TEX_FLAG_ALPHA is set again from options. A cube or
    // two-half texture therefore loses those flags here.
    slot->bitmap.flags &= (uint16_t)~(TEX_FLAG_COMPRESSED | TEX_FLAG_ALPHA | TEX_FLAG_TWO_HALF | TEX_FLAG_CUBE |
                                      TEX_FLAG_SIZE_ONLY | TEX_FLAG_OPTION10);
    if (options & TEX_OPTION_ALPHA)
        slot->bitmap.flags |= TEX_FLAG_ALPHA;
    if (palette)
        memcpy(slot->bitmap.palette, palette, sizeof(slot->bitmap.palette));
    // The respecification variant follows the options and format: alpha first, then 2D with reuse
    // for codes below 22, and 3D otherwise.
    if (options & TEX_OPTION_ALPHA)
        rasterRespecify(slot, RESPEC_ALPHA, 0);
    else if (slot->bitmap.formatCode < TEX_FORMAT_3D_INDEX8)
        rasterRespecify(slot, RESPEC_2D_REUSE, 0);
    else
        rasterRespecify(slot, RESPEC_3D, 0);
}

void znSetTextureMatrix(int unit, const float *matrix)
{
    if (!matrix || !rasterValidUnit(unit))
        return;
    float *m = rasterState.unitMatrix + unit * 16;
    memcpy(m, matrix, 16 * sizeof(float));
    // The last element is forced to 1 whatever the caller passed.
    m[15] = 1.0f;
}

void znGetTextureMatrix(int unit, float *out)
{
    if (!out || !rasterValidUnit(unit))
        return;
    memcpy(out, rasterState.unitMatrix + unit * 16, 16 * sizeof(float));
}

void rasterStampTexture(TextureSlot *slot)
{
    // Takes the next value of one counter shared by all slots, so no two writes get the same
    // stamp.
    slot->stamp = ++rasterState.stamps;
}

void znCopyToTexture(int index, int x, int y, int width, int height)
{
    RasterState *rs = &rasterState;
    if (!rasterValidTexture(index))
        return;
    TextureSlot *slot = &rs->slots[index];
    // The texture is recorded as unit 0's binding, but its bind mode is left as it was. The GL
    // bind goes to whichever unit is currently active, since no unit is selected here.
    rasterStampTexture(slot);
    if (rs->unitCount > 0) {
        rs->unitSlot[0] = slot;
        rs->unitIndex[0] = (int16_t)index;
    }
    rgl.BindTexture(GL_TEXTURE_2D, slot->glName);
    rasterApplyTextureParams(slot, GL_TEXTURE_2D);
    // Copies a width x height framebuffer rectangle starting at (x, y) into level 0 at texel
    // offset (0, 0).
    rgl.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
}

int znLockTexture(int index, RasterBitmap *out)
{
    if (!rasterValidTexture(index))
        return 0;
    TextureSlot *slot = &rasterState.slots[index];
    if (out) {
        // The copy carries a pointer to the slot's name and the GL name; the name pointer is valid
        // only while the slot keeps it.
        memcpy(out, &slot->bitmap, sizeof(RasterBitmap));
        out->name = slot->name;
        out->glName = slot->glName;
    }
    // The lock is a single flag, not a count, so one znUnlockTexture clears it however many locks
    // came before.
    slot->bitmap.flags |= TEX_FLAG_LOCKED;
    return 1;
}

void znUnlockTexture(int index)
{
    if (rasterValidTexture(index))
        rasterState.slots[index].bitmap.flags &= (uint16_t)~TEX_FLAG_LOCKED;
}

int znLockFrameBuffer(int which, RasterBitmap *out)
{
    RasterState *rs = &rasterState;
    RasterBitmap *live = which == 1 ? &rs->screen : &rs->depthDesc;
    if (out) {
        memcpy(out, live, sizeof(RasterBitmap));
        // Unless the monitor is 2, the screen copy reports the window's width instead of the
        // stored width.
        if (which == 1 && rasterMonitor() != 2)
            out->width = (uint16_t)rs->windowWidth;
    }
    live->flags |= TEX_FLAG_LOCKED;
    return 0;
}

void znRecreateTextures(void)
{
    RasterState *rs = &rasterState;
    bool path0 = rs->renderPath == RENDER_PATH_GL11;
    for (int i = 0; i < rs->textureCount; i++) {
        TextureSlot *slot = &rs->slots[i];
        // The flags are read once before any respecification, so the size-only check at the end
        // sees the slot's state as it was at entry.
        uint16_t flags = slot->bitmap.flags;
        if (!(flags & TEX_FLAG_IN_USE))
            continue;
        if (slot->bitmap.pixels) {
            int variant;
            // GL 1.1 chooses between 3D, alpha and 2D only. The other paths give precedence alpha
            // > cube > two-half > 2D/3D; for example, ALPHA|CUBE is respecified as alpha.
            if (path0)
                variant = slot->bitmap.formatCode >= TEX_FORMAT_3D_INDEX8 ? RESPEC_3D
                          : (flags & TEX_FLAG_ALPHA)                      ? RESPEC_ALPHA
                                                                          : RESPEC_2D;
            else if (flags & TEX_FLAG_ALPHA)
                variant = RESPEC_ALPHA;
            else if (flags & TEX_FLAG_CUBE)
                variant = RESPEC_CUBE;
            else if (flags & TEX_FLAG_TWO_HALF)
                variant = RESPEC_TWO_HALF;
            else if (slot->bitmap.formatCode < TEX_FORMAT_3D_INDEX8)
                variant = RESPEC_2D;
            else
                variant = RESPEC_3D;
            rasterRespecify(slot, variant, 1);
        } else if (!(flags & TEX_FLAG_SIZE_ONLY)) {
            // The old name belongs to no texture of the new context; a
            // fresh empty one keeps it from ever naming another texture.
            slot->glName = 0;
            // The lower half's name is dropped along with the main name.
            slot->glNameLower = 0;
            rgl.GenTextures(1, &slot->glName);
        }
        // Size-only slots are respecified from their sizes, even when a kept copy was already used
        // above.
        if (flags & TEX_FLAG_SIZE_ONLY)
            rasterRespecify(slot, RESPEC_SIZE_ONLY, 1);
    }
}
