// The scroll kind: its configuration files with their text, the font's
// letters and metrics, the stream and metrics layouts, the shared metrics
// slots and a menu entry's activation.
#include "kinds/kinds_fixture.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "engine/records.h"
#include "engine/scene.h"
#include "engine/scene_writer.h"
#include "entity/child_entities.h"
#include "kinds/scroll.h"
#include "kinds/scroll_writer.h"
#include "level/instance_runtime.h"
#include "level/level_local.h"

namespace {

using kindstest::GameLibs;
using kindstest::printed;

constexpr uint32_t STREAM_BIT = 1u << 22;

uint32_t objectSlotsUsed()
{
    EntityLibConfig c{};
    getEntityLibConfig(&c);
    return c.objectSlotsUsed;
}

// The name of the object a letter shows on its first node.
std::string letterName(Entity *letter)
{
    NodeSlot *node = getNodeSlot(letter->nodeChain, 0);
    ZnObject *object = node != nullptr ? znGetObject(node->object) : nullptr;
    return object != nullptr ? object->name : "";
}

bool letterHidden(Entity *letter)
{
    NodeSlot *node = getNodeSlot(letter->nodeChain, 0);
    ZnObject *object = node != nullptr ? znGetObject(node->object) : nullptr;
    return object != nullptr && (object->stateFlags & ZN_OBJECT_HIDDEN) != 0;
}

const char *testServerText;
const char *serverSource(int *length)
{
    if (testServerText != nullptr)
        *length = (int)std::strlen(testServerText);
    return testServerText;
}

class ScrollKind : public GameLibs {
protected:
    void prepareData() override
    {
        // The font: A (with a chained part), B, space, H, W, I and the
        // character 0xE9; a base object for the letters' own scene.
        scenewriter::Scene font;
        for (const char *name : {"0041", "0042", "0020", "0048", "0057", "0049", "FFE9"}) {
            scenewriter::Chain chain;
            chain.top.name = name;
            if (std::strcmp(name, "0041") == 0) {
                scenewriter::Object part;
                part.name = "accent";
                chain.chained.push_back(part);
                chain.top.child = 1;
            }
            font.objects.push_back(chain);
        }
        ASSERT_TRUE(scenewriter::saveFile(dataPath(3, "font.znscene"), scenewriter::writeScene(font)));
        ASSERT_TRUE(scenewriter::saveFile(dataPath(3, "plainfont.znscene"), scenewriter::writeScene(font)));
        scenewriter::Scene base;
        scenewriter::Chain baseChain;
        baseChain.top.name = "base";
        base.objects.push_back(baseChain);
        ASSERT_TRUE(scenewriter::saveFile(dataPath(3, "letterbase.znscene"), scenewriter::writeScene(base)));

        // The metrics: header word 0x1234; A 10/0, B 20/+1, space 8/0.
        std::vector<writers::ScrollGlyph> glyphs(256);
        glyphs['A'] = {10, 0};
        glyphs['B'] = {20, 1};
        glyphs[' '] = {8, 0};
        ASSERT_TRUE(writeBytes(dataPath(3, "font.fnt"), writers::writeScrollFontMetrics(glyphs, 0x1234)));

        writeText("ab", "AB \n");
        writeText("hww", "HWW\n");
        writeText("one", "X");
        writeConfig("letter", "letterbase.znscene", "", 0, -1, false);
        writeConfig("menu", "font.znscene", "ab", 4, 1, false);
        writeConfig("stream", "font.znscene", "hww", 1, -1, true);
        writeConfig("notext", "font.znscene", "", 2, 1, false);
        writeConfig("plain", "plainfont.znscene", "", 4, 1, false);
    }

    void writeText(const std::string &name, const std::string &text)
    {
        ASSERT_TRUE(testsupport::writeFile(kindFile("scroll", name + ".txt"), text));
    }

    // A configuration of one object slot on a scene; a holder's has one
    // child record of "letter" scrolls, burst letters at a time.
    ScrollConfig record(const std::string &textName, bool stream)
    {
        ScrollConfig c{};
        fillKindRecordDefaults(SCROLL_FORMAT, &c.common);
        c.choiceA = c.choiceB = c.focusInstance = -1;
        std::snprintf(c.textName, sizeof c.textName, "%s", textName.c_str());
        if (stream)
            c.common.tail.kindFlags |= STREAM_BIT;
        return c;
    }

    std::vector<uint8_t> chunks(const std::string &scene, int burst, int count, std::vector<uint8_t> *children)
    {
        writers::Bytes objs;
        writers::ObjectRecordDesc object;
        object.sceneName = scene;
        writers::writeObjectChunk(objs, {object});
        children->clear();
        if (burst > 0) {
            writers::EntityRecordDesc letter;
            letter.childKind = KIND_SCROLL;
            letter.configName = "letter";
            letter.childScale[0] = letter.childScale[1] = letter.childScale[2] = 0;
            letter.childValues[0] = 0;
            letter.childValues[1] = (int16_t)burst;
            letter.childValues[2] = (int16_t)count;
            letter.childValues[3] = 0;
            writers::writeEntityChunk(*children, {letter});
        }
        return objs;
    }

    void writeConfig(const std::string &name, const std::string &scene, const std::string &textName, int burst,
                     int count, bool stream)
    {
        ScrollConfig c = record(textName, stream);
        std::vector<uint8_t> children;
        std::vector<uint8_t> objs = chunks(scene, burst, count, &children);
        ASSERT_TRUE(writeBytes(kindFile("scroll", name + ".scroll"),
                               writeKindConfigFile(SCROLL_FORMAT, &c, objs, children)));
    }

    void TearDown() override
    {
        setScrollServerTextSource(nullptr);
        testServerText = nullptr;
        GameLibs::TearDown();
    }

    // A holder placed at an instance with a configuration.
    ScrollEntity *holder(int instance, const char *config, float x = 100.0f)
    {
        InstanceRecord &r = define(instance, KIND_SCROLL, x, 0, 0);
        std::snprintf(r.configName, sizeof r.configName, "%s", config);
        resolveInstanceConfig(instance);
        Entity *e = spawnInstance(instance, nullptr);
        EXPECT_NE(e, nullptr);
        ScrollEntity *s = asScroll(e);
        if (s != nullptr) {
            NodeSlot *node = getNodeSlot(s->nodeChain, 0);
            resetChildSlots(s, node, 0);
        }
        return s;
    }

    // One step of the holder's child record (as its animation runs it).
    void tick(ScrollEntity *h)
    {
        spawnChildEntity(h, getNodeSlot(h->nodeChain, 0), 0);
    }

    std::vector<Entity *> lettersOf(const Entity *h)
    {
        std::vector<Entity *> out;
        Entity **list = getEntityList();
        for (int i = 0; i < getEntityCount(); i++)
            if (isEntityActive(list[i]) && list[i]->kind == KIND_SCROLL && list[i]->parent == h)
                out.push_back(list[i]);
        return out;
    }
};

// The text is the file less its last byte; 0 or 1 byte gives no text; a
// missing text file, a text name with a path, an older version or a wrong
// tag give no configuration and keep no slots.
TEST_F(ScrollKind, ConfigurationsLoadTheirText)
{
    int menu = acquireConfig("menu", KIND_SCROLL);
    ASSERT_GE(menu, 0);
    const ScrollConfig *c = static_cast<const ScrollConfig *>(getConfigRecord(menu, KIND_SCROLL));
    ASSERT_EQ(c->textLength, 3);
    EXPECT_EQ(std::string(c->text, c->textLength), "AB ");
    EXPECT_EQ(c->common.tail.entitySlotCount, 1);

    writeConfig("single", "font.znscene", "one", 1, 1, false);
    int single = acquireConfig("single", KIND_SCROLL);
    ASSERT_GE(single, 0);
    c = static_cast<const ScrollConfig *>(getConfigRecord(single, KIND_SCROLL));
    EXPECT_EQ(c->text, nullptr);
    EXPECT_EQ(c->textLength, 0);

    uint32_t slots = objectSlotsUsed();
    writeConfig("lost", "font.znscene", "missing", 1, 1, false);
    writeConfig("climb", "font.znscene", "../hit/x", 1, 1, false);
    EXPECT_EQ(acquireConfig("lost", KIND_SCROLL), -1);
    EXPECT_EQ(acquireConfig("climb", KIND_SCROLL), -1);
    ScrollConfig r = record("ab", false);
    std::vector<uint8_t> children;
    std::vector<uint8_t> objs = chunks("font.znscene", 1, 1, &children);
    for (uint32_t version : {256u, 261u, 263u}) {
        std::vector<uint8_t> file = writeKindConfigFile(SCROLL_FORMAT, &r, objs, children);
        file[4] = (uint8_t)version;
        file[5] = (uint8_t)(version >> 8);
        ASSERT_TRUE(writeBytes(kindFile("scroll", "old.scroll"), file));
        EXPECT_EQ(acquireConfig("old", KIND_SCROLL), -1) << version;
    }
    EXPECT_EQ(objectSlotsUsed(), slots);
    EXPECT_EQ(printed.find("Error"), std::string::npos) << printed;
}

// The text and the font may lie in folders of their data folders; only a
// name with a ".." component is refused (a name like "a..b" is fine).
TEST_F(ScrollKind, TextAndFontNamesMayLieInFolders)
{
    std::filesystem::create_directories(kindFile("scroll", "texts"));
    std::filesystem::create_directories(kindFile("scroll", "x..y"));
    std::filesystem::create_directories(dataPath(3, "fonts"));
    writeText("texts/xy", "XY\n");
    writeText("x..y/qr", "QR\n");
    for (const char *file : {"font.znscene", "font.fnt"})
        std::filesystem::copy_file(dataPath(3, file), dataPath(3, std::string("fonts/") + file));

    struct Case {
        const char *config, *scene, *text;
        const char *read; // the text read, nullptr: no configuration
    } cases[] = {
        {"foldered", "font.znscene", "texts/xy", "XY"},
        {"dotted", "font.znscene", "x..y/qr", "QR"},
        {"climbing", "font.znscene", "x..y/../x..y/qr", nullptr},
        {"fontsub", "fonts/font.znscene", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.config);
        writeConfig(c.config, c.scene, c.text, 0, -1, false);
        int handle = acquireConfig(c.config, KIND_SCROLL);
        if (c.read == nullptr) {
            EXPECT_EQ(handle, -1);
            continue;
        }
        ASSERT_GE(handle, 0);
        const ScrollConfig *r = static_cast<const ScrollConfig *>(getConfigRecord(handle, KIND_SCROLL));
        EXPECT_EQ(std::string(r->text != nullptr ? r->text : "", r->textLength), c.read);
    }

    // A holder on the font of a folder finds its metrics beside it; one
    // whose font name climbs out of the scene folder has none.
    ScrollEntity *h = holder(230, "fontsub");
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->fontMetrics, nullptr);
    EXPECT_EQ(h->fontHeaderWord, 0x1234);
    EXPECT_EQ(h->fontMetrics[4 * 'B' + 1], 20);
    writeConfig("fontclimb", "fonts/../font.znscene", "", 0, -1, false);
    ScrollEntity *climb = holder(231, "fontclimb");
    ASSERT_NE(climb, nullptr);
    EXPECT_EQ(climb->fontMetrics, nullptr);
}

// Names filling their whole field in the file come back terminated.
TEST_F(ScrollKind, NamesFromTheFileAreTerminated)
{
    ScrollConfig r = record("", false);
    std::vector<uint8_t> children;
    std::vector<uint8_t> objs = chunks("font.znscene", 1, 1, &children);
    std::vector<uint8_t> file = writeKindConfigFile(SCROLL_FORMAT, &r, objs, children);
    std::memset(file.data() + 8 + 196, 'L', 16); // nextLevel with no terminator
    ASSERT_TRUE(writeBytes(kindFile("scroll", "long.scroll"), file));
    int handle = acquireConfig("long", KIND_SCROLL);
    ASSERT_GE(handle, 0);
    const ScrollConfig *c = static_cast<const ScrollConfig *>(getConfigRecord(handle, KIND_SCROLL));
    EXPECT_EQ(std::strlen(c->nextLevel), 15u);
}

// Letters are named by their code in four upper-case hex digits of the
// signed byte; every object passed on the way is hidden. A font without
// the character gives 0, a missing scene -1; the letter's own lookup tells
// a missing character (-1) from a letter that is the engine's object 0.
TEST_F(ScrollKind, FindsLetterObjectsByTheirCode)
{
    ScrollEntity *h = holder(200, "notext");
    ASSERT_NE(h, nullptr);
    int scene = getNodeSlot(h->nodeChain, 0)->scene;
    int position = -1;
    int b = findLetterObject(scene, 'B', &position);
    ASSERT_GE(b, 0);
    EXPECT_STREQ(znGetObject(b)->name, "0042");
    EXPECT_EQ(position, 1);
    EXPECT_NE(znGetObject(b)->stateFlags & ZN_OBJECT_HIDDEN, 0);
    int e9 = findLetterObject(scene, (char)0xE9, &position);
    ASSERT_GE(e9, 0);
    EXPECT_STREQ(znGetObject(e9)->name, "FFE9");
    EXPECT_EQ(findLetterObject(scene, 'Q', &position), 0);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(findLetterObject(-1, 'A', &position), -1);
    EXPECT_EQ(findLetterObject(9999, 'A', nullptr), -1);

    EXPECT_EQ(findFontLetter(scene, 'B'), b);
    EXPECT_EQ(findFontLetter(scene, 'Q'), -1);
    EXPECT_EQ(findFontLetter(-1, 'A'), -1);
    // The font is the engine's first scene: its first letter, 'A', is
    // object 0, which the lookup also gives for a missing letter.
    EXPECT_EQ(findLetterObject(scene, 'A', &position), 0);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(findFontLetter(scene, 'A'), 0);
    EXPECT_STREQ(znGetObject(0)->name, "0041");
}

TEST_F(ScrollKind, StreamIntervalsFollowTheLettersAhead)
{
    struct Case {
        const char *text;
        int expected;
    } cases[] = {{"HWW", 30}, {"xIA", 14}, {"xMN", 24}, {"xL", 16}, {"xDI", 15}, {"xHX", 24},
                 {"xWM", 26}, {"xZ?", 19}, {"x", 18},   {"", 18},   {"x!X", 19}};
    for (const Case &c : cases)
        EXPECT_EQ(streamLetterInterval(c.text, (int)std::strlen(c.text), 0), c.expected) << c.text;
    // Past the end counts as any other character, even with bytes beyond.
    EXPECT_EQ(streamLetterInterval("HWW", 1, 0), 18);
}

// Metrics mode: every letter at once, each placed after the previous one
// by the widths and offsets of the metrics file; copies of the font's
// objects without their chained parts; a space is hidden; past the text a
// letter stays empty.
TEST_F(ScrollKind, MetricsLayOutTheTextAtTheFontsWidths)
{
    ScrollEntity *h = holder(210, "menu", 100.0f);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->fontMetrics, nullptr);
    EXPECT_EQ(h->fontHeaderWord, 0x1234);
    tick(h);
    std::vector<Entity *> letters = lettersOf(h);
    ASSERT_EQ(letters.size(), 4u);
    EXPECT_EQ(letterName(letters[0]), "0041");
    EXPECT_EQ(letterName(letters[1]), "0042");
    EXPECT_EQ(letterName(letters[2]), "0020");
    EXPECT_FLOAT_EQ(letters[0]->position.x, 100.0f);
    EXPECT_FLOAT_EQ(letters[1]->position.x, 308.0f); // 6.5 x (10 + 20) + 13 x (1 - 0)
    EXPECT_FLOAT_EQ(letters[2]->position.x, 477.0f); // 6.5 x (20 + 8) + 13 x (0 - 1)
    EXPECT_FALSE(letterHidden(letters[0]));
    EXPECT_TRUE(letterHidden(letters[2]));
    ZnObject *a = znGetObject(getNodeSlot(letters[0]->nodeChain, 0)->object);
    EXPECT_EQ(a->chainCount, 0);
    EXPECT_EQ(letters[3]->nodeChain, -1);
    EXPECT_EQ(h->textIndex, 3);
    EXPECT_EQ(h->lastLetter, letters[2]);
    for (Entity *letter : letters) {
        EXPECT_NE(letter->behaviour & 0x40, 0); // the animation lock
        EXPECT_EQ(letter->stateBits, 0u);
    }
}

// A holder with no text feeds only empty letters; one named by the level
// whose font has no metrics file stacks its letters where the first stands.
TEST_F(ScrollKind, HoldersWithoutTextOrMetrics)
{
    ScrollEntity *empty = holder(220, "notext");
    ASSERT_NE(empty, nullptr);
    tick(empty);
    std::vector<Entity *> none = lettersOf(empty);
    EXPECT_EQ(none.size(), 2u);
    for (Entity *letter : none)
        EXPECT_EQ(letter->nodeChain, -1);

    ScrollEntity *row = holder(221, "plain", 5.0f);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->fontMetrics, nullptr);
    setScrollText(row, "000001234 ABCDEF ");
    EXPECT_EQ(row->textLength, 17);
    EXPECT_EQ(std::string(row->text, row->textLength), "000001234 ABCDEF ");
    tick(row);
    std::vector<Entity *> letters = lettersOf(row);
    ASSERT_EQ(letters.size(), 4u);
    for (Entity *letter : letters)
        EXPECT_FLOAT_EQ(letter->position.x, 5.0f);
    EXPECT_EQ(row->textIndex, 4);
}

// Stream mode: one letter per spawn, the gap after each set by the letters
// ahead; the text repeats.
TEST_F(ScrollKind, StreamTextAdvancesAndRepeats)
{
    ScrollEntity *h = holder(230, "stream");
    ASSERT_NE(h, nullptr);
    EntitySlot *record = getEntitySlot(h->entityChain, 0);
    ASSERT_NE(record, nullptr);
    std::vector<int> spawnedAt;
    std::vector<std::string> names;
    for (int call = 1; call <= 60; call++) {
        size_t before = lettersOf(h).size();
        tick(h);
        std::vector<Entity *> letters = lettersOf(h);
        if (letters.size() > before) {
            spawnedAt.push_back(call);
            names.push_back(letterName(letters.back()));
        }
        if (call == 1) {
            EXPECT_EQ(record->childValues[3], 30); // 'W' two ahead, 'W' one ahead
        }
    }
    EXPECT_EQ(spawnedAt, (std::vector<int>{1, 2, 33, 59}));
    EXPECT_EQ(names, (std::vector<std::string>{"0048", "0057", "0057", "0048"}));
    EXPECT_EQ(h->textIndex, 1);
}

// The server's text replaces the holder's in stream mode; an empty one
// wraps at once and hands out nothing past its end.
TEST_F(ScrollKind, ServerTextReplacesTheStream)
{
    setScrollServerTextSource(serverSource);
    testServerText = "BA";
    ScrollEntity *h = holder(240, "stream");
    ASSERT_NE(h, nullptr);
    std::vector<std::string> names;
    for (int call = 0; call < 200 && names.size() < 3; call++) {
        size_t before = lettersOf(h).size();
        tick(h);
        std::vector<Entity *> letters = lettersOf(h);
        if (letters.size() > before)
            names.push_back(letterName(letters.back()));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"0042", "0041", "0042"}));
    EXPECT_EQ(h->textLength, 2);

    testServerText = "";
    ScrollEntity *e = holder(241, "stream");
    ASSERT_NE(e, nullptr);
    for (int call = 0; call < 200 && lettersOf(e).size() < 3; call++)
        tick(e);
    EXPECT_EQ(lettersOf(e).size(), 3u);
    EXPECT_EQ(e->textIndex, 0);
    EXPECT_EQ(e->textLength, 0);
    EXPECT_EQ(e->lastLetter, nullptr);
}

// Sixteen metrics slots, each held by its holder until that holder goes:
// a seventeenth holder has none, and removing one holder frees only its
// slot, which the next holder takes while the others keep theirs.
TEST_F(ScrollKind, MetricsSlotsBelongToTheirHolders)
{
    std::vector<ScrollEntity *> holders;
    for (int i = 0; i < 17; i++)
        holders.push_back(holder(300 + i, "menu"));
    for (int i = 0; i < 16; i++)
        ASSERT_NE(holders[i]->fontMetrics, nullptr) << i;
    EXPECT_EQ(holders[16]->fontMetrics, nullptr);
    EXPECT_EQ(scrollMetricsSlotsUsed(), 16);
    const uint8_t *kept = holders[0]->fontMetrics;
    const uint8_t *freed = holders[3]->fontMetrics;
    detachInstanceEntity(holders[3]);
    EXPECT_EQ(scrollMetricsSlotsUsed(), 15);
    ScrollEntity *next = holder(320, "menu");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->fontMetrics, freed);
    EXPECT_EQ(holders[0]->fontMetrics, kept);
    EXPECT_EQ(kept[4 * 'B' + 1], 20);
    EXPECT_EQ(scrollMetricsSlotsUsed(), 16);
}

// Menu entry activation: each overlay mode, the fade's run, and the level
// switch once the fade is over, asked for once.
class ScrollEntry : public ScrollKind {
protected:
    ScrollEntity *entry(uint8_t mode, int8_t fadeStep, const char *next)
    {
        ScrollEntity *e = asScroll(createEntity(KIND_SCROLL, level, 0));
        EXPECT_NE(e, nullptr);
        if (e == nullptr)
            return nullptr;
        e->spawn();
        e->flags |= ENTITY_FLAG_PLAYER;
        e->behaviour &= (uint8_t)~0x40;
        e->activationMode = mode;
        e->fadeStep = fadeStep;
        const uint8_t colour[4] = {51, 102, 255, 0};
        std::memcpy(e->activationColour, colour, 4);
        std::snprintf(e->nextLevel, sizeof e->nextLevel, "%s", next);
        level->levelFlags &= ~(LEVEL_FLAG_FADE | LEVEL_FLAG_EXIT);
        level->gameType = GAME_DEMO;
        level->nextLevelName[0] = '\0';
        return e;
    }

    void press(ScrollEntity *e)
    {
        e->stateBits |= 0x80;
        e->postThink();
    }
};

TEST_F(ScrollEntry, AFadeRunsToItsEndThenTheLevelSwitches)
{
    ScrollEntity *e = entry(2, 4, "level003");
    ASSERT_NE(e, nullptr);
    press(e);
    EXPECT_EQ(e->stateBits & 0x82, 0x2u);
    EXPECT_NE(e->scrollFlags & SCROLL_ACTIVATED, 0);
    EXPECT_NE(e->scrollFlags & SCROLL_FADING, 0);
    for (int step = 1; step <= 64; step++) {
        e->think();
        e->postThink();
        ASSERT_EQ(level->levelFlags & LEVEL_FLAG_EXIT, 0u) << step;
    }
    EXPECT_EQ(e->overlayColour[3], 255);
    EXPECT_NE(level->levelFlags & LEVEL_FLAG_FADE, 0u);
    EXPECT_FLOAT_EQ(level->fadeColour[1], 0.4f);
    e->think();
    EXPECT_EQ(e->scrollFlags & SCROLL_FADING, 0);
    EXPECT_EQ(level->levelFlags & LEVEL_FLAG_FADE, 0u);
    e->postThink();
    EXPECT_STREQ(level->nextLevelName, "level003");
    EXPECT_NE(level->levelFlags & LEVEL_FLAG_EXIT, 0u);
    EXPECT_EQ(level->banner.exitFadeLength, 40u);
    EXPECT_EQ(level->banner.exitHold, 0u);
    // While the exit runs the entry does not ask again.
    level->banner.exitFadeLength = 7;
    e->postThink();
    EXPECT_EQ(level->banner.exitFadeLength, 7u);
}

TEST_F(ScrollEntry, OverlayModesAndRefusals)
{
    // Mode 1 sets the overlay at once and switches in the same step.
    ScrollEntity *set = entry(1, 1, "level001");
    press(set);
    EXPECT_NE(level->levelFlags & LEVEL_FLAG_FADE, 0u);
    EXPECT_FLOAT_EQ(level->fadeColour[0], 0.2f);
    EXPECT_STREQ(level->nextLevelName, "level001");

    // Mode 3 holds its colour and never switches.
    ScrollEntity *hold = entry(3, 8, "level002");
    press(hold);
    for (int step = 0; step < 100; step++) {
        hold->think();
        hold->postThink();
    }
    EXPECT_NE(hold->scrollFlags & SCROLL_FADING, 0);
    EXPECT_EQ(level->levelFlags & LEVEL_FLAG_EXIT, 0u);

    // A negative fade ends at alpha 0 and leaves the overlay in place.
    ScrollEntity *out = entry(2, -4, "");
    out->activationColour[3] = 8;
    press(out);
    out->think();
    out->think();
    EXPECT_EQ(out->overlayColour[3], 0);
    EXPECT_NE(out->scrollFlags & SCROLL_FADING, 0);
    out->think();
    EXPECT_EQ(out->scrollFlags & SCROLL_FADING, 0);
    EXPECT_NE(level->levelFlags & LEVEL_FLAG_FADE, 0u);

    // An entry that is not player-controlled, or still locked, ignores
    // the action state; a next level holding a path is refused.
    ScrollEntity *idle = entry(1, 1, "level004");
    idle->flags &= ~ENTITY_FLAG_PLAYER;
    press(idle);
    ScrollEntity *locked = entry(1, 1, "level004");
    locked->behaviour |= 0x40;
    press(locked);
    EXPECT_EQ(idle->scrollFlags & SCROLL_ACTIVATED, 0);
    EXPECT_EQ(locked->scrollFlags & SCROLL_ACTIVATED, 0);
    ScrollEntity *climb = entry(0, 1, "../level004");
    press(climb);
    EXPECT_NE(climb->scrollFlags & SCROLL_ACTIVATED, 0);
    EXPECT_EQ(level->levelFlags & LEVEL_FLAG_EXIT, 0u);
    EXPECT_STREQ(level->nextLevelName, "");
}

// The next level may lie in a folder of the level folder; only a name with
// a ".." component is refused.
TEST_F(ScrollEntry, NextLevelNamesMayLieInFolders)
{
    for (const char *next : {"sub/level004", "a..b", "/sub/x..y", "sub/../level4", "sub\\..\\x", ".."}) {
        SCOPED_TRACE(next);
        bool climbs = std::strstr(next, "../") != nullptr || std::strstr(next, "..\\") != nullptr ||
                      std::strcmp(next, "..") == 0;
        ScrollEntity *e = entry(1, 1, next);
        ASSERT_NE(e, nullptr);
        press(e);
        EXPECT_NE(e->scrollFlags & SCROLL_ACTIVATED, 0);
        EXPECT_EQ((level->levelFlags & LEVEL_FLAG_EXIT) != 0, !climbs);
        EXPECT_STREQ(level->nextLevelName, climbs ? "" : next);
        killEntity(e);
    }
}

// Only letters draw: a holder (or a scroll no scroll spawned) draws nothing.
TEST_F(ScrollKind, HoldersAreNeverDrawn)
{
    ScrollEntity *h = holder(250, "notext");
    ASSERT_NE(h, nullptr);
    h->flags &= ~ENTITY_FLAG_OUT_OF_VIEW;
    h->flags |= ENTITY_FLAG_VIEW_CULLING;
    EXPECT_EQ(h->display(), 0);
    EXPECT_EQ(h->flags & ENTITY_FLAG_OUT_OF_VIEW, 0u); // the view test never ran
}

} // namespace
