// The 'OBJS' and 'ENTI' chunks of a configuration from [object], [anim]
// and [child] sections; kind configurations and level configurations share
// them. "[object]" adds an object slot and "[object k]" edits slot k; the
// [anim] sections that follow belong to the current object slot the same
// way, and [child] adds or edits child records.
//
//   [object]  scene, scene2, mask, env (controller), scale (x y z), scaleW,
//             parentSlot, parentNode, slotFlags, startAnim, rootMark
//   [anim]    anim, sound, soundFrame, volume, ctrl (animation controllers),
//             body, attack, node (controllers), bodyShape, attackShape
//             (none point box sphere mesh), bodySize, attackSize, bodyOffset
//             (x y z), bodyNode, attackNode, soundMode (0-3), flags,
//             childGroup, push (4 numbers)
//   [child]   kind, config, recording, target, offset, scale, velocityStep,
//             positionStep (x y z), orientation, localOrientation (4 whole
//             numbers), parentSlot, parentNode, chainLink, values, params
//             (4 whole numbers), flags
#pragma once

#include <vector>

#include "data/gen/compile.h"
#include "entity/kind_file_writer.h"

namespace datagen {

struct ChunkBuilder {
    std::vector<writers::ObjectRecordDesc> objects;
    std::vector<writers::EntityRecordDesc> children;
    ConfigFacts facts;
    int currentObject = -1;

    // Handles an [object], [anim] or [child] section; false for any other.
    bool section(const Document &doc, const Section &s, Context &ctx);
    Bytes objectChunk() const;
    Bytes entityChunk() const;
};

} // namespace datagen
