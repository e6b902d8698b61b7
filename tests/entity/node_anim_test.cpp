/*
 * Checks interpolateNodeTracks, which moves a node's animated position, scale and rotation toward
 * keyframe arrays of packed 8-byte keys. It advances a per-array cursor only when a frame lands
 * exactly on a key. keyBytes builds the keys as little-endian bytes, and setKeys wires each
 * array's count, key start and node cursor together. The fixture sets the w components of scale
 * and position to sentinels, so tests can check that only x, y and z are written. The last cases
 * cover the walk into child and sibling nodes and the NODE_INTERPOLATION controller, which reads
 * the frame from its slot.
 */
#include "entity_fixture.h"

#include <cstring>
#include <vector>

#include "engine/records.h"
#include "entity/controller.h"
#include "entity/node_anim.h"
#include "entity/slot_pool.h"
#include "platform/math_tables.h"
#include "platform/vecmath.h"

namespace {

// One key as the code reads it: three 16-bit values, then the frame, 8 bytes in all.
struct Key {
    int16_t x, y, z;
    uint16_t frame;
};

// Little-endian 8-byte keys.
std::vector<uint8_t> keyBytes(const std::vector<Key> &keys)
{
    std::vector<uint8_t> out;
    for (const Key &k : keys) {
        // Signed values are written as their 16-bit pattern, so negative keys keep their sign
        // bits.
        uint16_t w[4] = {static_cast<uint16_t>(k.x), static_cast<uint16_t>(k.y), static_cast<uint16_t>(k.z), k.frame};
        for (uint16_t v : w) {
            out.push_back(static_cast<uint8_t>(v & 0xFF));
            out.push_back(static_cast<uint8_t>(v >> 8));
        }
    }
    return out;
}

// Packs a float with packFloat, the encoding the rotation case gives its angle in.
int16_t plain(float v)
{
    return static_cast<int16_t>(packFloat(v));
}

struct NodeAnimTest : ::testing::Test {
    ZnObject node{};
    ZnKeyframe keyframe{};
    // Owns each array's bytes, so the raw pointers stored in keyframe and node stay valid for the
    // whole test.
    std::vector<uint8_t> arrays[3];

    void SetUp() override
    {
        initMathTables();
        node.animRotation = Quat{0.0f, 0.0f, 0.0f, 1.0f};
        // The w values 7 and 5 are never key data; tests check that they survive.
        node.animScale = Vec4{1.0f, 1.0f, 1.0f, 7.0f};
        node.animPosition.w = 5.0f;
    }

    void setKeys(int array, const std::vector<Key> &keys)
    {
        arrays[array] = keyBytes(keys);
        keyframe.counts[array] = static_cast<uint16_t>(keys.size());
        keyframe.keys[array] = arrays[array].data();
        // The cursor starts at the first key, which counts as the current key.
        node.keyCursors[array] = arrays[array].data();
    }
};

TEST_F(NodeAnimTest, TranslationLandsOnSignMagnitudeKeyAtLastFrame)
{
    setKeys(ZN_KEYS_POSITION, {{0, 0, 0, 0}, {-16256, 16256, 0, 10}});
    interpolateNodeTracks(&node, &keyframe, 0, 10);
    EXPECT_FLOAT_EQ(node.animPosition.x, 0.0f); // t = 0 moves nothing
    interpolateNodeTracks(&node, &keyframe, 10, 10);
    EXPECT_FLOAT_EQ(node.animPosition.x, -1.0f);
    EXPECT_FLOAT_EQ(node.animPosition.y, 1.0f);
    EXPECT_FLOAT_EQ(node.animPosition.z, 0.0f);
    EXPECT_FLOAT_EQ(node.animPosition.w, 5.0f);
    // Landing on the frame-10 key makes it current, moving the cursor forward by one 8-byte key.
    EXPECT_EQ(node.keyCursors[ZN_KEYS_POSITION], arrays[ZN_KEYS_POSITION].data() + 8);
}

TEST_F(NodeAnimTest, SkippedKeyKeepsCurrentKeyUntilAnExactFrame)
{
    setKeys(ZN_KEYS_SCALE, {{16256, 16256, 16256, 0}, {16384, 16384, 16384, 4}, {16448, 16448, 16448, 8}});
    const uint8_t *first = arrays[ZN_KEYS_SCALE].data();
    // Frame 2: toward the frame-4 key (2.0) by t = 0.2.
    interpolateNodeTracks(&node, &keyframe, 2, 10);
    // t comes from frame over length, 2 / 10, not from the gap between keys.
    EXPECT_FLOAT_EQ(node.animScale.x, 1.0f + 0.2f * (2.0f - 1.0f));
    EXPECT_EQ(node.keyCursors[ZN_KEYS_SCALE], first);
    EXPECT_FLOAT_EQ(node.animScale.w, 7.0f);
    // Frame 4 reaches the key exactly: it becomes current.
    interpolateNodeTracks(&node, &keyframe, 4, 10);
    EXPECT_EQ(node.keyCursors[ZN_KEYS_SCALE], first + 8);
    // Frame 9 skips past the frame-8 key: nothing matches, cursor stays.
    float before = node.animScale.x;
    interpolateNodeTracks(&node, &keyframe, 9, 10);
    EXPECT_EQ(node.keyCursors[ZN_KEYS_SCALE], first + 8);
    // With no key at frame 9, the value is left as frame 4 left it.
    EXPECT_FLOAT_EQ(node.animScale.x, before);
}

TEST_F(NodeAnimTest, SkipOverKeyTargetsFirstKeyBeyondFrame)
{
    setKeys(ZN_KEYS_POSITION, {{0, 0, 0, 0}, {16256, 0, 0, 4}, {16384, 0, 0, 8}});
    const uint8_t *first = arrays[ZN_KEYS_POSITION].data();
    interpolateNodeTracks(&node, &keyframe, 5, 10); // passes the frame-4 key, aims at 2.0
    // From x = 0, t = 5 / 10 = 0.5 toward the frame-8 value of 2.0. The passed key is not made
    // current.
    EXPECT_FLOAT_EQ(node.animPosition.x, 0.5f * 2.0f);
    EXPECT_EQ(node.keyCursors[ZN_KEYS_POSITION], first);
}

TEST_F(NodeAnimTest, NodeWithoutCurrentKeyIsLeftAlone)
{
    setKeys(ZN_KEYS_POSITION, {{0, 0, 0, 0}, {16256, 16256, 16256, 10}});
    // A null cursor means the array has no current key, so even the last frame writes nothing.
    node.keyCursors[ZN_KEYS_POSITION] = nullptr;
    interpolateNodeTracks(&node, &keyframe, 10, 10);
    EXPECT_FLOAT_EQ(node.animPosition.x, 0.0f);
}

TEST_F(NodeAnimTest, RotationKeyOfNinetyDegreesAboutX)
{
    setKeys(ZN_KEYS_ROTATION, {{0, 0, 0, 0}, {plain(90.0f), 0, 0, 10}});
    interpolateNodeTracks(&node, &keyframe, 10, 10);
    // The key turns 90 degrees about x; x and w should match the table sine and cosine at 512,
    // within table precision.
    EXPECT_NEAR(node.animRotation.x, sinAngle(512), 2e-3);
    EXPECT_NEAR(node.animRotation.w, cosAngle(512), 2e-3);
    EXPECT_NEAR(node.animRotation.y, 0.0f, 1e-6);
    EXPECT_NEAR(node.animRotation.z, 0.0f, 1e-6);
}

TEST_F(NodeAnimTest, IdenticalRotationsInterpolateLinearly)
{
    // Two identical zero rotations leave nothing to turn through, so the result stays the
    // identity.
    setKeys(ZN_KEYS_ROTATION, {{0, 0, 0, 0}, {0, 0, 0, 10}});
    interpolateNodeTracks(&node, &keyframe, 3, 10);
    EXPECT_FLOAT_EQ(node.animRotation.w, 1.0f);
    EXPECT_FLOAT_EQ(node.animRotation.x, 0.0f);
}

TEST_F(NodeAnimTest, WalkPairsChildrenAndSiblings)
{
    ZnObject child{}, sibling{};
    ZnKeyframe childKeys{}, siblingKeys{};
    std::vector<uint8_t> childBytes = keyBytes({{0, 0, 0, 0}, {16256, 0, 0, 2}});
    std::vector<uint8_t> siblingBytes = keyBytes({{0, 0, 0, 0}, {0, 16256, 0, 2}});
    // node.child pairs with keyframe.child and node.sibling with keyframe.sibling; one call at the
    // last frame should reach both.
    node.child = &child;
    node.sibling = &sibling;
    keyframe.child = &childKeys;
    keyframe.sibling = &siblingKeys;
    childKeys.counts[ZN_KEYS_POSITION] = 2;
    childKeys.keys[ZN_KEYS_POSITION] = childBytes.data();
    child.keyCursors[ZN_KEYS_POSITION] = childBytes.data();
    siblingKeys.counts[ZN_KEYS_POSITION] = 2;
    siblingKeys.keys[ZN_KEYS_POSITION] = siblingBytes.data();
    sibling.keyCursors[ZN_KEYS_POSITION] = siblingBytes.data();
    interpolateNodeTracks(&node, &keyframe, 2, 2);
    EXPECT_FLOAT_EQ(child.animPosition.x, 1.0f);
    EXPECT_FLOAT_EQ(sibling.animPosition.y, 1.0f);
    walkNodeChildren(&node, &keyframe); // does nothing
}

using NodeControllerTest = entitytest::EntityLibTest;

TEST_F(NodeControllerTest, InterpolateFromNodeFrame)
{
    ZnObject node{};
    ZnKeyframe keyframe{};
    std::vector<uint8_t> keys = keyBytes({{0, 0, 0, 0}, {16256, 0, 0, 4}});
    keyframe.counts[ZN_KEYS_POSITION] = 2;
    keyframe.keys[ZN_KEYS_POSITION] = keys.data();
    node.keyCursors[ZN_KEYS_POSITION] = keys.data();
    ZnSequence sequence{};
    // The sequence supplies the keyframe tree and, in its state, a length of 4. With the slot at
    // frame 4, the node reaches its last key.
    sequence.firstTrack = &keyframe;
    sequence.state = 4u << ZN_SEQUENCE_LENGTH_SHIFT;
    node.sequence = &sequence;
    NodeSlot slot{};
    slot.frame = 4;
    // Called with a null entity: the controller uses only the slot and node here and reports 1.
    EXPECT_EQ(NODE_INTERPOLATION(nullptr, &slot, &node), 1);
    EXPECT_FLOAT_EQ(node.animPosition.x, 1.0f);
    // NODE_ATTACH also returns 1 for the same slot and node.
    EXPECT_EQ(NODE_ATTACH(nullptr, &slot, &node), 1);
}

} // namespace
