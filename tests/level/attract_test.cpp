// The attract pages of the menu level: the page clock with its captions,
// grey levels and capsule scales, the parked capsules, the full cycle and
// the restart after another screen of the overlay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console_screen.h"
#include "instance_fixture.h"
#include "level/attract.h"
#include "level/instance_runtime.h"
#include "level/overlay.h"
#include "platform/motion_track.h"
#include "platform/vecmath.h"

namespace {

struct DrawnText {
    std::string text;
    int top[3];
};
std::vector<DrawnText> drawn;

int screenSize(int *w, int *h)
{
    *w = 640;
    *h = 480;
    return 1;
}
void captureGradient(float, float, const int top[3], const int *, const char *text)
{
    drawn.push_back({text, {top[0], top[1], top[2]}});
}

class Attract : public leveltest::InstanceFixture {
protected:
    void SetUp() override
    {
        InstanceFixture::SetUp();
        ConsoleDrawInterface draw{};
        draw.screenSize = screenSize;
        draw.drawTextGradient = captureGradient;
        consoleSetDrawInterface(&draw);
        consoleHide();
        resetOverlayState();
        drawn.clear();
        // The menu: player 1 is a setting, the capsules bonus entities.
        std::snprintf(level->script.loadedScriptName, sizeof level->script.loadedScriptName, "%s", "test.script");
        std::snprintf(level->scriptName, sizeof level->scriptName, "%s", "menu.script");
        define(1000, KIND_SETTING);
        level->playerInstance[0] = 1000;
        ASSERT_NE(spawnInstance(1000, nullptr), nullptr);
        for (int i = ATTRACT_FIRST_CAPSULE; i <= ATTRACT_LAST_CAPSULE; i++)
            define(i, KIND_BONUS);
    }
    void TearDown() override
    {
        consoleSetDrawInterface(nullptr);
        InstanceFixture::TearDown();
    }

    // One overlay frame; the caption drawn on it, "" for none.
    std::string frame()
    {
        drawn.clear();
        drawGameOverlay();
        return drawn.empty() ? std::string() : drawn.back().text;
    }
    Entity *capsule(int i) { return getInstanceEntity(i); }
};

TEST_F(Attract, PageClockTable)
{
    // Page p >= 1 begins on overlay frame 255 p; frame f of it is overlay
    // frame 255 p + f, and its frame 255 is the next page's frame 0.
    const struct Row {
        int frame;        // overlay frames since the sequence started
        uint32_t page;
        const char *caption;
        int grey;
        int scale;
    } rows[] = {
        {1, 0, "", 1, 4},
        {509, 1, "", 2, 8},
        {510, 2, "10000 = EXTRA LIFE", 0, 4},
        {765, 3, "ball speedup", 0, 4},
        {765 + 128, 3, "ball speedup", 128, 128},
        {765 + 224, 3, "ball speedup", 32, 128},
        {765 + 254, 3, "ball speedup", 2, 8},
        {765 + 255, 4, "slow ball", 0, 4},
        {255 * 30, 30, "look into readme.txt for more!", 0, 4},
        {255 * 32 + 254, 32, "", 2, 8},
        {8415, 0, "", 0, 4},
    };
    int at = 0;
    std::string caption;
    for (const Row &r : rows) {
        while (at < r.frame) {
            caption = frame();
            at++;
        }
        const OverlayState *s = getOverlayState();
        SCOPED_TRACE(testing::Message() << "frame " << r.frame);
        EXPECT_EQ(s->showcasePage, r.page);
        EXPECT_EQ(caption, r.caption);
        EXPECT_EQ(s->showcaseFade, r.grey);
        EXPECT_EQ(s->showcaseScale, r.scale);
        if (!caption.empty()) {
            EXPECT_EQ(drawn.back().top[0], r.grey);
            EXPECT_EQ(drawn.back().top[2], r.grey);
        }
        if (const AttractPage *page = getAttractPage(r.page); page->capsule >= 0 && !caption.empty()) {
            Entity *shown = capsule(page->capsule);
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->scale[0], packFloatSM((float)r.scale * 0.0078f));
            EXPECT_EQ(shown->scale[2], shown->scale[0]);
            EXPECT_EQ(shown->position.x, page->position[0]);
        }
    }
    EXPECT_EQ(getAttractPage(ATTRACT_PAGE_COUNT), nullptr);
}

TEST_F(Attract, ShownCapsuleStandsInFrontTheOthersStayParked)
{
    for (int i = 0; i < 765 + 40; i++)
        frame();
    ASSERT_EQ(getOverlayState()->showcasePage, 3u);
    Entity *shown = capsule(1044);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->position.x, 50700.0f);
    EXPECT_EQ(shown->position.y, 3600.0f);
    EXPECT_EQ(shown->position.z, 6700.0f);
    // 128 x 0.0078 in single precision: just under full size.
    EXPECT_NEAR(unpackFloatSM(shown->scale[1]), 0.9984f, 0.004f);
    for (int i = ATTRACT_FIRST_CAPSULE; i <= ATTRACT_LAST_CAPSULE; i++) {
        if (i == 1044)
            continue;
        Entity *parked = capsule(i);
        ASSERT_NE(parked, nullptr) << i;
        EXPECT_EQ(parked->position.x, 50100.0f) << i;
        EXPECT_EQ(parked->position.z, 6710.0f) << i;
        for (int k = 6; k < 9; k++) {
            EXPECT_EQ(parked->angleTracks[k].maxSpeed, packTrackValue(100.0f)) << i;
            EXPECT_EQ(parked->angleTracks[k].speed, packTrackValue(25.0f)) << i;
        }
        EXPECT_EQ(parked->angleTracks[5].maxSpeed, 0) << i; // the other orientations are left alone
    }
}

TEST_F(Attract, MissingCapsulesAreSpawnedAndTheirPagesStillShowTheCaption)
{
    frame();
    // The first frame spawned every capsule at the start place, the
    // following ones park them.
    Entity *death = capsule(1043);
    ASSERT_NE(death, nullptr);
    EXPECT_EQ(death->position.z, 6720.0f);
    frame();
    EXPECT_EQ(death->position.z, 6710.0f);
    // Without the test script the level spawns none but 1043: the page of
    // a capsule that cannot come still shows its caption.
    std::snprintf(level->script.loadedScriptName, sizeof level->script.loadedScriptName, "%s", "menu.script");
    detachInstanceEntity(capsule(1044));
    resetOverlayState();
    std::string caption;
    for (int i = 0; i < 765 + 10; i++)
        caption = frame();
    EXPECT_EQ(caption, "ball speedup");
    EXPECT_EQ(capsule(1044), nullptr);
    // Records beyond those in use are skipped.
    std::snprintf(level->script.loadedScriptName, sizeof level->script.loadedScriptName, "%s", "test.script");
    detachInstanceEntity(capsule(1052));
    level->script.instancesInUse = 1050;
    frame();
    EXPECT_EQ(table[1052].entity, nullptr);
    level->script.instancesInUse = 1058;
    frame();
    EXPECT_NE(table[1052].entity, nullptr);
}

TEST_F(Attract, AnotherScreenRestartsTheSequence)
{
    for (int i = 0; i < 600; i++)
        frame();
    EXPECT_EQ(getOverlayState()->showcasePage, 2u);
    // A frame of the in-game display (player 1 a craft)...
    Entity *player = getInstanceEntity(1000);
    player->kind = KIND_CRAFT;
    frame();
    EXPECT_EQ(getOverlayState()->showcasePage, 0u);
    EXPECT_EQ(getOverlayState()->showcaseScale, 0);
    // ...and the menu starts again at page 0, frame 1.
    player->kind = KIND_SETTING;
    frame();
    EXPECT_EQ(getOverlayState()->showcasePage, 0u);
    EXPECT_EQ(getOverlayState()->showcaseFrame, 1u);
    // Without a player-1 entity the overlay stops before the pages.
    level->playerInstance[0] = -1;
    EXPECT_EQ(frame(), "");
    EXPECT_EQ(getOverlayState()->showcaseFrame, 1u);
}

} // namespace
