// The background kind (kind 2): a decor object with the template's members
// that binds nothing at spawn, and draws camera-facing or unsorted as its
// kind word says.
#pragma once

#include <cstdint>

#include "kinds/kind_template.h"

// The configuration record (160 bytes in the file).
struct BackgroundConfig {
    KindConfig common;
};

extern const KindFormat BACKGROUND_FORMAT;
void registerBackgroundKind(void);

struct BackgroundEntity : KindEntity {
    int spawn() override;
    int collideEntity(Entity *other) override;
    void applyOwnConfig(const void *record) override;
    void storeOwnConfig(void *record) const override;
    void displayOptions(int options[10]) const override;

    // Bits 17-27 of kindFlags: bit 0 camera-facing, bit 1 no distance
    // sorting, bits 2-10 kept.
    uint16_t kindWord;
};
