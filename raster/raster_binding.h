// Private to the rasteriser: its view of the OpenGL library binding (the
// library handle, the extension test, the four entry-point groups and the
// certified version word). The entry points land in the extension part of
// the rasteriser's GL table (raster_gl.h).
#pragma once

void rasterBindLibrary(void);
void rasterFreeLibrary(void);
// 1 when the current context names the extension as a whole word.
int rasterExtensionSupported(const char *name);
// Fetches the EXT group (compiled arrays, colour tables, multitexture,
// 3D textures) and sets the certified version word.
void rasterLoadExtEXT(void);
// 1 when the vertex-array-range group is complete.
int rasterLoadExtNV(void);
// Fetches the optional ARB entries (compressed textures); 1 when the
// buffer-object group is supported and complete.
int rasterLoadExtARB(void);
// Major version in bits 8..15, minor in bits 0..7.
int rasterCertifiedVersion(void);
