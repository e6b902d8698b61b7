// Scroll texts (".txt") and the font metrics (".fnt") a placed menu holder
// reads. The first byte picks the file: even bytes make the rest a text,
// loaded with its configuration and walked as the stream layout and the
// letter look-up walk it; odd bytes make the rest the metrics of the font
// a holder is placed with, then its letters are spawned from them.
#include <cstring>

#include "engine/scene_writer.h"
#include "entity/child_entities.h"
#include "entity/entity_lib.h"
#include "fuzz/harness.h"
#include "kinds/kinds_fixture.h"
#include "kinds/scroll.h"
#include "kinds/scroll_writer.h"
#include "level/instance_runtime.h"
#include "support/temp_dir.h"

namespace {

// Flag set in the "text" configuration's kind flags.
constexpr uint32_t STREAM_BIT = 1u << 22;
constexpr int HOLDER_INSTANCE = 5;

struct ScrollHarness : kindstest::GameLibs {
    // Writes the data every input relies on: a font scene of six objects under the names listed, a
    // letter base scene, and the three scroll configurations "letter", "text" and "menu".
    void prepareData() override
    {
        scenewriter::Scene font;
        for (const char *name : {"0041", "0042", "0020", "0048", "0057", "FFE9"}) {
            scenewriter::Chain chain;
            chain.top.name = name;
            font.objects.push_back(chain);
        }
        scenewriter::saveFile(dataPath(3, "font.znscene"), scenewriter::writeScene(font));
        scenewriter::Scene base;
        scenewriter::Chain baseChain;
        baseChain.top.name = "base";
        base.objects.push_back(baseChain);
        scenewriter::saveFile(dataPath(3, "letterbase.znscene"), scenewriter::writeScene(base));
        writeConfig("letter", "letterbase.znscene", "", 0, false);
        writeConfig("text", "font.znscene", "in", 0, true);
        writeConfig("menu", "font.znscene", "", 4, false);
    }

    // Writes a scroll configuration naming one scene object; textName gives the text file's base
    // name, stream sets STREAM_BIT, and a positive burst adds a child chunk.
    void writeConfig(const char *name, const char *scene, const char *textName, int burst, bool stream)
    {
        ScrollConfig c{};
        fillKindRecordDefaults(SCROLL_FORMAT, &c.common);
        // Sets the two choices and the focus instance to -1 rather than leaving them at zero.
        c.choiceA = c.choiceB = c.focusInstance = -1;
        std::snprintf(c.textName, sizeof c.textName, "%s", textName);
        if (stream)
            c.common.tail.kindFlags |= STREAM_BIT;
        writers::Bytes objects;
        writers::ObjectRecordDesc object;
        object.sceneName = scene;
        writers::writeObjectChunk(objects, {object});
        writers::Bytes children;
        // With a burst, one child of kind scroll using the "letter" configuration, its second
        // value the burst (4 for "menu") and its third -1.
        if (burst > 0) {
            writers::EntityRecordDesc letter;
            letter.childKind = KIND_SCROLL;
            letter.configName = "letter";
            letter.childValues[1] = (int16_t)burst;
            letter.childValues[2] = -1;
            writers::writeEntityChunk(children, {letter});
        }
        writeBytes(kindFile("scroll", std::string(name) + ".scroll"),
                   writeKindConfigFile(SCROLL_FORMAT, &c, objects, children));
    }

    // The input becomes "in.txt", which the "text" configuration names, so loading that
    // configuration reads it. Each position is then measured and looked up; the volatile sum keeps
    // the calls from being dropped. The slot chains the load took are given back afterwards.
    void text(const uint8_t *data, size_t size)
    {
        if (!testsupport::writeFile(kindFile("scroll", "in.txt"), data, size))
            return;
        const ScrollConfig *c = static_cast<const ScrollConfig *>(findKind(KIND_SCROLL)->loadConfig("text"));
        if (c == nullptr)
            return;
        volatile int sum = 0;
        for (int i = 0; i < c->textLength; i++) {
            sum = sum + streamLetterInterval(c->text, c->textLength, i);
            int position = 0;
            sum = sum + findLetterObject(-1, c->text[i], &position) + position;
        }
        if (c->common.tail.objectSlots >= 0)
            deleteObjectSlots(c->common.tail.objectSlots, 0, 1);
        if (c->common.tail.entitySlots >= 0)
            deleteEntitySlots(c->common.tail.entitySlots, 0, 1);
    }

    // The input becomes the font metrics next to the font scene. Instance 5 is defined as a scroll
    // holder with the "menu" configuration, spawned, and its first child spawned. Every active
    // scroll entity is then killed, walking the list from its end.
    void metrics(const uint8_t *data, size_t size)
    {
        if (!testsupport::writeFile(dataPath(3, "font.fnt"), data, size))
            return;
        // The holder is placed at 100 on the first axis.
        InstanceRecord &r = define(HOLDER_INSTANCE, KIND_SCROLL, 100.0f, 0, 0);
        std::snprintf(r.configName, sizeof r.configName, "%s", "menu");
        resolveInstanceConfig(HOLDER_INSTANCE);
        Entity *holder = spawnInstance(HOLDER_INSTANCE, nullptr);
        if (holder == nullptr)
            return;
        NodeSlot *node = getNodeSlot(holder->nodeChain, 0);
        resetChildSlots(holder, node, 0);
        spawnChildEntity(holder, node, 0);
        Entity **list = getEntityList();
        for (int i = getEntityCount() - 1; i >= 0; i--)
            if (isEntityActive(list[i]) && list[i]->kind == KIND_SCROLL)
                killEntity(list[i]);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    auto &harness = fuzz::startedHarness<ScrollHarness>();
    if (size < 1)
        return 0;
    // The low bit of the first byte chooses the path, and the rest of the input is the file.
    if ((data[0] & 1) == 0)
        harness.text(data + 1, size - 1);
    else
        harness.metrics(data + 1, size - 1);
    return 0;
}
