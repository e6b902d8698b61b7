// A kind configuration written from a source and read back by the kind's
// own loader: the fields land where the kind's format puts them, the head
// by its track names, controllers by their registered names, and the
// chunks with their slots.
#include "data_fixture.h"

#include "entity/config_slot.h"
#include "entity/controller.h"
#include "entity/slot_pool.h"
#include "kinds/checkpoint.h"
#include "kinds/effects.h"
#include "platform/vecmath.h"

namespace {

using datatest::GeneratedSet;

// Builds a data set from one kind source and the meshes, sounds and fonts
// it may name, and puts the listed outputs into the kind's data folder
// (a path), where its loader finds them.
void buildKindSource(const char *fileName, const char *source, const std::string &kindFolder,
                     std::initializer_list<const char *> outputs)
{
    datagen::DataSet set;
    datagen::Diagnostics diag;
    std::vector<datagen::SourceFile> sources;
    for (const char *folder : {"meshes", "sounds", "fonts"})
        ASSERT_TRUE(datagen::readSources(std::string(DROVEK_SOURCE_DIR "/data/src/") + folder, sources, diag));
    sources.push_back({fileName, source});
    ASSERT_TRUE(datagen::buildDataSet(sources, set, diag)) << diag.errors.front();
    std::filesystem::create_directories(kindFolder);
    for (const char *name : outputs) {
        const datagen::OutputFile *f = set.find(name);
        ASSERT_NE(f, nullptr) << name;
        ASSERT_TRUE(testsupport::writeFile(kindFolder + "/" + name, f->bytes.data(), f->bytes.size()));
    }
}

TEST_F(GeneratedSet, AKindSourceRoundTripsThroughTheKindsLoader)
{
    const char *source = "[config burst explosion]\n"
                         "lifetime = 75\n"
                         "timer = 0x20\n"
                         "effectRate = -0.5\n"
                         "effectModes = 0x0C\n"
                         "startScale = 0.5 0.5 0.5 0\n"
                         "speedTrack1.maxSpeed = 4.0\n"
                         "angleTrack8.trackFlags = 3\n"
                         "scale = 2.0 2.0 2.0\n"
                         "mindId = MIND_CTRL_NONE\n"
                         "[object]\n"
                         "scene = explo\n"
                         "[anim]\n"
                         "sound = explosion\n"
                         "ctrl = ANM_CTRL_NONE ANM_CTRL_DEFAULT\n"
                         "bodyShape = sphere\n"
                         "bodySize = 40 40 40\n"
                         "attackShape = box\n"
                         "[anim]\n"
                         "[child]\n"
                         "kind = smoke\n"
                         "[config burst2 explosion]\n"
                         "base = burst\n"
                         "lifetime = 12\n";
    buildKindSource("burst.kind", source, dataPath(DATA_FOLDER_ENTITIES, "explosion"), {"burst.exp", "burst2.exp"});
    if (HasFatalFailure())
        return;

    int slot = acquireConfig("burst", KIND_EXPLOSION);
    ASSERT_GT(slot, 0);
    const EffectConfig *c = static_cast<const EffectConfig *>(getConfigRecord(slot, KIND_EXPLOSION));
    ASSERT_NE(c, nullptr);
    const KindTail &t = c->common.tail;
    EXPECT_EQ(t.lifetime, 75);
    EXPECT_EQ(t.timer, 0x20);
    EXPECT_EQ(t.effectRate, packFloatSM(-0.5f));
    EXPECT_EQ(t.effectModes, 0x0C);
    EXPECT_EQ(t.effect.startScale[0], 0x3F00);
    EXPECT_EQ(c->common.head.speedTracks[1].maxSpeed, 0x4080);
    EXPECT_EQ(c->common.head.speedTracks[0].maxSpeed, 0x4100); // the default track block
    EXPECT_EQ(c->common.head.angleTracks[8].trackFlags, 3);
    EXPECT_EQ(c->common.head.scale[0], 0x4000);
    EXPECT_EQ(t.mindId, getControllerIdByName("MIND_CTRL_NONE", CTRL_MIND));
    EXPECT_EQ(t.objectSlotCount, 1);
    EXPECT_EQ(t.entitySlotCount, 1);
    ObjectSlot *object = getObjectSlot(t.objectSlots, 0);
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->sceneName, "explo");
    EXPECT_EQ(object->slotFlags & 0x2, 0x2); // the first object is drawn in play
    AnimSlot *anim = getAnimSlot(object->animChain, 0);
    ASSERT_NE(anim, nullptr);
    EXPECT_STREQ(anim->soundName, "explosion");
    EXPECT_EQ(anim->ctrlCount, 2);
    EXPECT_EQ((anim->animFlags >> 2) & 7, 3);
    EXPECT_EQ(anim->bodySize[0], 40);
    // Volumes follow the object itself when no node is named; an
    // animation without volumes follows none.
    EXPECT_EQ(anim->bodyNode, 0);
    EXPECT_EQ(anim->attackNode, 0);
    AnimSlot *still = getAnimSlot(object->animChain, 1);
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->bodyNode, -1);
    EXPECT_EQ(still->attackNode, -1);
    CtrlSlot *second = getCtrlSlot(anim->ctrlChain, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->ctrlId, getControllerIdByName("ANM_CTRL_DEFAULT", CTRL_ANM));
    EntitySlot *child = getEntitySlot(t.entitySlots, 0);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->childKind, KIND_SMOKE);

    int other = acquireConfig("burst2", KIND_EXPLOSION);
    ASSERT_GT(other, 0);
    const EffectConfig *c2 = static_cast<const EffectConfig *>(getConfigRecord(other, KIND_EXPLOSION));
    EXPECT_EQ(c2->common.tail.lifetime, 12);
    EXPECT_EQ(c2->common.tail.timer, 0x20); // from its base
    EXPECT_EQ(c2->common.tail.objectSlotCount, 1);
    releaseConfig(other, KIND_EXPLOSION);
    releaseConfig(slot, KIND_EXPLOSION);
}

// A checkpoint written from a source starts from the kind's own defaults:
// unset instance links are -1 (none), not instance 0, which would send
// whatever passes the checkpoint to the level's first instance.
TEST_F(GeneratedSet, ACheckpointSourceStartsFromTheKindsDefaults)
{
    const char *source = "[config gate checkpoint]\n"
                         "settingsB = |0x2000000\n"
                         "[object]\n"
                         "scene = checkpoint\n"
                         "[anim]\n"
                         "attack = COL_Checkpoint\n";
    buildKindSource("gate.kind", source, dataPath(DATA_FOLDER_ENTITIES, "checkpoint"), {"gate.checkpoint"});
    if (HasFatalFailure())
        return;
    int slot = acquireConfig("gate", KIND_CHECKPOINT);
    ASSERT_GT(slot, 0);
    const CheckpointConfig *c = static_cast<const CheckpointConfig *>(getConfigRecord(slot, KIND_CHECKPOINT));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->respawn, -1);
    EXPECT_EQ(c->focusInstance, -1);
    EXPECT_EQ(c->cameraAttach, -1);
    EXPECT_EQ(c->cameraTarget, -1);
    releaseConfig(slot, KIND_CHECKPOINT);
}

} // namespace
