// The light kind (kind 5): dynamic lights placed in a level. At spawn a
// light writes its colours, spot and attenuation parameters, type and
// on/off state into the light object of its scene and computes the box in
// which it lights other entities (which pick their lights as they draw).
// The module also owns the four OpenGL light setters the 3D engine's light
// pass programs lights through.
#pragma once

#include <cstdint>

#include "kinds/kind_template.h"

// The configuration record (208 bytes in the file).
struct LightConfig {
    KindConfig common;
    uint8_t ambientColour[4];
    uint8_t diffuseColour[4];
    uint8_t specularColour[4];
    float spotExponent;
    float spotCutoff; // degrees
    float constantAttenuation;
    float linearAttenuation;
    float quadraticAttenuation;
    float projectionNear;
    float projectionFar;
    float projectionFov; // degrees
    uint8_t lightBox[4]; // box factors x, y, z and a byte kept with them
    uint16_t projectionParam1; // sign-magnitude PackedFloats
    uint16_t projectionParam2;
};

extern const KindFormat LIGHT_FORMAT;
void registerLightKind(void);

// `lightFlags`.
enum : uint8_t {
    LIGHT_MODE_MASK = 0x3,  // non-zero: the light lights other entities
    LIGHT_TYPE_SHIFT = 2,   // bits 2-3: 0 point, 1 spot, 2 directional, 3 none
    LIGHT_ON = 0x10,
    LIGHT_PROJECTOR = 0x20, // also a projector; drawn even outside the view
};

struct LightEntity : KindEntity {
    int spawn() override;
    int display() override;
    void applyOwnConfig(const void *record) override;
    void storeOwnConfig(void *record) const override;

    float ambient[4]; // colours 0..1
    float diffuse[4];
    float specular[4];
    float spotExponent;
    float spotCutoff;
    float constantAttenuation;
    float linearAttenuation;
    float quadraticAttenuation;
    float projectionNear;
    float projectionFar;
    float projectionFov;
    float projectionParam1;
    float projectionParam2;
    uint8_t lightBox[4];
    uint8_t lightFlags;
    float lightBoxMin[3]; // relative to the light's position (min z is the upper z)
    float lightBoxMax[3];
};

LightEntity *asLight(Entity *entity);

// The OpenGL light setters (light i is GL_LIGHT0 + i). k of setLightColor:
// 0 diffuse, 1 ambient, 2 emission, 3 specular; of setLightScalar: spot
// exponent, spot cut-off, constant, linear, quadratic attenuation; of
// setLightVector: 0 position (also kept for the rasteriser), 1 spot
// direction. enableLight switches the light on only for on == 1.
void setLightColor(int i, int k, float alpha, float r, float g, float b);
void setLightScalar(int i, int k, float value);
void setLightVector(int i, int k, float x, float y, float z, float w);
void enableLight(int i, int on);
