// Entity volumes: building them from the animation a node plays (with a
// small 3D engine holding the node objects), testing two against each
// other, through the engine for mesh volumes, and the axis-plane presets.
#include "shape_fixture.h"

#include <vector>

#include "../engine/engine_fixture.h"
#include "engine/mesh.h"
#include "engine/mesh_collision.h"
#include "entity/collision_volumes.h"
#include "entity_fixture.h"

namespace shapetest {
namespace {

using CollisionVolumes = ShapeTest;

// Each preset replaces the flags with CONTACT_FILTER_NORMAL and sets the normal range. Kind 3
// matches no preset and leaves the record as it was, though the pointer is still returned.
TEST_F(CollisionVolumes, AxisPlanePresets)
{
    const float c = 0.6438f;
    struct Case {
        int kind;
        float lo, hi;
    } cases[] = {{AXIS_PLANE_FLOOR, c, 1.0f}, {AXIS_PLANE_ROOF, -1.0f, -c}, {AXIS_PLANE_WALL, -c, c}};
    for (const Case &k : cases) {
        ShapeContact contact{};
        contact.flags = 0x80;
        EXPECT_EQ(makeAxisPlane(&contact, k.kind), &contact);
        EXPECT_EQ(contact.flags, CONTACT_FILTER_NORMAL) << k.kind;
        EXPECT_NEAR(contact.normalMin, k.lo, 1e-4f) << k.kind;
        EXPECT_NEAR(contact.normalMax, k.hi, 1e-4f) << k.kind;
    }
    ShapeContact untouched{};
    untouched.flags = 0x80;
    untouched.normalMin = 5.0f;
    EXPECT_EQ(makeAxisPlane(&untouched, 3), &untouched);
    EXPECT_EQ(untouched.flags, 0x80u);
    EXPECT_EQ(untouched.normalMin, 5.0f);
}

// VOLUME_SIZED with no shape code never touches in either position, while the same box against
// itself does.
TEST_F(CollisionVolumes, NoShapeNeverTouches)
{
    CollisionVolume box = boxVolume({}, {}, {1, 1, 1});
    CollisionVolume none = box;
    none.shape = VOLUME_SIZED;
    EXPECT_EQ(testCollisionVolumes(nullptr, nullptr, &box, &none, nullptr), 0);
    EXPECT_EQ(testCollisionVolumes(nullptr, nullptr, &none, &box, nullptr), 0);
    EXPECT_EQ(testCollisionVolumes(nullptr, nullptr, &box, &box, nullptr), 1);
}

// The contact is at the box's top face, z 0.5, with normal (0, 0, -1).
TEST_F(CollisionVolumes, ContactDescribesTheSecondAgainstTheFirst)
{
    // A point falls onto a resting box: tested box first, so the contact
    // says how the box would have to move (down, against the top face).
    CollisionVolume point = pointVolume({0, 0, 5}, {0, 0, 0.5f});
    CollisionVolume box = boxVolume({}, {}, {1, 1, 1});
    ShapeContact c{};
    ASSERT_EQ(testCollisionVolumes(nullptr, nullptr, &point, &box, &c), 1);
    EXPECT_VEC3_NEAR(c.normal, 0, 0, -1, 0.0f);
    EXPECT_VEC3_NEAR(c.point, 0, 0, 0.5f, 0.0f);

    // No touch leaves the record's point alone.
    CollisionVolume away = pointVolume({5, 5, 5}, {6, 6, 6});
    c.point.x = 77.0f;
    EXPECT_EQ(testCollisionVolumes(nullptr, nullptr, &away, &box, &c), 0);
    EXPECT_EQ(c.point.x, 77.0f);
}

// A mesh volume with meshNode -1 misses whether it comes first, second or both.
TEST_F(CollisionVolumes, MeshVolumeWithoutAnObjectNeverTouches)
{
    CollisionVolume mesh{};
    mesh.shape = SHAPE_MESH;
    mesh.meshNode = -1;
    CollisionVolume box = boxVolume({}, {}, {1, 1, 1});
    EXPECT_EQ(testCollisionVolumes(nullptr, nullptr, &mesh, &box, nullptr), 0);
    EXPECT_EQ(testCollisionVolumes(nullptr, nullptr, &box, &mesh, nullptr), 0);
    EXPECT_EQ(testCollisionVolumes(nullptr, nullptr, &mesh, &mesh, nullptr), 0);
}

} // namespace
} // namespace shapetest

namespace entitytest {
namespace {

// Reads a packed extent through uint16_t so it can be compared as a float.
float unsm(int16_t v) { return unpackFloatSM(static_cast<uint16_t>(v)); }

// An engine over a zeroed block, with node at (10, 20, 30) and aux at (-5, 0, 0). One object slot
// of unit scale, one anim slot and one node slot link them to the entity. The entity has unit
// scale and moves from the origin to (1, -2, 3).
class VolumeBuild : public EntityLibTest {
protected:
    void SetUp() override
    {
        EntityLibTest::SetUp();
        ZnEngineConfig c = enginetest::smallConfig();
        ASSERT_EQ(znClampConfig(&c), 1);
        // The block is a member, so it outlives the engine until TearDown shuts the engine down.
        block.assign(static_cast<size_t>(c.memorySize), 0);
        c.memoryBlock = block.data();
        ASSERT_EQ(znInit(&c), 1);
        scene = znNewScene();
        node = makeObject("node", Vec3{10, 20, 30});
        aux = makeObject("aux", Vec3{-5, 0, 0});

        int objectSlot = createObjectSlots(1, -1);
        ASSERT_GE(objectSlot, 0);
        ObjectSlot *os = getObjectSlot(objectSlot, 0);
        os->scaleX = os->scaleY = os->scaleZ = 1.0f;
        ASSERT_GE(createAnimSlots(1, objectSlot), 0);
        anim = getAnimSlot(os->animChain, 0);
        ASSERT_NE(anim, nullptr);
        anim->bodyNode = 0;
        anim->attackNode = 0;
        int nodeChain = createNodeSlots(1, -1);
        NodeSlot *ns = getNodeSlot(nodeChain, 0);
        ns->object = static_cast<int16_t>(node);
        ns->anim = 0;
        ns->auxObject = static_cast<int16_t>(aux);

        entity.objectChain = static_cast<int16_t>(objectSlot);
        entity.nodeChain = static_cast<int16_t>(nodeChain);
        for (int i = 0; i < 3; ++i)
            entity.scale[i] = packFloatSM(1.0f);
        // position minus prevPosition is the movement, (1, -2, 3), that the built volume's
        // endPoint adds.
        entity.prevPosition = Vec4{0, 0, 0, 1};
        entity.position = Vec4{1, -2, 3, 1};
    }
    void TearDown() override
    {
        // Shuts the engine down before the base teardown.
        znShutdown();
        EntityLibTest::TearDown();
    }

    // Resets the allocated object but keeps the matrices pointer the engine gave it, then links
    // the object into the scene. The translation goes in m[12..14].
    int makeObject(const char *name, Vec3 at)
    {
        int index = znAllocObject();
        EXPECT_GE(index, 0);
        ZnObject *o = &engineState.objects[index];
        Mat4 *matrices = o->matrices;
        *o = ZnObject{};
        o->matrices = matrices;
        o->stateFlags = ZN_OBJECT_USED;
        o->index = static_cast<int16_t>(index);
        o->siblingIndex = -1;
        o->childIndex = -1;
        std::snprintf(o->name, sizeof o->name, "%s", name);
        znLinkSceneObject(&engineState.scenes[scene], o);
        Mat4 &m = o->matrices[0];
        m = identityMatrix;
        m.m[12] = at.x;
        m.m[13] = at.y;
        m.m[14] = at.z;
        m.m[15] = 1.0f;
        return index;
    }

    // A triangle list of the given corners on an object.
    void addTriangles(int object, const std::vector<Vec3> &corners)
    {
        int g = znAllocList();
        ASSERT_GE(g, 0);
        ZnPrimitiveGroup *group = &engineState.groups[g];
        group->vertexCount = static_cast<uint16_t>(corners.size());
        group->material = 0;
        group->flags = static_cast<uint16_t>(ZN_GROUP_USED | ZN_GROUP_REFERENCE | (ZN_PRIM_TRIANGLES << ZN_GROUP_TYPE_SHIFT));
        uint8_t *v = znAllocVertices(static_cast<int>(corners.size()), 0, 0);
        ASSERT_NE(v, nullptr);
        for (size_t i = 0; i < corners.size(); ++i) {
            float *p = reinterpret_cast<float *>(v + i * znVertexStride(0));
            p[0] = corners[i].x;
            p[1] = corners[i].y;
            p[2] = corners[i].z;
        }
        group->vertices = v;
        ZnObject *o = &engineState.objects[object];
        o->firstGroup = group;
        o->kindFlags |= ZN_OBJECT_HAS_MESH;
        o->vertexCount = static_cast<uint16_t>(corners.size());
        o->groupCount = 1;
        o->triangleListGroups = 1;
    }

    // The body shape goes in bits 2-4 and the attack shape in bits 5-7. The 0xFC mask clears bits
    // 2-7 and keeps bits 0-1, so codes must fit in 3 bits.
    void setShapes(int body, int attack)
    {
        anim->animFlags = static_cast<uint16_t>((anim->animFlags & ~0xFCu) | (body << 2) | (attack << 5));
    }

    std::vector<uint8_t> block;
    int scene = -1;
    int node = -1;
    int aux = -1;
    AnimSlot *anim = nullptr;
    TestEntity entity;
};

TEST_F(VolumeBuild, BoxBodyFromSizesWithOffsetAndMovement)
{
    setShapes(SHAPE_BOX, SHAPE_NONE);
    anim->bodySize[0] = 10;
    anim->bodySize[1] = 20;
    anim->bodySize[2] = 30;
    anim->bodyOffset[0] = 1;
    anim->bodyOffset[1] = 2;
    anim->bodyOffset[2] = 3;
    CollisionVolume v{};
    v.shape = 0x40; // bits above the shape code are kept
    ASSERT_EQ(updateEntityCollisionVolume(&entity, &v, VOLUME_BODY), 1);
    EXPECT_EQ(v.shape, SHAPE_BOX | VOLUME_SIZED);
    // Node translation plus offset: 10+1, 20+2, 30+3.
    EXPECT_EQ(v.position.x, 11.0f);
    EXPECT_EQ(v.position.y, 22.0f);
    EXPECT_EQ(v.position.z, 33.0f);
    EXPECT_EQ(v.position.w, 1.0f);
    // position plus movement: 11+1, 22-2, 33+3.
    EXPECT_EQ(v.endPoint.x, 12.0f);
    EXPECT_EQ(v.endPoint.y, 20.0f);
    EXPECT_EQ(v.endPoint.z, 36.0f);
    // y extent from the third size, z from the second.
    EXPECT_EQ(unsm(v.boxMax[0]), 5.0f);
    EXPECT_EQ(unsm(v.boxMax[1]), 15.0f);
    EXPECT_EQ(unsm(v.boxMax[2]), 10.0f);
    EXPECT_EQ(unsm(v.boxMin[0]), -5.0f);
    EXPECT_EQ(unsm(v.boxMin[1]), -15.0f);
    EXPECT_EQ(unsm(v.boxMin[2]), -10.0f);
    EXPECT_EQ(v.meshNode, node);

    // No attack shape: nothing built, shape code 0.
    CollisionVolume attack{};
    EXPECT_EQ(updateEntityCollisionVolume(&entity, &attack, VOLUME_ATTACK), 0);
    EXPECT_EQ(attack.shape & 7, SHAPE_NONE);
    EXPECT_EQ(testCollisionVolumes(&entity, &entity, &attack, &v, nullptr), 0);
}

// Scale -1 on x gives max -5 and min 5. The extents are swapped, not sorted back.
TEST_F(VolumeBuild, NegativeScaleGivesInvertedExtents)
{
    setShapes(SHAPE_BOX, SHAPE_NONE);
    anim->bodySize[0] = 10;
    anim->bodySize[1] = 20;
    anim->bodySize[2] = 30;
    entity.scale[0] = packFloatSM(-1.0f);
    CollisionVolume v{};
    ASSERT_EQ(updateEntityCollisionVolume(&entity, &v, VOLUME_BODY), 1);
    EXPECT_EQ(unsm(v.boxMax[0]), -5.0f);
    EXPECT_EQ(unsm(v.boxMin[0]), 5.0f);
}

// Size 4 gives radius 2, kept in boxMin[3] with boxMin[0] at -2. The position is the node's x of
// 10, and the body offset is ignored. The mesh body takes the aux object and its x of -5.
TEST_F(VolumeBuild, SphereAttackAndMeshBody)
{
    setShapes(SHAPE_MESH, SHAPE_SPHERE);
    anim->attackSize[0] = 4;
    anim->bodyOffset[0] = 100; // never added to an attack or mesh volume
    CollisionVolume attack{};
    ASSERT_EQ(updateEntityCollisionVolume(&entity, &attack, VOLUME_ATTACK), 1);
    EXPECT_EQ(attack.shape, SHAPE_SPHERE | VOLUME_SIZED);
    EXPECT_EQ(attack.position.x, 10.0f);
    EXPECT_EQ(unsm(attack.boxMin[3]), 2.0f);
    EXPECT_EQ(unsm(attack.boxMin[0]), -2.0f);

    CollisionVolume body{};
    ASSERT_EQ(updateEntityCollisionVolume(&entity, &body, VOLUME_BODY), 1);
    EXPECT_EQ(body.shape, SHAPE_MESH);
    EXPECT_EQ(body.meshNode, aux);
    EXPECT_EQ(body.position.x, -5.0f);
}

// A point keeps meshNode 77, gets 1.0 in boxMax[1] and zeroes boxMax[3] and boxMin[0].
TEST_F(VolumeBuild, PointVolumeKeepsItsNode)
{
    setShapes(SHAPE_POINT, SHAPE_NONE);
    CollisionVolume v{};
    v.meshNode = 77;
    v.boxMax[3] = 9;
    ASSERT_EQ(updateEntityCollisionVolume(&entity, &v, VOLUME_BODY), 1);
    EXPECT_EQ(v.shape, SHAPE_POINT | VOLUME_SIZED);
    EXPECT_EQ(v.meshNode, 77);
    EXPECT_EQ(unsm(v.boxMax[1]), 1.0f);
    EXPECT_EQ(v.boxMax[3], 0);
    EXPECT_EQ(v.boxMin[0], 0);

    CollisionVolume box{};
    // A point body gives no mesh box, yet the shape code is still set to box.
    EXPECT_EQ(buildMeshCollisionVolume(&entity, &box), 0);
    EXPECT_EQ(box.shape & 7, SHAPE_BOX);
}

TEST_F(VolumeBuild, MeshBoxOfScaledBodiesIsScaledOnce)
{
    // Entity scale 2 and object slot scale 3 on x: the box the colliders
    // get is the body volume's own box.
    entity.scale[0] = packFloatSM(2.0f);
    // Extent on x: 10/2 times entity scale 2 times slot scale 3 gives 30, the same for box and
    // sphere bodies.
    getObjectSlot(entity.objectChain, 0)->scaleX = 3.0f;
    anim->bodySize[0] = 10;
    anim->bodySize[1] = 20;
    anim->bodySize[2] = 30;
    for (int shape : {SHAPE_BOX, SHAPE_SPHERE}) {
        setShapes(shape, SHAPE_NONE);
        CollisionVolume body{}, box{};
        ASSERT_EQ(updateEntityCollisionVolume(&entity, &body, VOLUME_BODY), 1);
        ASSERT_EQ(buildMeshCollisionVolume(&entity, &box), 1);
        EXPECT_EQ(box.shape & 7, SHAPE_BOX);
        EXPECT_EQ(unsm(box.boxMax[0]), 30.0f);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(box.boxMax[i], body.boxMax[i]) << shape << " axis " << i;
            EXPECT_EQ(box.boxMin[i], body.boxMin[i]) << shape << " axis " << i;
        }
    }
    // Without any body shape the result is 0, the shape code a box all the
    // same and nothing else of the volume written.
    setShapes(SHAPE_NONE, SHAPE_BOX);
    CollisionVolume none{};
    none.shape = SHAPE_SPHERE | VOLUME_SIZED;
    none.boxMax[0] = 77;
    none.meshNode = 5;
    EXPECT_EQ(buildMeshCollisionVolume(&entity, &none), 0);
    EXPECT_EQ(none.shape, SHAPE_BOX | VOLUME_SIZED);
    EXPECT_EQ(none.boxMax[0], 77);
    EXPECT_EQ(none.meshNode, 5);
    EXPECT_EQ(none.position.x, 0.0f);
}

TEST_F(VolumeBuild, MeshBoxOfAnObjectWithoutMeshIsInverted)
{
    setShapes(SHAPE_MESH, SHAPE_NONE);
    CollisionVolume v{};
    ASSERT_EQ(buildMeshCollisionVolume(&entity, &v), 1);
    EXPECT_EQ(v.shape, SHAPE_BOX | VOLUME_SIZED);
    EXPECT_EQ(v.meshNode, node);
    // Min is above max, so this box holds no point.
    EXPECT_EQ(unsm(v.boxMin[0]), 364544.0f);
    EXPECT_EQ(unsm(v.boxMax[0]), -364544.0f);
}

TEST_F(VolumeBuild, NothingBuiltWithoutNodesOrTransform)
{
    setShapes(SHAPE_BOX, SHAPE_BOX);
    CollisionVolume v{};
    // A null entity, a null volume, a node object in a free engine slot or a nodeChain of -1 each
    // give 0.
    EXPECT_EQ(updateEntityCollisionVolume(nullptr, &v, 0), 0);
    EXPECT_EQ(updateEntityCollisionVolume(&entity, nullptr, 0), 0);
    getNodeSlot(entity.nodeChain, 0)->object = 31; // a free engine slot
    EXPECT_EQ(updateEntityCollisionVolume(&entity, &v, 0), 0);
    entity.nodeChain = -1;
    EXPECT_EQ(updateEntityCollisionVolume(&entity, &v, 0), 0);
    EXPECT_EQ(buildMeshCollisionVolume(&entity, &v), 0);
}

TEST_F(VolumeBuild, PointAgainstMeshThroughTheEngine)
{
    // Both calls are needed before a mesh volume can be tested through the engine.
    initCollisionTables();
    registerEngineShapeTests();
    // A floor triangle on the aux object, which sits at (-5, 0, 0).
    addTriangles(aux, {{-10, -10, 0}, {10, -10, 0}, {0, 10, 0}});
    CollisionVolume mesh{};
    mesh.shape = SHAPE_MESH;
    mesh.meshNode = static_cast<int16_t>(aux);
    CollisionVolume point{};
    point.shape = SHAPE_POINT | VOLUME_SIZED;
    // In the object's frame the point moves from z 2 to z -2 at x 0 and y 1, crossing the face at
    // z 0.
    point.position = Vec4{-5, 1, 2, 1};
    point.endPoint = Vec4{-5, 1, -2, 1};
    ShapeContact c{};
    ASSERT_EQ(testCollisionVolumes(nullptr, nullptr, &point, &mesh, &c), 1);
    EXPECT_NEAR(c.point.x, -5.0f, 1e-4f); // back in world coordinates
    EXPECT_NEAR(c.point.y, 1.0f, 1e-4f);
    EXPECT_NEAR(c.point.z, 0.0f, 1e-4f);
    EXPECT_NEAR(c.normal.z, 1.0f, 1e-4f);
    // Push 2 is the distance from the end point at z -2 back up to the face.
    EXPECT_NEAR(c.push.z, 2.0f, 1e-4f);

    // From below the face it does not count; beside the triangle neither.
    CollisionVolume up = point;
    up.position.z = -2;
    up.endPoint.z = 2;
    // Moving up from below the face does not count, since only the face's front side collides.
    EXPECT_EQ(testCollisionVolumes(nullptr, nullptr, &up, &mesh, &c), 0);
    point.position.x = point.endPoint.x = 30;
    // x 30 lies beside the triangle, and this call also tries the mesh as the first volume.
    EXPECT_EQ(testCollisionVolumes(nullptr, nullptr, &mesh, &point, &c), 0);
    // Clears the registered shape tests so later tests start without them.
    znSetShapeTests(nullptr);
}

} // namespace
} // namespace entitytest
