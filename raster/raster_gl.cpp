// The rasteriser's GL entry-point table.
#include "raster/raster_gl.h"

#define RASTER_GL_CORE_INIT(ret, name, params, args) gl##name,
#define RASTER_GL_EXT_INIT(ret, name, params, args) nullptr,

// Initialisers follow both lists in member order, so each lands on its own member.
static RasterGl rasterGlLinked = {RASTER_GL_CORE(RASTER_GL_CORE_INIT) RASTER_GL_EXT(RASTER_GL_EXT_INIT)};

RasterGl *rglTable = &rasterGlLinked;

RasterGl *rasterGlDefault(void)
{
    return &rasterGlLinked;
}

RasterGl *rasterGlInstall(RasterGl *table)
{
    RasterGl *previous = rglTable;
    // Null maps back to the default, so rglTable is never null.
    rglTable = table ? table : &rasterGlLinked;
    return previous;
}
