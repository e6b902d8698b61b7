// OpenGL extension names, the extension test and the entry-point families.
#include "platform/gl_binding.h"

#include "port/glfw2.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>

// Table of entry points that the loadGlExt* functions fill. fetchEntry writes each pointer at the
// byte offset recorded in a GlEntry, so each listed field must be a pointer-sized member. A field
// stays as it was until its table is fetched, and it is set to null when its gate is closed or the
// lookup finds nothing.
GlExtProcs glExt;
// Writable copies of extensionNameRows, made by fillExtensionNames when loadGlLibrary runs. Until
// then every row is empty, so isGlExtensionSupported rejects each one and getGlExtensionFlags
// reports 0 for all of them.
char glExtensionNames[GL_EXTENSION_NAME_COUNT][GL_EXTENSION_NAME_SIZE];
// Reset to 0x0101 by loadGlLibrary and at the start of loadGlExtEXT. Only loadGlExtEXT raises it
// to 0x0102, and only when both of its required families are complete.
uint32_t glCertifiedVersion;
// Handle from dlopen, or null when no library is open. loadGlLibrary opens a library only while
// this is null, and freeGlLibrary sets it back to null.
void *glLibraryHandle;

// The position of a name is its index in glExtensionNames and in the flags that
// getGlExtensionFlags writes. Inserting or removing a row therefore shifts the meaning of every
// later flag. The trailing numbers mark every tenth index. WGL, GLX and GLU names are tested by
// the same extension test as the GL ones.
static const char *const extensionNameRows[GL_EXTENSION_NAME_COUNT] = {
    "GL_ARB_multitexture", // 0
    "GLX_ARB_get_proc_address",
    "GL_ARB_transpose_matrix",
    "WGL_ARB_buffer_region",
    "GL_ARB_multisample",
    "GL_ARB_texture_env_add",
    "GL_ARB_texture_cube_map",
    "WGL_ARB_extensions_string",
    "WGL_ARB_pixel_format",
    "WGL_ARB_make_current_read",
    "WGL_ARB_pbuffer", // 10
    "GL_ARB_texture_compression",
    "GL_ARB_texture_border_clamp",
    "GL_ARB_point_parameters",
    "GL_ARB_vertex_blend",
    "GL_ARB_matrix_palette",
    "GL_ARB_texture_env_combine",
    "GL_ARB_texture_env_crossbar",
    "GL_ARB_texture_env_dot3",
    "WGL_ARB_render_texture",
    "GL_ARB_texture_mirrored_repeat", // 20
    "GL_ARB_depth_texture",
    "GL_ARB_shadow",
    "GL_ARB_shadow_ambient",
    "GL_ARB_window_pos",
    "GL_ARB_vertex_program",
    "GL_ARB_fragment_program",
    "GL_ARB_vertex_buffer_object",
    "GL_ARB_occlusion_query",
    "GL_ARB_shader_objects",
    "GL_ARB_vertex_shader", // 30
    "GL_ARB_fragment_shader",
    "GL_ARB_shading_language_100",
    "GL_ARB_texture_non_power_of_two",
    "GL_ARB_point_sprite",
    "GL_ARB_fragment_program_shadow",
    "GL_ARB_draw_buffers",
    "GL_ARB_texture_rectangle",
    "GL_ARB_color_buffer_float",
    "GL_ARB_half_float_pixel",
    "GL_ARB_texture_float", // 40
    "GL_ARB_pixel_buffer_object",
    "GL_ARB_depth_buffer_float",
    "GL_ARB_draw_instanced",
    "GL_ARB_framebuffer_object",
    "GL_ARB_framebuffer_srgb",
    "GLX_ARB_framebuffer_srgb",
    "WGL_ARB_framebuffer_srgb",
    "GL_ARB_geometry_shader4",
    "GL_ARB_half_float_vertex",
    "GL_ARB_instanced_arrays", // 50
    "GL_ARB_map_buffer_range",
    "GL_ARB_texture_buffer_object",
    "GL_ARB_texture_compression_rgtc",
    "GL_ARB_texture_rg",
    "GL_ARB_vertex_array_object",
    "WGL_ARB_create_context",
    "GLX_ARB_create_context",
    "GL_EXT_abgr",
    "GL_EXT_blend_color",
    "GL_EXT_polygon_offset", // 60
    "GL_EXT_texture",
    "GL_EXT_texture3D",
    "GL_SGIS_texture_filter4",
    "GL_EXT_subtexture",
    "GL_EXT_copy_texture",
    "GL_EXT_histogram",
    "GL_EXT_convolution",
    "GL_SGI_color_matrix",
    "GL_SGI_color_table",
    "GL_SGIS_pixel_texture", // 70
    "GL_SGIX_pixel_texture",
    "GL_SGIS_texture4d",
    "GL_SGI_texture_color_table",
    "GL_EXT_cmyka",
    "GL_EXT_texture_object",
    "GL_SGIS_detail_texture",
    "GL_SGIS_sharpen_texture",
    "GL_EXT_packed_pixels",
    "GL_SGIS_texture_lod",
    "GL_SGIS_multisample", // 80
    "GL_EXT_rescale_normal",
    "GLX_EXT_visual_info",
    "GL_EXT_vertex_array",
    "GL_EXT_misc_attribute",
    "GL_SGIS_generate_mipmap",
    "GL_SGIX_clipmap",
    "GL_SGIX_shadow",
    "GL_SGIS_texture_edge_clamp",
    "GL_SGIS_texture_border_clamp",
    "GL_EXT_blend_minmax", // 90
    "GL_EXT_blend_subtract",
    "GL_EXT_blend_logic_op",
    "GLX_SGI_swap_control",
    "GLX_SGI_video_sync",
    "GLX_SGI_make_current_read",
    "GLX_SGIX_video_source",
    "GLX_EXT_visual_rating",
    "GL_SGIX_interlace",
    "GLX_EXT_import_context",
    "GLX_SGIX_fbconfig", // 100
    "GLX_SGIX_pbuffer",
    "GL_SGIS_texture_select",
    "GL_SGIX_sprite",
    "GL_SGIX_texture_multi_buffer",
    "GL_EXT_point_parameters",
    "GL_SGIX_instruments",
    "GL_SGIX_texture_scale_bias",
    "GL_SGIX_framezoom",
    "GL_SGIX_tag_sample_buffer",
    "GL_SGIX_reference_plane", // 110
    "GL_SGIX_flush_raster",
    "GLX_SGI_cushion",
    "GL_SGIX_depth_texture",
    "GL_SGIS_fog_function",
    "GL_SGIX_fog_offset",
    "GL_HP_image_transform",
    "GL_HP_convolution_border_modes",
    "GL_SGIX_texture_add_env",
    "GL_EXT_color_subtable",
    "GLU_EXT_object_space_tess", // 120
    "GL_PGI_vertex_hints",
    "GL_PGI_misc_hints",
    "GL_EXT_paletted_texture",
    "GL_EXT_clip_volume_hint",
    "GL_SGIX_list_priority",
    "GL_SGIX_ir_instrument1",
    "GLX_SGIX_video_resize",
    "GL_SGIX_texture_lod_bias",
    "GLU_SGI_filter4_parameters",
    "GLX_SGIX_dl_buffer", // 130
    "GL_SGIX_shadow_ambient",
    "GLX_SGIX_swap_group",
    "GLX_SGIX_swap_barrier",
    "GL_EXT_index_texture",
    "GL_EXT_index_material",
    "GL_EXT_index_func",
    "GL_EXT_index_array_formats",
    "GL_EXT_compiled_vertex_array",
    "GL_EXT_cull_vertex",
    "GLU_EXT_nurbs_tesselator", // 140
    "GL_SGIX_ycrcb",
    "GL_EXT_fragment_lighting",
    "GL_IBM_rasterpos_clip",
    "GL_HP_texture_lighting",
    "GL_EXT_draw_range_elements",
    "GL_WIN_phong_shading",
    "GL_WIN_specular_fog",
    "GL_WIN_swap_hint",
    "GLX_SGIS_color_range",
    "GL_EXT_light_texture", // 150
    "GL_SGIX_blend_alpha_minmax",
    "GL_EXT_scene_marker",
    "GL_SGIX_pixel_texture_bits",
    "GL_EXT_bgra",
    "GL_SGIX_async",
    "GL_SGIX_async_pixel",
    "GL_SGIX_async_histogram",
    "GL_INTEL_texture_scissor",
    "GL_INTEL_parallel_arrays",
    "GL_HP_occlusion_test", // 160
    "GL_EXT_pixel_transform",
    "GL_EXT_pixel_transform_color_table",
    "GL_EXT_shared_texture_palette",
    "GLX_SGIS_blended_overlay",
    "GL_EXT_separate_specular_color",
    "GL_EXT_secondary_color",
    "GL_EXT_texture_env",
    "GL_EXT_texture_perturb_normal",
    "GL_EXT_multi_draw_arrays",
    "GL_EXT_fog_coord", // 170
    "GL_rend_screen_coordinates",
    "GL_EXT_coordinate_frame",
    "GL_EXT_texture_env_combine",
    "GL_APPLE_specular_vector",
    "GL_APPLE_transform_hint",
    "GL_SUNX_constant_data",
    "GL_SUN_global_alpha",
    "GL_SUN_triangle_list",
    "GL_SUN_vertex",
    "WGL_EXT_display_color_table", // 180
    "WGL_EXT_extensions_string",
    "WGL_EXT_make_current_read",
    "WGL_EXT_pixel_format",
    "WGL_EXT_pbuffer",
    "WGL_EXT_swap_control",
    "GL_EXT_blend_func_separate",
    "GL_INGR_color_clamp",
    "GL_INGR_interlace_read",
    "GL_EXT_stencil_wrap",
    "WGL_EXT_depth_float", // 190
    "GL_EXT_422_pixels",
    "GL_NV_texgen_reflection",
    "GL_SGIX_texture_range",
    "GL_SUN_convolution_border_modes",
    "GLX_SUN_get_transparent_index",
    "GL_EXT_texture_env_add",
    "GL_EXT_texture_lod_bias",
    "GL_EXT_texture_filter_anisotropic",
    "GL_EXT_vertex_weighting",
    "GL_NV_light_max_exponent", // 200
    "GL_NV_vertex_array_range",
    "GL_NV_register_combiners",
    "GL_NV_fog_distance",
    "GL_NV_texgen_emboss",
    "GL_NV_blend_square",
    "GL_NV_texture_env_combine4",
    "GL_MESA_resize_buffers",
    "GL_MESA_window_pos",
    "GL_EXT_texture_compression_s3tc",
    "GL_IBM_cull_vertex", // 210
    "GL_IBM_multimode_draw_arrays",
    "GL_IBM_vertex_array_lists",
    "GL_3DFX_texture_compression_FXT1",
    "GL_3DFX_multisample",
    "GL_3DFX_tbuffer",
    "WGL_EXT_multisample",
    "GL_SGIX_vertex_preclip",
    "GL_SGIX_resample",
    "GL_SGIS_texture_color_mask",
    "GLX_MESA_copy_sub_buffer", // 220
    "GLX_MESA_pixmap_colormap",
    "GLX_MESA_release_buffers",
    "GLX_MESA_set_3dfx_mode",
    "GL_EXT_texture_env_dot3",
    "GL_ATI_texture_mirror_once",
    "GL_NV_fence",
    "GL_IBM_static_data",
    "GL_IBM_texture_mirrored_repeat",
    "GL_NV_evaluators",
    "GL_NV_packed_depth_stencil", // 230
    "GL_NV_register_combiners2",
    "GL_NV_texture_compression_vtc",
    "GL_NV_texture_rectangle",
    "GL_NV_texture_shader",
    "GL_NV_texture_shader2",
    "GL_NV_vertex_array_range2",
    "GL_NV_vertex_program",
    "GLX_SGIX_visual_select_group",
    "GL_ATI_vertex_array_object",
    "GL_ATI_element_array", // 240
    "GL_SGIX_texture_coordinate_clamp",
    "GLX_OML_swap_method",
    "GLX_OML_sync_control",
    "GL_OML_interlace",
    "GL_OML_subsample",
    "GL_OML_resample",
    "GL_NV_copy_depth_to_color",
    "WGL_OML_sync_control",
    "GL_ATI_envmap_bumpmap",
    "GL_ATI_fragment_shader", // 250
    "GL_ATI_pn_triangles",
    "GL_EXT_vertex_shader",
    "GL_ATI_vertex_streams",
    "WGL_I3D_digital_video_control",
    "WGL_I3D_gamma",
    "WGL_I3D_genlock",
    "WGL_I3D_image_buffer",
    "WGL_I3D_swap_frame_lock",
    "WGL_I3D_swap_frame_usage",
    "GL_SUN_mesh_array", // 260
    "GL_SUN_slice_accum",
    "GL_NV_multisample_filter_hint",
    "GL_NV_depth_clamp",
    "GL_NV_occlusion_query",
    "GL_NV_point_sprite",
    "WGL_NV_render_depth_texture",
    "WGL_NV_render_texture_rectangle",
    "GL_NV_texture_shader3",
    "GL_NV_vertex_program1_1",
    "GL_EXT_shadow_funcs", // 270
    "GL_EXT_stencil_two_side",
    "GL_ati_text_fragment_shader",
    "GL_APPLE_client_storage",
    "GL_APPLE_element_array",
    "GL_APPLE_fence",
    "GL_APPLE_vertex_array_object",
    "GL_APPLE_vertex_array_range",
    "GL_APPLE_ycbr_422",
    "GL_S3_s3tc",
    "GL_ATI_draw_buffers", // 280
    "WGL_ATI_pixel_format_float",
    "GL_ATI_texture_env_combine3",
    "GL_ATI_texture_float",
    "GL_NV_float_buffer",
    "GL_NV_fragment_program",
    "GL_NV_half_float",
    "GL_NV_pixel_data_range",
    "GL_NV_primitive_restart",
    "GL_NV_texture_expand_normal",
    "GL_NV_vertex_program2", // 290
    "GL_ATI_map_object_buffer",
    "GL_ATI_separate_stencil",
    "GL_ATI_vertex_attrib_array_object",
    "GL_OES_byte_coordinates",
    "GL_OES_fixed_point",
    "GL_OES_single_precision",
    "GL_OES_compressed_paletted_texture",
    "GL_OES_read_format",
    "GL_OES_query_matrix",
    "GL_EXT_depth_bounds_test", // 300
    "GL_EXT_texture_mirror_clamp",
    "GL_EXT_blend_equation_separate",
    "GL_MESA_pack_invert",
    "GL_MESA_ycbcr_texture",
    "GL_EXT_pixel_buffer_object",
    "GL_NV_fragment_program_option",
    "GL_NV_fragment_program2",
    "GL_NV_vertex_program2_option",
    "GL_NV_vertex_program3",
    "GLX_SGIX_hyperpipe", // 310
    "GLX_MESA_agp_offset",
    "GL_EXT_texture_compression_dxt1",
    "GL_EXT_framebuffer_object",
    "GL_GREMEDY_string_marker",
    "GL_EXT_packed_depth_stencil",
    "WGL_3DL_stereo_control",
    "GL_EXT_stencil_clear_tag",
    "GL_EXT_texture_sRGB",
    "GL_EXT_framebuffer_blit",
    "GL_EXT_framebuffer_multisample", // 320
    "GL_MESAX_texture_stack",
    "GL_EXT_timer_query",
    "GL_EXT_gpu_program_parameters",
    "GL_APPLE_flush_buffer_range",
    "GL_NV_gpu_program4",
    "GL_NV_geometry_program4",
    "GL_EXT_geometry_shader4",
    "GL_NV_vertex_program4",
    "GL_EXT_gpu_shader4",
    "GL_EXT_draw_instanced", // 330
    "GL_EXT_packed_float",
    "WGL_EXT_pixel_format_packed_float",
    "GLX_EXT_fbconfig_packed_float",
    "GL_EXT_texture_array",
    "GL_EXT_texture_buffer_object",
    "GL_EXT_texture_compression_latc",
    "GL_EXT_texture_compression_rgtc",
    "GL_EXT_texture_shared_exponent",
    "GL_NV_depth_buffer_float",
    "GL_NV_fragment_program4", // 340
    "GL_NV_framebuffer_multisample_coverage",
    "GL_EXT_framebuffer_sRGB",
    "GLX_EXT_framebuffer_sRGB",
    "WGL_EXT_framebuffer_sRGB",
    "GL_NV_geometry_shader4",
    "GL_NV_parameter_buffer_object",
    "GL_EXT_draw_buffers2",
    "GL_NV_transform_feedback",
    "GL_EXT_bindable_uniform",
    "GL_EXT_texture_integer", // 350
    "GLX_EXT_texture_from_pixmap",
    "GL_GREMEDY_frame_terminator",
    "GL_NV_conditional_render",
    "GL_NV_present_video",
    "GLX_NV_video_out",
    "WGL_NV_video_out",
    "GLX_NV_swap_group",
    "WGL_NV_swap_group",
    "GL_EXT_transform_feedback",
    "GL_EXT_direct_state_access", // 360
    "GL_EXT_vertex_array_bgra",
    "WGL_NV_gpu_affinity",
    "GL_EXT_texture_swizzle",
    "GL_NV_explicit_multisample",
    "GL_NV_transform_feedback2",
    "GL_ATI_meminfo",
    "GL_AMD_performance_monitor",
    "WGL_AMD_gpu_association",
    "GL_AMD_texture_texture4",
    "GL_AMD_vertex_shader_tessellator", // 370
    "GL_EXT_provoking_vertex",
    "GL_EXT_texture_snorm",
    "GL_AMD_draw_buffers_blend",
    "GL_APPLE_texture_range",
    "GL_APPLE_float_pixels",
    "GL_APPLE_vertex_program_evaluators",
    "GL_APPLE_aux_depth_stencil",
    "GL_APPLE_object_purgeable",
    "GL_APPLE_row_bytes",
    "GL_APPLE_rgb_422", // 380
    "GL_NV_video_capture",
    "GLX_NV_video_capture",
    "WGL_NV_video_capture",
    "GL_EXT_swap_control",
    "GL_NV_copy_image",
    "WGL_NV_copy_image",
    "GLX_NV_copy_image",
    "GL_EXT_separate_shader_objects",
    "GL_NV_parameter_buffer_object2",
    "GL_NV_shader_buffer_load", // 390
    "GL_NV_vertex_buffer_unified_memory",
    "GL_NV_texture_barrier",
};

// One entry point: its name, the name this host exports it under (when it
// differs), and what must be supported for it to be fetched: an extension
// name, or "GL_VERSION_x_y" for core entry points.
struct GlEntry {
    // Symbol name used for the lookup when hostName is null.
    const char *name;
    // Name passed to the lookup instead of name when non-null. For example, wglSwapIntervalEXT is
    // fetched as glXSwapIntervalSGI and stored in the wglSwapIntervalEXT field.
    const char *hostName;
    // Tested by gateOpen before any lookup. Gates are checked directly by name, so a gate does not
    // need to appear in extensionNameRows; GLX_MESA_swap_control, for example, is not in that
    // table.
    const char *gate;
    // offsetof a field of GlExtProcs; fetchEntry adds it to the address of glExt.
    size_t offset;
};

// Fetched first by loadGlExtEXT as a required family. If either pointer is missing, loadGlExtEXT
// fetches nothing else and leaves glCertifiedVersion at 0x0101.
static const GlEntry extLockEntries[] = {
    {"glLockArraysEXT", nullptr, "GL_EXT_compiled_vertex_array", offsetof(GlExtProcs, glLockArraysEXT)},
    {"glUnlockArraysEXT", nullptr, "GL_EXT_compiled_vertex_array", offsetof(GlExtProcs, glUnlockArraysEXT)},
};
// Fetched by loadGlExtEXT once the lock pair is complete. A missing entry only leaves its own
// field null and never stops the load. The swap-interval rows store GLX functions under WGL field
// names.
static const GlEntry extOptionalEntries[] = {
    {"glMultiDrawArraysEXT", nullptr, "GL_EXT_multi_draw_arrays", offsetof(GlExtProcs, glMultiDrawArraysEXT)},
    {"glFogCoorddEXT", nullptr, "GL_EXT_fog_coord", offsetof(GlExtProcs, glFogCoorddEXT)},
    {"glFogCoorddvEXT", nullptr, "GL_EXT_fog_coord", offsetof(GlExtProcs, glFogCoorddvEXT)},
    {"glFogCoordfEXT", nullptr, "GL_EXT_fog_coord", offsetof(GlExtProcs, glFogCoordfEXT)},
    {"glFogCoordfvEXT", nullptr, "GL_EXT_fog_coord", offsetof(GlExtProcs, glFogCoordfvEXT)},
    {"glFogCoordPointerEXT", nullptr, "GL_EXT_fog_coord", offsetof(GlExtProcs, glFogCoordPointerEXT)},
    {"glSecondaryColor3bEXT", nullptr, "GL_EXT_secondary_color", offsetof(GlExtProcs, glSecondaryColor3bEXT)},
    {"glSecondaryColor3bvEXT", nullptr, "GL_EXT_secondary_color", offsetof(GlExtProcs, glSecondaryColor3bvEXT)},
    {"glSecondaryColor3dEXT", nullptr, "GL_EXT_secondary_color", offsetof(GlExtProcs, glSecondaryColor3dEXT)},
    {"glSecondaryColor3dvEXT", nullptr, "GL_EXT_secondary_color", offsetof(GlExtProcs, glSecondaryColor3dvEXT)},
    {"glSecondaryColor3fEXT", nullptr, "GL_EXT_secondary_color", offsetof(GlExtProcs, glSecondaryColor3fEXT)},
    {"glSecondaryColor3fvEXT", nullptr, "GL_EXT_secondary_color", offsetof(GlExtProcs, glSecondaryColor3fvEXT)},
    {"glSecondaryColor3iEXT", nullptr, "GL_EXT_secondary_color", offsetof(GlExtProcs, glSecondaryColor3iEXT)},
    {"glSecondaryColor3ivEXT", nullptr, "GL_EXT_secondary_color", offsetof(GlExtProcs, glSecondaryColor3ivEXT)},
    {"glSecondaryColor3sEXT", nullptr, "GL_EXT_secondary_color", offsetof(GlExtProcs, glSecondaryColor3sEXT)},
    {"glSecondaryColor3svEXT", nullptr, "GL_EXT_secondary_color", offsetof(GlExtProcs, glSecondaryColor3svEXT)},
    {"glSecondaryColor3ubEXT", nullptr, "GL_EXT_secondary_color", offsetof(GlExtProcs, glSecondaryColor3ubEXT)},
    {"glSecondaryColor3ubvEXT", nullptr, "GL_EXT_secondary_color", offsetof(GlExtProcs, glSecondaryColor3ubvEXT)},
    {"glSecondaryColor3uiEXT", nullptr, "GL_EXT_secondary_color", offsetof(GlExtProcs, glSecondaryColor3uiEXT)},
    {"glSecondaryColor3uivEXT", nullptr, "GL_EXT_secondary_color", offsetof(GlExtProcs, glSecondaryColor3uivEXT)},
    {"glSecondaryColor3usEXT", nullptr, "GL_EXT_secondary_color", offsetof(GlExtProcs, glSecondaryColor3usEXT)},
    {"glSecondaryColor3usvEXT", nullptr, "GL_EXT_secondary_color", offsetof(GlExtProcs, glSecondaryColor3usvEXT)},
    {"glSecondaryColorPointerEXT", nullptr, "GL_EXT_secondary_color", offsetof(GlExtProcs, glSecondaryColorPointerEXT)},
    {"wglSwapIntervalEXT", "glXSwapIntervalSGI", "GLX_SGI_swap_control", offsetof(GlExtProcs, wglSwapIntervalEXT)},
    {"wglGetSwapIntervalEXT", "glXGetSwapIntervalMESA", "GLX_MESA_swap_control", offsetof(GlExtProcs, wglGetSwapIntervalEXT)},
    {"wglCreateDisplayColorTableEXT", nullptr, "WGL_EXT_display_color_table", offsetof(GlExtProcs, wglCreateDisplayColorTableEXT)},
    {"wglLoadDisplayColorTableEXT", nullptr, "WGL_EXT_display_color_table", offsetof(GlExtProcs, wglLoadDisplayColorTableEXT)},
    {"wglBindDisplayColorTableEXT", nullptr, "WGL_EXT_display_color_table", offsetof(GlExtProcs, wglBindDisplayColorTableEXT)},
    {"wglDestroyDisplayColorTableEXT", nullptr, "WGL_EXT_display_color_table", offsetof(GlExtProcs, wglDestroyDisplayColorTableEXT)},
    {"glPointParameterfEXT", nullptr, "GL_EXT_point_parameters", offsetof(GlExtProcs, glPointParameterfEXT)},
    {"glPointParameterfvEXT", nullptr, "GL_EXT_point_parameters", offsetof(GlExtProcs, glPointParameterfvEXT)},
    {"glVertexWeightfEXT", nullptr, "GL_EXT_vertex_weighting", offsetof(GlExtProcs, glVertexWeightfEXT)},
    {"glVertexWeightfvEXT", nullptr, "GL_EXT_vertex_weighting", offsetof(GlExtProcs, glVertexWeightfvEXT)},
    {"glVertexWeightPointerEXT", nullptr, "GL_EXT_vertex_weighting", offsetof(GlExtProcs, glVertexWeightPointerEXT)},
    {"glColorTableEXT", nullptr, "GL_EXT_paletted_texture", offsetof(GlExtProcs, glColorTableEXT)},
    {"glGetColorTableEXT", nullptr, "GL_EXT_paletted_texture", offsetof(GlExtProcs, glGetColorTableEXT)},
    {"glGetColorTableParameterivEXT", nullptr, "GL_EXT_paletted_texture", offsetof(GlExtProcs, glGetColorTableParameterivEXT)},
    {"glGetColorTableParameterfvEXT", nullptr, "GL_EXT_paletted_texture", offsetof(GlExtProcs, glGetColorTableParameterfvEXT)},
};
// Second required family in loadGlExtEXT, checked after the optional EXT entries are already
// fetched. The first missing entry stops loadGlExtEXT, and the entries after it in this table are
// not written.
static const GlEntry extMultitextureEntries[] = {
    {"glActiveTextureARB", nullptr, "GL_ARB_multitexture", offsetof(GlExtProcs, glActiveTextureARB)},
    {"glClientActiveTextureARB", nullptr, "GL_ARB_multitexture", offsetof(GlExtProcs, glClientActiveTextureARB)},
    {"glMultiTexCoord1dARB", nullptr, "GL_ARB_multitexture", offsetof(GlExtProcs, glMultiTexCoord1dARB)},
    {"glMultiTexCoord1dvARB", nullptr, "GL_ARB_multitexture", offsetof(GlExtProcs, glMultiTexCoord1dvARB)},
    {"glMultiTexCoord1fARB", nullptr, "GL_ARB_multitexture", offsetof(GlExtProcs, glMultiTexCoord1fARB)},
    {"glMultiTexCoord1fvARB", nullptr, "GL_ARB_multitexture", offsetof(GlExtProcs, glMultiTexCoord1fvARB)},
    {"glMultiTexCoord1iARB", nullptr, "GL_ARB_multitexture", offsetof(GlExtProcs, glMultiTexCoord1iARB)},
    {"glMultiTexCoord1ivARB", nullptr, "GL_ARB_multitexture", offsetof(GlExtProcs, glMultiTexCoord1ivARB)},
    {"glMultiTexCoord1sARB", nullptr, "GL_ARB_multitexture", offsetof(GlExtProcs, glMultiTexCoord1sARB)},
    {"glMultiTexCoord1svARB", nullptr, "GL_ARB_multitexture", offsetof(GlExtProcs, glMultiTexCoord1svARB)},
    {"glMultiTexCoord2dARB", nullptr, "GL_ARB_multitexture", offsetof(GlExtProcs, glMultiTexCoord2dARB)},
    {"glMultiTexCoord2dvARB", nullptr, "GL_ARB_multitexture", offsetof(GlExtProcs, glMultiTexCoord2dvARB)},
    {"glMultiTexCoord2fARB", nullptr, "GL_ARB_multitexture", offsetof(GlExtProcs, glMultiTexCoord2fARB)},
    {"glMultiTexCoord2fvARB", nullptr, "GL_ARB_multitexture", offsetof(GlExtProcs, glMultiTexCoord2fvARB)},
    {"glMultiTexCoord2iARB", nullptr, "GL_ARB_multitexture", offsetof(GlExtProcs, glMultiTexCoord2iARB)},
    {"glMultiTexCoord2ivARB", nullptr, "GL_ARB_multitexture", offsetof(GlExtProcs, glMultiTexCoord2ivARB)},
    {"glMultiTexCoord2sARB", nullptr, "GL_ARB_multitexture", offsetof(GlExtProcs, glMultiTexCoord2sARB)},
    {"glMultiTexCoord2svARB", nullptr, "GL_ARB_multitexture", offsetof(GlExtProcs, glMultiTexCoord2svARB)},
    {"glMultiTexCoord3dARB", nullptr, "GL_ARB_multitexture", offsetof(GlExtProcs, glMultiTexCoord3dARB)},
    {"glMultiTexCoord3dvARB", nullptr, "GL_ARB_multitexture", offsetof(GlExtProcs, glMultiTexCoord3dvARB)},
    {"glMultiTexCoord3fARB", nullptr, "GL_ARB_multitexture", offsetof(GlExtProcs, glMultiTexCoord3fARB)},
    {"glMultiTexCoord3fvARB", nullptr, "GL_ARB_multitexture", offsetof(GlExtProcs, glMultiTexCoord3fvARB)},
    {"glMultiTexCoord3iARB", nullptr, "GL_ARB_multitexture", offsetof(GlExtProcs, glMultiTexCoord3iARB)},
    {"glMultiTexCoord3ivARB", nullptr, "GL_ARB_multitexture", offsetof(GlExtProcs, glMultiTexCoord3ivARB)},
    {"glMultiTexCoord3sARB", nullptr, "GL_ARB_multitexture", offsetof(GlExtProcs, glMultiTexCoord3sARB)},
    {"glMultiTexCoord3svARB", nullptr, "GL_ARB_multitexture", offsetof(GlExtProcs, glMultiTexCoord3svARB)},
    {"glMultiTexCoord4dARB", nullptr, "GL_ARB_multitexture", offsetof(GlExtProcs, glMultiTexCoord4dARB)},
    {"glMultiTexCoord4dvARB", nullptr, "GL_ARB_multitexture", offsetof(GlExtProcs, glMultiTexCoord4dvARB)},
    {"glMultiTexCoord4fARB", nullptr, "GL_ARB_multitexture", offsetof(GlExtProcs, glMultiTexCoord4fARB)},
    {"glMultiTexCoord4fvARB", nullptr, "GL_ARB_multitexture", offsetof(GlExtProcs, glMultiTexCoord4fvARB)},
    {"glMultiTexCoord4iARB", nullptr, "GL_ARB_multitexture", offsetof(GlExtProcs, glMultiTexCoord4iARB)},
    {"glMultiTexCoord4ivARB", nullptr, "GL_ARB_multitexture", offsetof(GlExtProcs, glMultiTexCoord4ivARB)},
    {"glMultiTexCoord4sARB", nullptr, "GL_ARB_multitexture", offsetof(GlExtProcs, glMultiTexCoord4sARB)},
    {"glMultiTexCoord4svARB", nullptr, "GL_ARB_multitexture", offsetof(GlExtProcs, glMultiTexCoord4svARB)},
};
// Core entry points gated on version rather than extension. glTexImage3D needs 1.2 (the version
// hook returns at least 258). The two blend entries need 1.4 (at least 260).
static const GlEntry extLateOptionalEntries[] = {
    {"glBlendColor", nullptr, "GL_VERSION_1_4", offsetof(GlExtProcs, glBlendColor)},
    {"glBlendEquation", nullptr, "GL_VERSION_1_4", offsetof(GlExtProcs, glBlendEquation)},
    {"glTexImage3D", nullptr, "GL_VERSION_1_2", offsetof(GlExtProcs, glTexImage3D)},
};
// All-or-nothing for loadGlExtNV. Both memory functions are fetched under their GLX names but
// gated on the GL_NV_vertex_array_range name.
static const GlEntry nvEntries[] = {
    {"wglAllocateMemoryNV", "glXAllocateMemoryNV", "GL_NV_vertex_array_range", offsetof(GlExtProcs, wglAllocateMemoryNV)},
    {"wglFreeMemoryNV", "glXFreeMemoryNV", "GL_NV_vertex_array_range", offsetof(GlExtProcs, wglFreeMemoryNV)},
    {"glVertexArrayRangeNV", nullptr, "GL_NV_vertex_array_range", offsetof(GlExtProcs, glVertexArrayRangeNV)},
    {"glFlushVertexArrayRangeNV", nullptr, "GL_NV_vertex_array_range", offsetof(GlExtProcs, glFlushVertexArrayRangeNV)},
    {"glCombinerParameterfvNV", nullptr, "GL_NV_register_combiners", offsetof(GlExtProcs, glCombinerParameterfvNV)},
    {"glCombinerParameterivNV", nullptr, "GL_NV_register_combiners", offsetof(GlExtProcs, glCombinerParameterivNV)},
    {"glCombinerParameterfNV", nullptr, "GL_NV_register_combiners", offsetof(GlExtProcs, glCombinerParameterfNV)},
    {"glCombinerParameteriNV", nullptr, "GL_NV_register_combiners", offsetof(GlExtProcs, glCombinerParameteriNV)},
    {"glCombinerInputNV", nullptr, "GL_NV_register_combiners", offsetof(GlExtProcs, glCombinerInputNV)},
    {"glCombinerOutputNV", nullptr, "GL_NV_register_combiners", offsetof(GlExtProcs, glCombinerOutputNV)},
    {"glFinalCombinerInputNV", nullptr, "GL_NV_register_combiners", offsetof(GlExtProcs, glFinalCombinerInputNV)},
    {"glGetCombinerInputParameterfvNV", nullptr, "GL_NV_register_combiners", offsetof(GlExtProcs, glGetCombinerInputParameterfvNV)},
    {"glGetCombinerInputParameterivNV", nullptr, "GL_NV_register_combiners", offsetof(GlExtProcs, glGetCombinerInputParameterivNV)},
    {"glGetCombinerOutputParameterfvNV", nullptr, "GL_NV_register_combiners", offsetof(GlExtProcs, glGetCombinerOutputParameterfvNV)},
    {"glGetCombinerOutputParameterivNV", nullptr, "GL_NV_register_combiners", offsetof(GlExtProcs, glGetCombinerOutputParameterivNV)},
    {"glGetFinalCombinerInputParameterfvNV", nullptr, "GL_NV_register_combiners", offsetof(GlExtProcs, glGetFinalCombinerInputParameterfvNV)},
    {"glGetFinalCombinerInputParameterivNV", nullptr, "GL_NV_register_combiners", offsetof(GlExtProcs, glGetFinalCombinerInputParameterivNV)},
};
// Fetched unconditionally by loadGlExtARB. A field whose gate is closed is written as null, so a
// second call can clear pointers that an earlier call found.
static const GlEntry arbOptionalEntries[] = {
    {"glVertexAttrib1sARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glVertexAttrib1sARB)},
    {"glVertexAttrib1fARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glVertexAttrib1fARB)},
    {"glVertexAttrib1dARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glVertexAttrib1dARB)},
    {"glVertexAttrib2sARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glVertexAttrib2sARB)},
    {"glVertexAttrib2fARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glVertexAttrib2fARB)},
    {"glVertexAttrib2dARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glVertexAttrib2dARB)},
    {"glVertexAttrib3sARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glVertexAttrib3sARB)},
    {"glVertexAttrib3fARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glVertexAttrib3fARB)},
    {"glVertexAttrib3dARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glVertexAttrib3dARB)},
    {"glVertexAttrib4sARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glVertexAttrib4sARB)},
    {"glVertexAttrib4fARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glVertexAttrib4fARB)},
    {"glVertexAttrib4dARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glVertexAttrib4dARB)},
    {"glVertexAttrib4NubARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glVertexAttrib4NubARB)},
    {"glVertexAttrib1svARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glVertexAttrib1svARB)},
    {"glVertexAttrib1fvARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glVertexAttrib1fvARB)},
    {"glVertexAttrib1dvARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glVertexAttrib1dvARB)},
    {"glVertexAttrib2svARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glVertexAttrib2svARB)},
    {"glVertexAttrib2fvARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glVertexAttrib2fvARB)},
    {"glVertexAttrib2dvARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glVertexAttrib2dvARB)},
    {"glVertexAttrib3svARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glVertexAttrib3svARB)},
    {"glVertexAttrib3fvARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glVertexAttrib3fvARB)},
    {"glVertexAttrib3dvARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glVertexAttrib3dvARB)},
    {"glVertexAttrib4bvARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glVertexAttrib4bvARB)},
    {"glVertexAttrib4svARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glVertexAttrib4svARB)},
    {"glVertexAttrib4ivARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glVertexAttrib4ivARB)},
    {"glVertexAttrib4ubvARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glVertexAttrib4ubvARB)},
    {"glVertexAttrib4usvARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glVertexAttrib4usvARB)},
    {"glVertexAttrib4uivARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glVertexAttrib4uivARB)},
    {"glVertexAttrib4fvARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glVertexAttrib4fvARB)},
    {"glVertexAttrib4dvARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glVertexAttrib4dvARB)},
    {"glVertexAttrib4NbvARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glVertexAttrib4NbvARB)},
    {"glVertexAttrib4NsvARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glVertexAttrib4NsvARB)},
    {"glVertexAttrib4NivARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glVertexAttrib4NivARB)},
    {"glVertexAttrib4NubvARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glVertexAttrib4NubvARB)},
    {"glVertexAttrib4NusvARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glVertexAttrib4NusvARB)},
    {"glVertexAttrib4NuivARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glVertexAttrib4NuivARB)},
    {"glVertexAttribPointerARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glVertexAttribPointerARB)},
    {"glEnableVertexAttribArrayARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glEnableVertexAttribArrayARB)},
    {"glDisableVertexAttribArrayARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glDisableVertexAttribArrayARB)},
    {"glProgramStringARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glProgramStringARB)},
    {"glBindProgramARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glBindProgramARB)},
    {"glDeleteProgramsARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glDeleteProgramsARB)},
    {"glGenProgramsARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glGenProgramsARB)},
    {"glProgramEnvParameter4dARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glProgramEnvParameter4dARB)},
    {"glProgramEnvParameter4dvARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glProgramEnvParameter4dvARB)},
    {"glProgramEnvParameter4fARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glProgramEnvParameter4fARB)},
    {"glProgramEnvParameter4fvARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glProgramEnvParameter4fvARB)},
    {"glProgramLocalParameter4dARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glProgramLocalParameter4dARB)},
    {"glProgramLocalParameter4dvARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glProgramLocalParameter4dvARB)},
    {"glProgramLocalParameter4fARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glProgramLocalParameter4fARB)},
    {"glProgramLocalParameter4fvARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glProgramLocalParameter4fvARB)},
    {"glGetProgramEnvParameterdvARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glGetProgramEnvParameterdvARB)},
    {"glGetProgramEnvParameterfvARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glGetProgramEnvParameterfvARB)},
    {"glGetProgramLocalParameterdvARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glGetProgramLocalParameterdvARB)},
    {"glGetProgramLocalParameterfvARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glGetProgramLocalParameterfvARB)},
    {"glGetProgramivARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glGetProgramivARB)},
    {"glGetProgramStringARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glGetProgramStringARB)},
    {"glGetVertexAttribdvARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glGetVertexAttribdvARB)},
    {"glGetVertexAttribfvARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glGetVertexAttribfvARB)},
    {"glGetVertexAttribivARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glGetVertexAttribivARB)},
    {"glGetVertexAttribPointervARB", nullptr, "GL_ARB_vertex_program", offsetof(GlExtProcs, glGetVertexAttribPointervARB)},
    {"glCompressedTexImage3DARB", nullptr, "GL_ARB_texture_compression", offsetof(GlExtProcs, glCompressedTexImage3DARB)},
    {"glCompressedTexImage2DARB", nullptr, "GL_ARB_texture_compression", offsetof(GlExtProcs, glCompressedTexImage2DARB)},
    {"glCompressedTexImage1DARB", nullptr, "GL_ARB_texture_compression", offsetof(GlExtProcs, glCompressedTexImage1DARB)},
    {"glCompressedTexSubImage3DARB", nullptr, "GL_ARB_texture_compression", offsetof(GlExtProcs, glCompressedTexSubImage3DARB)},
    {"glCompressedTexSubImage2DARB", nullptr, "GL_ARB_texture_compression", offsetof(GlExtProcs, glCompressedTexSubImage2DARB)},
    {"glCompressedTexSubImage1DARB", nullptr, "GL_ARB_texture_compression", offsetof(GlExtProcs, glCompressedTexSubImage1DARB)},
    {"glGetCompressedTexImageARB", nullptr, "GL_ARB_texture_compression", offsetof(GlExtProcs, glGetCompressedTexImageARB)},
};
// Required by loadGlExtARB, but only after it has checked the gate itself. When
// GL_ARB_vertex_buffer_object is unsupported, none of these fields is written at all.
static const GlEntry arbBufferEntries[] = {
    {"glBindBufferARB", nullptr, "GL_ARB_vertex_buffer_object", offsetof(GlExtProcs, glBindBufferARB)},
    {"glDeleteBuffersARB", nullptr, "GL_ARB_vertex_buffer_object", offsetof(GlExtProcs, glDeleteBuffersARB)},
    {"glGenBuffersARB", nullptr, "GL_ARB_vertex_buffer_object", offsetof(GlExtProcs, glGenBuffersARB)},
    {"glIsBufferARB", nullptr, "GL_ARB_vertex_buffer_object", offsetof(GlExtProcs, glIsBufferARB)},
    {"glBufferDataARB", nullptr, "GL_ARB_vertex_buffer_object", offsetof(GlExtProcs, glBufferDataARB)},
    {"glBufferSubDataARB", nullptr, "GL_ARB_vertex_buffer_object", offsetof(GlExtProcs, glBufferSubDataARB)},
    {"glMapBufferARB", nullptr, "GL_ARB_vertex_buffer_object", offsetof(GlExtProcs, glMapBufferARB)},
    {"glUnmapBufferARB", nullptr, "GL_ARB_vertex_buffer_object", offsetof(GlExtProcs, glUnmapBufferARB)},
    {"glGetBufferParameterivARB", nullptr, "GL_ARB_vertex_buffer_object", offsetof(GlExtProcs, glGetBufferParameterivARB)},
    {"glGetBufferPointervARB", nullptr, "GL_ARB_vertex_buffer_object", offsetof(GlExtProcs, glGetBufferPointervARB)},
};
// Framebuffer objects, for copies of the screen kept off it.
static const GlEntry arbFramebufferEntries[] = {
    {"glGenFramebuffers", nullptr, "GL_ARB_framebuffer_object", offsetof(GlExtProcs, glGenFramebuffers)},
    {"glDeleteFramebuffers", nullptr, "GL_ARB_framebuffer_object", offsetof(GlExtProcs, glDeleteFramebuffers)},
    {"glBindFramebuffer", nullptr, "GL_ARB_framebuffer_object", offsetof(GlExtProcs, glBindFramebuffer)},
    {"glFramebufferTexture2D", nullptr, "GL_ARB_framebuffer_object", offsetof(GlExtProcs, glFramebufferTexture2D)},
    {"glFramebufferRenderbuffer", nullptr, "GL_ARB_framebuffer_object", offsetof(GlExtProcs, glFramebufferRenderbuffer)},
    {"glCheckFramebufferStatus", nullptr, "GL_ARB_framebuffer_object", offsetof(GlExtProcs, glCheckFramebufferStatus)},
    {"glGenRenderbuffers", nullptr, "GL_ARB_framebuffer_object", offsetof(GlExtProcs, glGenRenderbuffers)},
    {"glDeleteRenderbuffers", nullptr, "GL_ARB_framebuffer_object", offsetof(GlExtProcs, glDeleteRenderbuffers)},
    {"glBindRenderbuffer", nullptr, "GL_ARB_framebuffer_object", offsetof(GlExtProcs, glBindRenderbuffer)},
    {"glRenderbufferStorage", nullptr, "GL_ARB_framebuffer_object", offsetof(GlExtProcs, glRenderbufferStorage)},
    {"glBlitFramebuffer", nullptr, "GL_ARB_framebuffer_object", offsetof(GlExtProcs, glBlitFramebuffer)},
};
// Required family for loadGlExtATI. glDeleteObjectBufferATI is looked up as glFreeObjectBufferATI,
// so the field name and the exported symbol differ.
static const GlEntry atiEntries[] = {
    {"glNewObjectBufferATI", nullptr, "GL_ATI_vertex_array_object", offsetof(GlExtProcs, glNewObjectBufferATI)},
    {"glIsObjectBufferATI", nullptr, "GL_ATI_vertex_array_object", offsetof(GlExtProcs, glIsObjectBufferATI)},
    {"glUpdateObjectBufferATI", nullptr, "GL_ATI_vertex_array_object", offsetof(GlExtProcs, glUpdateObjectBufferATI)},
    {"glGetObjectBufferfvATI", nullptr, "GL_ATI_vertex_array_object", offsetof(GlExtProcs, glGetObjectBufferfvATI)},
    {"glGetObjectBufferivATI", nullptr, "GL_ATI_vertex_array_object", offsetof(GlExtProcs, glGetObjectBufferivATI)},
    {"glDeleteObjectBufferATI", "glFreeObjectBufferATI", "GL_ATI_vertex_array_object", offsetof(GlExtProcs, glDeleteObjectBufferATI)},
    {"glArrayObjectATI", nullptr, "GL_ATI_vertex_array_object", offsetof(GlExtProcs, glArrayObjectATI)},
    {"glGetArrayObjectfvATI", nullptr, "GL_ATI_vertex_array_object", offsetof(GlExtProcs, glGetArrayObjectfvATI)},
    {"glGetArrayObjectivATI", nullptr, "GL_ATI_vertex_array_object", offsetof(GlExtProcs, glGetArrayObjectivATI)},
    {"glVariantArrayObjectATI", nullptr, "GL_ATI_vertex_array_object", offsetof(GlExtProcs, glVariantArrayObjectATI)},
    {"glGetVariantArrayObjectfvATI", nullptr, "GL_ATI_vertex_array_object", offsetof(GlExtProcs, glGetVariantArrayObjectfvATI)},
    {"glGetVariantArrayObjectivATI", nullptr, "GL_ATI_vertex_array_object", offsetof(GlExtProcs, glGetVariantArrayObjectivATI)},
};
// Default lookup hook, installed in glBindingState and restored whenever setGlBindingHooks is
// passed null for lookup.
static void *windowProcLookup(const char *name)
{
    // The result is returned as is; a null result makes fetchEntry store null and makes
    // fetchRequired fail.
    return glfwGetProcAddress(name);
}

// Default version hook. It encodes the version as major * 256 + minor, the same scale gateOpen
// builds from "GL_VERSION_x_y".
static int windowVersion(void)
{
    // Zero start values mean that if the query writes nothing, the result is 0 and every
    // GL_VERSION gate stays closed.
    int major = 0, minor = 0, rev = 0;
    // The revision is read but plays no part in the result.
    glfwGetGLVersion(&major, &minor, &rev);
    // Worked example: version 2.1 gives 2 * 256 + 1 = 513, which passes both the 1.2 gate (258)
    // and the 1.4 gate (260).
    return major * 256 + minor;
}

// Default extension test. It checks the GL extension string first and falls back to
// glfwExtensionSupported, so a name is supported when either source lists it.
static int windowExtensionTest(const char *name)
{
    // glGetString can return null, for example with no current context, which is why the next line
    // checks list before searching it.
    const char *list = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
    // A whole-word match is required, so a name that is only a prefix of a listed one does not
    // count here.
    if (list && glExtensionListHas(list, name))
        return 1;
    // The window system's own extension string.
    return glfwExtensionSupported(name);
}

// The three hooks that every fetch and extension test goes through. They are read at each call, so
// replacements must be installed before the loadGlExt* functions to affect what they fetch.
struct GlBindingState {
    // Resolves a symbol name to an address; used only by fetchEntry.
    GlProcLookup lookup;
    // Used by isGlExtensionSupported, and through it by gateOpen and getGlExtensionFlags.
    GlExtensionTest extensionTest;
    // Must return major * 256 + minor, because gateOpen compares the result against that scale.
    GlVersionQuery version;
};

// Starts on the GLFW-backed defaults, so no setup call is needed before loading.
static GlBindingState glBindingState = {windowProcLookup, windowExtensionTest, windowVersion};

// Replaces the three hooks independently. Passing null for any one of them restores that hook's
// default, leaving the others as they are.
void setGlBindingHooks(GlProcLookup lookup, GlExtensionTest extensionTest, GlVersionQuery version)
{
    // A null lookup would be called directly by fetchEntry, so it is swapped for the default
    // rather than stored.
    glBindingState.lookup = lookup ? lookup : windowProcLookup;
    // Same rule for the extension test, which isGlExtensionSupported calls without a null check.
    glBindingState.extensionTest = extensionTest ? extensionTest : windowExtensionTest;
    // Same rule for the version query, which gateOpen calls without a null check.
    glBindingState.version = version ? version : windowVersion;
}

// Returns 1 when name appears in the space-separated list as a complete word. Returns 0 for a null
// list, a null name or an empty name.
int glExtensionListHas(const char *list, const char *name)
{
    // An empty name would match at the very start of the list, so it is refused here rather than
    // reported as found.
    if (!list || !name || !name[0])
        return 0;
    // Used to find the character just past each match, which must be the end of the string or a
    // space.
    size_t length = strlen(name);
    // Restarting the search one character past each hit finds every occurrence, including ones
    // that begin inside a rejected match.
    for (const char *at = strstr(list, name); at; at = strstr(at + 1, name)) {
        // The match must be at the start of the list or just after a space. This rejects, for
        // example, a search for "ARB_shadow" matching inside "GL_ARB_shadow".
        int starts = at == list || at[-1] == ' ';
        // Worked example: searching "GL_ARB_shadow_ambient GL_ARB_shadow" for GL_ARB_shadow, the
        // first hit at offset 0 is followed by '_' and fails. The second hit, at offset 22,
        // follows a space and ends at '\0', so the function returns 1.
        int ends = at[length] == '\0' || at[length] == ' ';
        if (starts && ends)
            return 1;
    }
    // Reached when no occurrence is bounded on both sides, including when the name does not appear
    // at all.
    return 0;
}

// Public test through the installed hook. The result is normalised to exactly 0 or 1, so it can be
// stored directly as a flag byte.
int isGlExtensionSupported(const char *name)
{
    // A name containing a space could match two adjacent list entries as one, such as "GL_A GL_B".
    // Such names, and null or empty ones, are refused before the hook is reached.
    if (!name || !name[0] || strchr(name, ' '))
        return 0;
    // Any nonzero value from the hook, such as one returned by glfwExtensionSupported, becomes 1.
    return glBindingState.extensionTest(name) ? 1 : 0;
}

// Writes one byte per row of glExtensionNames, in table order. The caller's buffer must hold
// GL_EXTENSION_NAME_COUNT bytes.
void getGlExtensionFlags(uint8_t *flags)
{
    // A null buffer is ignored, and nothing is tested.
    if (!flags)
        return;
    // Every row is tested through the current hook on each call, so the results depend on the
    // context the hook sees at that moment.
    for (int i = 0; i < GL_EXTENSION_NAME_COUNT; i++)
        flags[i] = (uint8_t)isGlExtensionSupported(glExtensionNames[i]);
}

// Copies every row of extensionNameRows into the writable glExtensionNames. It runs on each
// loadGlLibrary call, so any edits made to the copies are undone then.
static void fillExtensionNames(void)
{
    // The count must match the size of both arrays, since the same index reads extensionNameRows
    // and writes glExtensionNames.
    for (int i = 0; i < GL_EXTENSION_NAME_COUNT; i++) {
        // Copies at most GL_EXTENSION_NAME_SIZE - 1 characters. strncpy zero-fills the rest of a
        // shorter row.
        strncpy(glExtensionNames[i], extensionNameRows[i], GL_EXTENSION_NAME_SIZE - 1);
        // Needed because strncpy leaves no terminator when the source fills the limit. A longer
        // name is then tested under its shortened form.
        glExtensionNames[i][GL_EXTENSION_NAME_SIZE - 1] = '\0';
    }
}

// Prepares the name table and the version value, then opens the system GL library if none is open.
// The name table is refilled and the version is reset even when a library is already open.
void loadGlLibrary(const char *name)
{
    // Done before the handle check, so the names are ready even when opening the library fails or
    // it was opened earlier.
    fillExtensionNames();
    // Reset on every call, so a later loadGlExtEXT must succeed again before the value reads
    // 0x0102.
    glCertifiedVersion = 0x0101;
    // When a library is already open, the name argument is ignored; freeGlLibrary must run first
    // to switch libraries.
    if (glLibraryHandle)
        return;
    // The game names the Windows library; here the system's GL library, by
    // soname from the system paths. Other names are taken only as sonames.
    const char *soname = "libGL.so.1";
    // Worked example: "opengl32.dll" or any path containing '/' falls back to libGL.so.1, while a
    // bare "libGL.so" is used as given. A null name also keeps the default.
    if (name && !strstr(name, ".dll") && !strchr(name, '/'))
        soname = name;
    // RTLD_NOW resolves the library's symbols at once. RTLD_GLOBAL makes them available to
    // libraries loaded later. On failure the handle stays null, so the next call tries again.
    glLibraryHandle = dlopen(soname, RTLD_NOW | RTLD_GLOBAL);
}

// Closes the library opened by loadGlLibrary, if any. Pointers already stored in glExt are left as
// they are.
void freeGlLibrary(void)
{
    // Makes repeated calls harmless; with no handle there is nothing to close.
    if (glLibraryHandle) {
        dlclose(glLibraryHandle);
        // Clearing the handle lets the next loadGlLibrary call open a library again.
        glLibraryHandle = nullptr;
    }
}

// Returns nonzero when a table entry may be fetched. Gates of the form "GL_VERSION_x_y" are
// compared against the version hook; every other gate is treated as an extension name.
static int gateOpen(const char *gate)
{
    // Read only when sscanf fills both values.
    int major, minor;
    // Extension names fail the literal part of the pattern, for example at the "E" of
    // "GL_EXT_fog_coord", so sscanf returns less than 2 for them. Worked example: "GL_VERSION_1_4"
    // gives 1 and 4, so the gate needs version() >= 260.
    if (sscanf(gate, "GL_VERSION_%d_%d", &major, &minor) == 2)
        return glBindingState.version() >= major * 256 + minor;
    // The same whole-name test used for flags, so a gate with a space in it or an empty gate is
    // always closed.
    return isGlExtensionSupported(gate);
}

// Fetches one entry point into its pointer (null when not offered).
static void *fetchEntry(const GlEntry *entry)
{
    // Stays null when the gate is closed, so a closed gate clears the field as well as skipping
    // the lookup.
    void *proc = nullptr;
    // The gate is checked before the lookup because a symbol can resolve even when the context
    // does not offer the extension.
    if (gateOpen(entry->gate))
        proc = glBindingState.lookup(entry->hostName ? entry->hostName : entry->name);
    // Writes the pointer through the recorded offset. memcpy stores the void pointer into a
    // function-pointer field without a cast.
    memcpy(reinterpret_cast<char *>(&glExt) + entry->offset, &proc, sizeof(proc));
    // The value is returned so that fetchRequired can tell a missing entry from a found one.
    return proc;
}

// Fetches every entry of a table and ignores failures; each missing entry just leaves its field
// null.
static void fetchOptional(const GlEntry *entries, size_t count)
{
    // Entries are fetched in table order, each through its own gate.
    for (size_t i = 0; i < count; i++)
        fetchEntry(&entries[i]);
}

// 1 when every entry was found; stops at the first missing one.
static int fetchRequired(const GlEntry *entries, size_t count)
{
    // Fields before the first missing entry keep what was found, and fields after it keep their
    // previous values.
    for (size_t i = 0; i < count; i++) {
        // A null result counts as missing, whether the gate was closed or the lookup found
        // nothing.
        if (!fetchEntry(&entries[i]))
            return 0;
    }
    // Reached only when every entry was found; an empty table also returns 1.
    return 1;
}

// Works only on true arrays, because on a pointer sizeof would give the pointer's size; every use
// here passes one of the static tables.
#define ENTRY_COUNT(table) (sizeof(table) / sizeof(table[0]))

// Loads the EXT and multitexture families in a fixed order, with two required checkpoints.
// glCertifiedVersion reaches 0x0102 only when the whole sequence completes.
void loadGlExtEXT(void)
{
    // Reset first, so a failed call never leaves 0x0102 from an earlier success.
    glCertifiedVersion = 0x0101;
    // Without both lock entries, nothing else in this function is fetched.
    if (!fetchRequired(extLockEntries, ENTRY_COUNT(extLockEntries)))
        return;
    // Optional entries are fetched before the multitexture check, so they stay set even if that
    // check fails.
    fetchOptional(extOptionalEntries, ENTRY_COUNT(extOptionalEntries));
    // Stops before the version-gated core entries when any multitexture entry is missing, and
    // glCertifiedVersion stays at 0x0101.
    if (!fetchRequired(extMultitextureEntries, ENTRY_COUNT(extMultitextureEntries)))
        return;
    // Fetched only after multitexture is complete; each of these entries still depends on its own
    // version gate.
    fetchOptional(extLateOptionalEntries, ENTRY_COUNT(extLateOptionalEntries));
    // Reached only when both required families were found in full.
    glCertifiedVersion = 0x0102;
}

// Returns 1 only when every NV entry was found. On 0, the entries before the first missing one
// stay fetched.
int loadGlExtNV(void)
{
    return fetchRequired(nvEntries, ENTRY_COUNT(nvEntries));
}

// Fetches two optional families, then the buffer family as a required one. Returns 1 only when
// every buffer entry is found.
int loadGlExtARB(void)
{
    // Runs on every call, whatever the outcome of the buffer check below.
    fetchOptional(arbOptionalEntries, ENTRY_COUNT(arbOptionalEntries));
    // Also optional: missing framebuffer entries never change the return value.
    fetchOptional(arbFramebufferEntries, ENTRY_COUNT(arbFramebufferEntries));
    // Checked here so that an unsupported buffer extension returns 0 without writing any buffer
    // field; fetchRequired alone would store null into the first one.
    if (!isGlExtensionSupported("GL_ARB_vertex_buffer_object"))
        return 0;
    // The gate was just found open, so a 0 here means a lookup failed for one of the buffer
    // entries.
    return fetchRequired(arbBufferEntries, ENTRY_COUNT(arbBufferEntries));
}

// Returns 1 only when every ATI entry was found, with fetchRequired's rule for partial results.
int loadGlExtATI(void)
{
    return fetchRequired(atiEntries, ENTRY_COUNT(atiEntries));
}
