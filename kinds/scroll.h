// The scroll kind: text in the 3D scene as a row of letter objects taken
// from a font scene (menu entries, credits, scrolling messages). A holder
// keeps the text and a cursor into it and is never drawn; each letter is a
// child the holder's child records spawn, which takes the character under
// the cursor and a copy of that character's font object. Letters come one
// after another (stream mode, gaps set by the spawn interval) or all at
// once placed by the font's metrics file (metrics mode). A player-
// controlled holder is a menu entry: an action press tints or fades the
// screen, can switch the focus camera and starts the level it names.
#pragma once

#include <cstdint>

#include "kinds/kind_template.h"

constexpr int SCROLL_NAME_BYTES = 16;
constexpr int SCROLL_METRICS_SLOTS = 16;
constexpr int SCROLL_METRICS_BYTES = 1024; // 256 entries of 4 bytes
constexpr int SCROLL_HEADER_BYTES = 16;
// The text the level gives a holder of its own (a high-score row).
constexpr int SCROLL_OWN_TEXT_BYTES = 64;

// `scrollFlags` bits.
enum : uint8_t {
    SCROLL_DISPLAY = 0x1,   // the display's sorting option
    SCROLL_STREAM = 0x2,    // letters in stream mode
    SCROLL_FADING = 0x4,    // the activation overlay is fading
    SCROLL_ACTIVATED = 0x8, // the menu entry was activated
};

// Scroll record (240 bytes in the file). The text is read by the loader
// from "<textName>.txt" into the entity scratch block.
struct ScrollConfig {
    KindConfig common;
    uint8_t activationColour[4];
    const char *text; // none when the configuration has no text
    uint16_t textLength;
    int16_t choiceA;
    int16_t choiceB;
    int16_t focusInstance;
    uint8_t activationMode; // bits 0-1 overlay mode (0 clear, 1 set, 2 fade, 3 hold), bit 3 switch the focus
    int8_t fadeStep;
    char nextLevel[SCROLL_NAME_BYTES];
    char textName[SCROLL_NAME_BYTES];
};

struct ScrollEntity : KindEntity {
    int spawn() override;
    int think() override;
    int display() override;
    int postThink() override;
    int remove() override;
    void applyOwnConfig(const void *record) override;
    void storeOwnConfig(void *record) const override;
    void displayOptions(int options[10]) const override;

    const uint8_t *fontMetrics; // the holder's metrics slot, none without metrics
    Entity *lastLetter;         // the holder's most recently placed letter
    const char *text;           // the holder's text (not terminated)
    uint16_t textIndex;         // the holder's cursor: the next character handed out
    int16_t previousChar;       // the last character placed in metrics mode
    uint16_t fontHeaderWord;    // bytes 4-5 of the metrics file's header, kept
    uint16_t textLength;
    int16_t choiceA, choiceB;
    uint8_t activationColour[4];
    uint8_t overlayColour[4]; // the overlay this entry drives
    uint8_t activationMode;
    char nextLevel[SCROLL_NAME_BYTES];
    int8_t fadeStep;
    char textName[SCROLL_NAME_BYTES];
    int16_t focusInstance;
    uint8_t scrollFlags;
    char ownText[SCROLL_OWN_TEXT_BYTES];
};

extern const KindFormat SCROLL_FORMAT;
void registerScrollKind(void);

// The entity of a letter or holder, nullptr for any other entity.
ScrollEntity *asScroll(Entity *entity);
// Gives a holder a text of its own (bounded, copied) and puts its cursor
// back to the start; the level names its high-score rows this way.
void setScrollEntityText(Entity *scroll, const char *text);
// The object index of a character's object in a font scene: the object
// named by the character's code in four upper-case hexadecimal digits (the
// byte taken as signed); -1 when the scene is missing, 0 when it has no
// such object; *position receives its place in the scene's object list (0
// when not found). Every object passed is hidden: a font scene is never
// shown.
int findLetterObject(int scene, char c, int *position);
// findLetterObject for a letter's spawn: the object index, or -1 when the
// scene is missing or lacks the character (a 0 from the lookup counts as
// found only when object 0 bears the character's name).
int findFontLetter(int scene, char c);
// The spawn interval a stream-mode letter leaves for the next gap: from the
// characters one and two places ahead of index (past the end: "other").
int streamLetterInterval(const char *text, int length, int index);
// Where streamed letters find the server's text: the online table's
// message by default; tests give their own (nullptr: back to the table's).
void setScrollServerTextSource(const char *(*source)(int *length));
// One step of the activation overlay's fade.
void scrollFadeStep(ScrollEntity *entity);
// Metrics slots in use (tests).
int scrollMetricsSlotsUsed(void);
