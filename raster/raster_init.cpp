// The rasteriser's frame: the memory block, start-up and shutdown, the
// information record, driver identification, the accumulation speed test
// and the render-path choice.
#include <cstdio>
#include <cstring>

#include "port/glfw2.h"
#include "raster/raster_binding.h"
#include "raster/raster_local.h"

// Holds the rasteriser's single global state and manages the caller's memory block for it.
// znRasterMemorySize works out a block size from the configured counts. znRasterInit lays fixed
// tables at 16-byte aligned offsets in that block, leaves the remainder as a pool, sets defaults
// and makes a first driver identification. Once a context exists, rasterChooseRenderPath picks the
// render path and identifies again, filling the information record from GL queries, extension
// checks and a timed accumulation test. znRasterShutdown releases textures, lists and vertex
// memory and writes the saved gamma ramp back.
RasterState rasterState;

// Nonzero when the ramp read at start-up had at least one nonzero entry; only then does shutdown
// write that ramp back.
static int savedRampValid;

// Rounds up to the next multiple of alignment, which must be positive. For example, 13 with 8
// gives (13 + 7) / 8 * 8 = 16, and an already aligned value stays as it is.
static int64_t alignUp(int64_t value, int64_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// Negative configured counts are treated as zero, so no offset or budget below can go negative.
static int32_t countOf(int32_t value)
{
    return value < 0 ? 0 : value;
}

// Byte offsets of each carved table, measured from the 16-byte aligned start of the block; pool is
// also the total size of the tables.
struct RasterLayout {
    int64_t slots, listNames, lists, list2DNames, lists2D;
    int64_t unitSlot, unitIndex, shadowTable, unitBindMode, unitEnvMode, unitMatrix;
    int64_t pool; // offset of the texture pool from the 16-byte aligned start
};

// Offsets of everything carved from a 16-byte aligned start.
static RasterLayout layoutBlock(int64_t textures, int64_t units, int64_t shadowMaps, int64_t lists, int64_t lists2D)
{
    RasterLayout layout;
    // The tables are laid end to end in this order. Each name array of 4-byte entries is rounded
    // up to 8 so the list descriptors after it start aligned. For example, with no textures and 3
    // lists, listNames is 0 and the names end at 12, so lists starts at alignUp(12, 8) = 16.
    int64_t at = 0;
    layout.slots = at;
    at += textures * (int64_t)sizeof(TextureSlot);
    layout.listNames = at;
    at = alignUp(at + lists * 4, 8);
    layout.lists = at;
    at += lists * (int64_t)sizeof(RasterList);
    layout.list2DNames = at;
    at = alignUp(at + lists2D * 4, 8);
    layout.lists2D = at;
    at += lists2D * (int64_t)sizeof(RasterList);
    layout.unitSlot = at;
    at += units * (int64_t)sizeof(TextureSlot *);
    layout.unitIndex = at;
    at += units * 4;
    layout.shadowTable = at;
    at += shadowMaps * 4;
    layout.unitBindMode = at;
    at += units * 4;
    layout.unitEnvMode = at;
    at += units * 4;
    // The per-unit matrices (16 floats, 64 bytes per unit) start on a 16-byte boundary, and 16
    // spare bytes follow them before the pool offset is aligned again.
    layout.unitMatrix = alignUp(at, 16);
    at = layout.unitMatrix + units * 64 + 16;
    layout.pool = alignUp(at, 16);
    return layout;
}

// Estimates the size from fixed per-item figures, such as 1180 bytes per texture and 80 per unit.
// znRasterMemorySize uses whichever of this and znRasterFixedNeed is larger, so any excess over
// the tables ends up as pool space. A null config gives 0.
int64_t znRasterMemoryBudget(const RasterConfig *config)
{
    if (!config)
        return 0;
    return 1180 * (int64_t)countOf(config->textures) + 80 * (int64_t)countOf(config->textureUnits) +
           20 * (int64_t)countOf(config->lists) + 20 * (int64_t)countOf(config->lists2D) +
           4 * (int64_t)countOf(config->shadowMaps) + 16;
}

// Gives the exact end of the carved tables for these counts plus the alignment slack; znRasterInit
// refuses a supplied block smaller than this. A null config gives 0.
int64_t znRasterFixedNeed(const RasterConfig *config)
{
    if (!config)
        return 0;
    RasterLayout layout = layoutBlock(countOf(config->textures), countOf(config->textureUnits),
                                      countOf(config->shadowMaps), countOf(config->lists),
                                      countOf(config->lists2D));
    // Up to 15 bytes go to aligning the start of the block.
    return layout.pool + 15;
}

// Writes the size the caller should allocate into config->memorySize and returns 1. It returns 0
// and leaves the field untouched for a null config, or when the larger of budget and need exceeds
// INT32_MAX.
int znRasterMemorySize(RasterConfig *config)
{
    if (!config)
        return 0;
    int64_t budget = znRasterMemoryBudget(config);
    int64_t need = znRasterFixedNeed(config);
    int64_t size = need > budget ? need : budget;
    if (size > INT32_MAX)
        return 0;
    config->memorySize = (int32_t)size;
    return 1;
}

// Copies the whole information record; a null destination is ignored.
void znGetRasterInfo(RasterInfo *out)
{
    if (out)
        memcpy(out, &rasterState.info, sizeof(RasterInfo));
}

// Stays RENDER_PATH_GL11 from znRasterInit until rasterChooseRenderPath or a list-mode switch
// raises it.
int znGetRenderPath(void)
{
    return rasterState.renderPath;
}

// Cleared by znRasterInit and set only when znIdentifyDriver gets both the vendor and renderer
// strings.
int znIsSoftwareRenderer(void)
{
    return rasterState.softwareRenderer;
}

// Replaces the timing used by later driver identifications; passing null returns them to
// znTestAccumSpeed.
void znSetAccumSpeedTest(int (*test)(void))
{
    rasterState.accumTest = test;
}

// On the GL 1.1 path, or when the multitexture entry point is absent, nothing is called and the
// active unit stays as it was.
void rasterSelectUnit(int unit)
{
    if (rasterState.renderPath != RENDER_PATH_GL11 && rgl.ActiveTextureARB)
        rgl.ActiveTextureARB(GL_TEXTURE0_ARB + unit);
}

void rasterDrainGlErrors(void)
{
    // A lost context answers GL_CONTEXT_LOST for ever; the bound stops that.
    for (int i = 0; i < 32 && rgl.GetError() != GL_NO_ERROR; i++) {
    }
}

// Resets rasterState for a new start. Counts come from the config with negatives as 0 and units
// capped at RASTER_MAX_UNITS; tables are carved when memoryBase is given; then defaults are set
// and a first identification is made. Returns 0 before touching anything for a null config or an
// undersized block, otherwise 1.
int znRasterInit(RasterConfig *config)
{
    if (!config)
        return 0;
    RasterState *rs = &rasterState;
    int32_t textures = countOf(config->textures);
    int32_t units = countOf(config->textureUnits);
    int32_t shadowMaps = countOf(config->shadowMaps);
    int32_t lists = countOf(config->lists);
    int32_t lists2D = countOf(config->lists2D);
    // The cap applies to the carved per-unit tables and to info.textureUnits. znRasterFixedNeed
    // still counts the configured number, so the size check below is never smaller than what is
    // actually carved.
    if (units > RASTER_MAX_UNITS)
        units = RASTER_MAX_UNITS;
    // Without a memoryBase the size check is skipped and the rasteriser runs with every count at
    // zero and no tables.
    int64_t fixedNeed = znRasterFixedNeed(config);
    // A block that cannot hold its own tables would be overrun by the carving.
    if (config->memoryBase && (int64_t)config->memorySize < fixedNeed)
        return 0;

    rasterBindLibrary();

    savedRampValid = 0;
    // The saved ramp is zeroed before the read. A display that fills nothing therefore leaves it
    // all zero, the loop finds no nonzero entry, and savedRampValid stays 0.
    memset(rs->savedRamp, 0, sizeof(rs->savedRamp));
    getGammaRamp(rs->savedRamp);
    getGammaRamp(rs->workingRamp);
    for (int i = 0; i < 768 && !savedRampValid; i++)
        savedRampValid = rs->savedRamp[i] != 0;
    // Applied only after both ramps are read, so the saved copy is the display's ramp from before
    // the rasteriser changed it.
    znSetGamma(1.0f);

    // Cleared first so that caps, caps2, depth bits and the driver text start at 0 before the
    // defaults and identification below set them.
    memset(&rs->info, 0, sizeof(rs->info));
    rs->info.textures = textures;
    rs->info.vertexMemory = config->vertexMemory;
    rs->info.lists = lists;
    rs->info.lists2D = lists2D;
    rs->info.memorySize = config->memorySize;
    rs->info.memoryBase = config->memoryBase;
    rs->info.textureUnits = units;

    rs->vertexMemory = config->vertexMemory;
    rs->lastShadowSlot = 0;
    rs->shadowBaseUnit = 0;
    rs->shadowWidth = config->shadowWidth;
    rs->shadowHeight = config->shadowHeight;
    // Every start begins on the GL 1.1 path with no software or fragment-program flag;
    // identification and rasterChooseRenderPath set these later.
    rs->renderPath = RENDER_PATH_GL11;
    rs->softwareRenderer = 0;
    rs->fragmentProgram = 0;

    // The block.
    rs->base = (uint8_t *)config->memoryBase;
    rs->blockSize = rs->base ? config->memorySize : 0;
    if (rs->base) {
        // Rounds the base up to a multiple of 16. For example, an address of 1000 gives (1000 +
        // 15) & ~15 = 1008; the at most 15 lost bytes are the slack that znRasterFixedNeed adds.
        uint8_t *start = (uint8_t *)(((uintptr_t)rs->base + 15) & ~(uintptr_t)15);
        // Laid out with the capped unit count, so the per-unit tables match unitCount.
        RasterLayout layout = layoutBlock(textures, units, shadowMaps, lists, lists2D);
        rs->textureCount = textures;
        rs->unitCount = units;
        rs->shadowMapCount = shadowMaps;
        rs->listCount = lists;
        rs->list2DCount = lists2D;
        rs->slots = (TextureSlot *)(start + layout.slots);
        rs->listNames = (int32_t *)(start + layout.listNames);
        rs->lists = (RasterList *)(start + layout.lists);
        rs->list2DNames = (int32_t *)(start + layout.list2DNames);
        rs->lists2D = (RasterList *)(start + layout.lists2D);
        rs->unitSlot = (TextureSlot **)(start + layout.unitSlot);
        rs->unitIndex = (int16_t *)(start + layout.unitIndex);
        rs->shadowTable = (int16_t *)(start + layout.shadowTable);
        rs->unitBindMode = (int32_t *)(start + layout.unitBindMode);
        rs->unitEnvMode = (int32_t *)(start + layout.unitEnvMode);
        rs->unitMatrix = (float *)(start + layout.unitMatrix);
        rs->poolStart = start + layout.pool;
        // The pool runs to the end of the block; below 64 KB it is not used.
        int64_t poolSize = (int64_t)(rs->base + rs->blockSize - rs->poolStart);
        // The block is at least znRasterFixedNeed bytes, which includes the alignment slack, so
        // this difference is never negative.
        rs->poolSize = poolSize < 65536 ? 0 : poolSize;
        // Only the tables are zeroed, not the pool. Each shadow slot is then set to -1, which
        // equals no valid texture index, so the first drawing bind of any texture to a slot is
        // never skipped as already bound.
        memset(start, 0, (size_t)layout.pool);
        for (int i = 0; i < shadowMaps; i++)
            rs->shadowTable[i] = -1;
    } else {
        // With every count at 0, loops over the counts, such as the texture loop in shutdown and
        // rasterResetShadows, touch no table, and the unit and texture index checks reject every
        // index.
        rs->textureCount = rs->unitCount = rs->shadowMapCount = rs->listCount = rs->list2DCount = 0;
        rs->slots = nullptr;
        rs->listNames = rs->list2DNames = nullptr;
        rs->lists = rs->lists2D = nullptr;
        rs->unitSlot = nullptr;
        rs->unitIndex = rs->shadowTable = nullptr;
        rs->unitBindMode = rs->unitEnvMode = nullptr;
        rs->unitMatrix = nullptr;
        rs->poolStart = nullptr;
        rs->poolSize = 0;
    }
    rs->poolTop = rs->poolStart;
    rs->poolUsed = 0;
    memset(&rs->screen, 0, sizeof(rs->screen));
    memset(&rs->depthDesc, 0, sizeof(rs->depthDesc));
    memset(&rs->desktop, 0, sizeof(rs->desktop));

    // Defaults.
    rs->info.minTextureWidth = 32;
    rs->info.minTextureHeight = 32;
    rs->info.maxTextureWidth = 1024;
    rs->info.maxTextureHeight = 1024;
    rs->info.reserved0 = 64;
    rs->info.reserved1 = 0;
    rs->info.reserved2 = 64;
    rs->info.max3DWidth = 64;
    rs->info.max3DHeight = 64;
    rs->info.max3DDepth = 64;
    memset(rs->clearColor, 0, sizeof(rs->clearColor));
    rs->clearPacked = 0;
    rs->stateWord = 0;
    rs->screenAspect = 0.75f;
    rs->projectionAspect = 0.75f;
    // Mode word 12 (binary 1100) puts 3 in the list-mode field, bits 2..4 as rasterListMode reads
    // them, and 0 in the monitor field, bits 0..1. The caps2 line gives caps2 the same list mode 3
    // and clears both monitor bits.
    rs->modeWord = 12;
    rs->info.caps2 = (rs->info.caps2 & ~(7u << RASTER_CAPS2_LIST_MODE_SHIFT | RASTER_CAPS2_EMULATION_MONITOR |
                                         RASTER_CAPS2_ARCADE_MONITOR)) |
                     3u << RASTER_CAPS2_LIST_MODE_SHIFT;
    rs->shadowFilter = GL_LINEAR;
    // Shadow textures and identification use the entry at TEX_WRAP_CLAMP - 1; identification may
    // replace it with GL_CLAMP_TO_EDGE.
    rs->wrapTable[0] = GL_REPEAT;
    rs->wrapTable[1] = GL_CLAMP;
    rs->filterTable[0] = GL_NEAREST;
    rs->filterTable[1] = GL_LINEAR;

    // These hooks work on the carved tables, so they run only with a block. rasterResetShadows
    // loops over shadowMapCount, which is 0 without one.
    if (rs->base) {
        znInitVertexStrides();
        znResetLists();
        rasterResetTextureSlots();
    }
    rasterResetShadows();
    // From here on the record reports the bytes the tables need, not the supplied block size
    // stored above.
    rs->info.memorySize = (int32_t)fixedNeed;
    // driverIdentified is cleared so that it reads 1 only after an identification that got both GL
    // strings.
    rs->driverIdentified = 0;
    rs->started = 1;
    // If GL gives no vendor or renderer string here, identification stops early and
    // driverIdentified stays 0; rasterChooseRenderPath identifies again.
    znIdentifyDriver();
    rasterResetFrameEffects();
    rasterForgetScreenImage();
    rasterForgetKeptScreen();
    // Colour writes start as on, the same state znEndShadowPass leaves them in.
    rs->colourWrites = 1;
    return 1;
}

// Does nothing unless znRasterInit ran. Textures still flagged in use are released before the
// lists and vertex memory. The block base, slot table, counts and pool fields are then cleared,
// the library is freed, and the start-up gamma ramp is restored.
void znRasterShutdown(void)
{
    RasterState *rs = &rasterState;
    if (!rs->started)
        return;
    for (int i = 0; i < rs->textureCount; i++) {
        if (rs->slots[i].bitmap.flags & TEX_FLAG_IN_USE)
            znReleaseTexture(i);
    }
    znFreeAllLists();
    znReleaseVertexMemory();
    znReleaseKeptScreen();
    rs->base = nullptr;
    rs->slots = nullptr;
    rs->textureCount = rs->unitCount = rs->shadowMapCount = rs->listCount = rs->list2DCount = 0;
    rs->poolStart = rs->poolTop = nullptr;
    rs->poolSize = rs->poolUsed = 0;
    rasterFreeLibrary();
    // A display that gave no ramp at start-up gets none written back.
    if (savedRampValid)
        setGammaRamp(rs->savedRamp);
    rs->started = 0;
}

// Adds format capability bits to the given record from the extension checks and keeps bits already
// set. Whatever the driver, 565 is always cleared and 8888 always set. A null record is ignored.
void znProbeTextureFormats(RasterInfo *info)
{
    if (!info)
        return;
    if (rasterExtensionSupported("GL_EXT_paletted_texture"))
        info->caps2 |= RASTER_CAPS2_PALETTE16 | RASTER_CAPS2_PALETTE256;
    if (rasterExtensionSupported("GL_OES_compressed_paletted_texture"))
        info->caps2 |= RASTER_CAPS2_COMPRESSED_PALETTE;
    // Asked as an extension, as it always was; no driver names it.
    if (rasterExtensionSupported("GL_UNSIGNED_SHORT_5_5_5_1_EXT"))
        info->caps2 |= RASTER_CAPS2_1555;
    info->caps2 &= ~RASTER_CAPS2_565;
    info->caps2 |= RASTER_CAPS2_8888;
    if (rasterExtensionSupported("GL_ARB_texture_compression"))
        info->caps2 |= RASTER_CAPS2_COMPRESSED;
}

// Limits a driver count to 0..7 so it fits a 3-bit caps field; for example, 8 lights become 7.
static int clampTo7(GLint value)
{
    return value < 0 ? 0 : value > 7 ? 7 : value;
}

// The speed test of an identification (the one set by znSetAccumSpeedTest,
// else znTestAccumSpeed). The active unit's texture and 2D texturing are
// given back as they were, so the state cache stays true to the context.
static int measureAccumSpeed(void)
{
    RasterState *rs = &rasterState;
    GLint bound = 0;
    // The bound texture and the enable are read before the test because znTestAccumSpeed binds 0
    // and disables 2D texturing on its way out.
    rgl.GetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    GLboolean texturing = rgl.IsEnabled(GL_TEXTURE_2D);
    int fast = rs->accumTest ? rs->accumTest() : znTestAccumSpeed();
    rgl.BindTexture(GL_TEXTURE_2D, (GLuint)bound);
    // Re-enabled only if it was on before; if it was off, the default test has already left it
    // off.
    if (texturing)
        rgl.Enable(GL_TEXTURE_2D);
    return fast;
}

// Builds the new record in a local copy and stores it only at the end. An early return therefore
// leaves rasterState.info as it was, apart from the windowed bit set first. It queries the size,
// depth, light and unit limits, probes formats, times accumulation, chooses the clamp mode and
// composes the driver text.
void znIdentifyDriver(void)
{
    RasterState *rs = &rasterState;
    RasterInfo info = rs->info;
    rs->info.caps |= RASTER_CAPS_WINDOWED;
    info.caps &= ~(RASTER_CAPS_SQUARE_ONLY | RASTER_CAPS_FRAMEBUFFER_ACCESS | RASTER_CAPS_ZBUFFER_ACCESS);
    info.caps |= RASTER_CAPS_HARDWARE | RASTER_CAPS_CLIPPING | RASTER_CAPS_WINDOWED | RASTER_CAPS_TEXTURING |
                 RASTER_CAPS_ALWAYS | RASTER_CAPS_DEPTH_FUNCS | RASTER_CAPS_ALPHA_TEST;
    info.caps2 |= RASTER_CAPS2_COMBINE_MODES;

    const char *vendor = (const char *)rgl.GetString(GL_VENDOR);
    const char *renderer = (const char *)rgl.GetString(GL_RENDERER);
    if (!vendor || !renderer)
        return;

    // The matches are case-sensitive: "mesa" and "microsoft" match only in lower case, and
    // "Software" only with a capital.
    rs->softwareRenderer = strstr(renderer, "mesa") || strstr(renderer, "microsoft") || strstr(renderer, "Software");
    rs->fragmentProgram = rasterExtensionSupported("GL_ARB_fragment_program");

    GLint value = 0;
    info.minTextureWidth = 32;
    info.minTextureHeight = 32;
    info.reserved0 = 64;
    info.reserved2 = 64;
    rgl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    info.maxTextureHeight = value;
    info.maxTextureWidth = value;
    value = 0;
    rgl.GetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &value);
    info.max3DWidth = value;
    info.max3DHeight = value;
    // A driver without 3D textures leaves the value at 0, which gives a width and height of 0 but
    // a depth of 1.
    info.max3DDepth = value == 0 ? 1 : value;
    value = 0;
    rgl.GetIntegerv(GL_DEPTH_BITS, &value);
    info.depthBits = value;

    value = 0;
    rgl.GetIntegerv(GL_MAX_LIGHTS, &value);
    // Replaces the 3-bit lights field with the clamped count; for example, a GL_MAX_LIGHTS of 8
    // stores 7.
    info.caps = (info.caps & ~(7u << RASTER_CAPS_LIGHTS_SHIFT)) | (uint32_t)clampTo7(value) << RASTER_CAPS_LIGHTS_SHIFT;
    value = 0;
    rgl.GetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &value);
    // The same for texture units; rasterHardwareUnits reads this field, and it limits which units
    // get GL calls elsewhere.
    info.caps = (info.caps & ~(7u << RASTER_CAPS_UNITS_SHIFT)) | (uint32_t)clampTo7(value) << RASTER_CAPS_UNITS_SHIFT;
    // Either query can raise a GL error on a driver that lacks the value. Taking the errors here
    // keeps them from reaching any later error check.
    rasterDrainGlErrors();

    znProbeTextureFormats(&info);
    // Runs the timed test on the live context. The result only sets or clears the bit that
    // znIsAccumFast reads once the record is stored.
    info.caps = (info.caps & ~RASTER_CAPS_FAST_ACCUM) | (measureAccumSpeed() ? (uint32_t)RASTER_CAPS_FAST_ACCUM : 0u);
    info.caps2 &= ~(3u << 23);
    // With edge clamp present, the clamp entry of the wrap table changes for every later use of
    // it, shadow textures included.
    if (rasterExtensionSupported("GL_EXT_texture_edge_clamp"))
        rs->wrapTable[TEX_WRAP_CLAMP - 1] = GL_CLAMP_TO_EDGE;

    // One prefix per render path; the last two paths share the same text.
    static const char *const pathTexts[] = {"REF GL 1.1: -", "REF GL 1.2: -", "REF GL 1.3: -", "T&L: -", "T&L: -"};
    int path = rs->renderPath;
    // An out-of-range path is shown and handled as GL 1.1, so only paths 0 through
    // RENDER_PATH_BUFFER_OBJECTS index pathTexts.
    if (path < 0 || path > RENDER_PATH_BUFFER_OBJECTS)
        path = RENDER_PATH_GL11;
    // On the GL 1.1 path the units field is cleared, so rasterHardwareUnits reports 0 there.
    if (path == RENDER_PATH_GL11)
        info.caps &= ~(7u << RASTER_CAPS_UNITS_SHIFT);
    const char *label = "none";
    if (path == RENDER_PATH_VERTEX_ARRAY_RANGE) {
        // Lower-cases up to 255 characters of the vendor so the match ignores case; a longer
        // vendor is cut, which can only lose a match past that point.
        char lower[256];
        size_t n = 0;
        for (; vendor[n] && n < sizeof(lower) - 1; n++)
            lower[n] = (char)(vendor[n] >= 'A' && vendor[n] <= 'Z' ? vendor[n] + 32 : vendor[n]);
        lower[n] = 0;
        if (strstr(lower, "nvidia"))
            label = "NV Ext";
    }
    // The certified version holds the major number in bits 8..15 and the minor in bits 0..7; for
    // example, 0x0102 gives 1.2.
    int version = rasterCertifiedVersion();
    int major = (version >> 8) & 0xFF;
    int minor = version & 0xFF;
    char certification[RASTER_DRIVER_TEXT_SIZE];
    // A renderer of 128 characters or more is left out of the text; snprintf cuts either form to
    // the buffer.
    if (strlen(renderer) < 128)
        snprintf(certification, sizeof(certification), "- certified %d.%d Specs: %s.(%s) ", major, minor, label,
                 renderer);
    else
        snprintf(certification, sizeof(certification), "- certified %d.%d Specs: %s.", major, minor, label);
    // The driver text is the path prefix, then the vendor string, then the certification part, cut
    // to the size of the record's field.
    snprintf(info.driverText, sizeof(info.driverText), "%s%s%s", pathTexts[path], vendor, certification);

    // Only here do driverIdentified and the new record take effect.
    rs->driverIdentified = 1;
    rs->info = info;
}

// Returns 1 when an accumulation clear plus two accumulation calls take no more than twice as long
// as a colour clear plus a 512x512 copy into a texture. For example, 3 ms against 2 ms gives 0.5 *
// 3 = 1.5 <= 2, so 1.
int znTestAccumSpeed(void)
{
    GLuint name = 0;
    rgl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    rgl.GenTextures(1, &name);
    rgl.BindTexture(GL_TEXTURE_2D, name);
    rgl.Enable(GL_TEXTURE_2D);
    // The texture's storage is made from the framebuffer first, because the timed
    // CopyTexSubImage2D below can only update an image that already exists.
    rgl.CopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 512, 512, 0);

    // glfwGetTime gives seconds as a double; only the ratio of the two spans matters.
    double start = glfwGetTime();
    rgl.ClearAccum(0.0f, 0.0f, 0.0f, 0.0f);
    rgl.Clear(GL_ACCUM_BUFFER_BIT);
    znAccum(0, 0.25f);
    znAccum(4, 1.0f);
    double accumTime = glfwGetTime() - start;

    start = glfwGetTime();
    rgl.Clear(GL_COLOR_BUFFER_BIT);
    rgl.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 512, 512);
    double copyTime = glfwGetTime() - start;

    // Leave nothing behind the state cache: no texture, no texturing, no
    // error from a context without an accumulation buffer.
    rgl.BindTexture(GL_TEXTURE_2D, 0);
    rgl.DeleteTextures(1, &name);
    rgl.Disable(GL_TEXTURE_2D);
    rasterDrainGlErrors();
    return 0.5 * accumTime <= copyTime ? 1 : 0;
}

// Reads the bit stored by the last completed identification; it is 0 before any, since
// znRasterInit clears the record.
int znIsAccumFast(void)
{
    return (rasterState.info.caps & RASTER_CAPS_FAST_ACCUM) != 0;
}

// Chooses the render path for the new context and identifies its driver;
// 0 when the vertex-array-range memory of path 3 cannot be had.
int rasterChooseRenderPath(void)
{
    // Each later step can only raise the path. It becomes GL 1.2 when the certified version is
    // above 0x0101, buffer objects when the ARB loader returns 1 on a non-software renderer, and
    // vertex-array range when the NV loader returns 1, which wins over both.
    RasterState *rs = &rasterState;
    rs->renderPath = RENDER_PATH_GL11;
    rasterLoadExtEXT();
    if (rasterCertifiedVersion() > 0x0101)
        rs->renderPath = RENDER_PATH_GL12;
    // Identification must come before the ARB test, which reads softwareRenderer. Because it runs
    // here, the driver text and units field are built while the path is still GL 1.1 or 1.2.
    znIdentifyDriver();
    if (rasterLoadExtARB() == 1 && !rs->softwareRenderer)
        rs->renderPath = RENDER_PATH_BUFFER_OBJECTS;
    if (rasterLoadExtNV() == 1)
        rs->renderPath = RENDER_PATH_VERTEX_ARRAY_RANGE;
    // The list draw paths are chosen for the final path.
    znSelectListDrawPaths();
    // Only vertex-array range needs memory obtained now, and a failure there is the function's 0
    // result.
    if (rs->renderPath == RENDER_PATH_VERTEX_ARRAY_RANGE)
        return znObtainVertexMemory();
    return 1;
}
