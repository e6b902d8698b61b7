#include "kinds/scroll.h"

#include <cstdio>
#include <cstring>

#include "engine/object.h"
#include "engine/records.h"
#include "engine/scene.h"
#include "entity/entity_lib.h"
#include "entity/entity_step.h"
#include "entity/le_bytes.h"
#include "entity/mask.h"
#include "entity/node_instances.h"
#include "entity/slot_pool.h"
#include "fs/filename.h"
#include "fs/filesystem.h"
#include "kinds/effects.h"
#include "kinds/state_bits.h"
#include "level/instance_runtime.h"
#include "level/level.h"
#include "level/online_scores.h"

namespace {

constexpr uint32_t KIND_BIT_DISPLAY = 1u << 5;
constexpr uint32_t KIND_BIT_STREAM = 1u << 22;
constexpr int SCENE_FOLDER = 3;

// A field the scroll entity keeps under the record's name.
#define SCROLL_FIELD(name, offset, type, count, member, how) \
    KIND_COPY_FIELD(ScrollConfig, ScrollEntity, name, offset, type, count, member, member, how)

const KindField SCROLL_FIELDS[] = {
    KIND_HEAD_FIELD(ScrollConfig),
    KIND_EFFECT_FIELDS(ScrollConfig, 128),
    SCROLL_FIELD("activationColour", 152, U8, 4, activationColour, VALUE),
    KIND_CHAIN_FIELDS(ScrollConfig, 156),
    KIND_STD_FIELD(ScrollConfig, effectModes, 164, U8, STD_EFFECT_MODES),
    KIND_STD_FIELD(ScrollConfig, effectModes2, 165, S8, STD_EFFECT_MODES2),
    KIND_STD_FIELD(ScrollConfig, effectRate, 166, U16, STD_EFFECT_RATE),
    KIND_STD_FIELD(ScrollConfig, lifetime, 168, U16, STD_LIFETIME),
    KIND_STD_FIELD(ScrollConfig, lifetimeHigh, 170, U16, STD_LIFETIME_HIGH),
    KIND_STD_FIELD(ScrollConfig, kindFlags, 172, U32, STD_KIND_FLAGS),
    // Bytes 176-179 hold the text's address at run time: the loader fills it.
    SCROLL_FIELD("textLength", 180, U16, 1, textLength, APPLY),
    SCROLL_FIELD("choiceA", 182, S16, 1, choiceA, VALUE),
    SCROLL_FIELD("choiceB", 184, S16, 1, choiceB, VALUE),
    SCROLL_FIELD("focusInstance", 186, S16, 1, focusInstance, VALUE),
    SCROLL_FIELD("activationMode", 188, U8, 1, activationMode, VALUE),
    SCROLL_FIELD("fadeStep", 189, S8, 1, fadeStep, VALUE),
    KIND_STD_FIELD(ScrollConfig, timer, 190, U16, STD_TIMER),
    KIND_STD_FIELD(ScrollConfig, mapCollisionId, 192, U16, STD_MAP_COLLISION),
    KIND_STD_FIELD(ScrollConfig, mindId, 194, U16, STD_MIND),
    KIND_FIELD(ScrollConfig, "nextLevel", 196, U8, SCROLL_NAME_BYTES, nextLevel, STD_NONE),
    KIND_FIELD(ScrollConfig, "textName", 212, U8, SCROLL_NAME_BYTES, textName, STD_NONE),
};

uint8_t meetsNothing(const EntityKindDesc *)
{
    return 0;
}

} // namespace

const KindFormat SCROLL_FORMAT = {
    .id = KIND_SCROLL,
    .name = "scroll",
    .extension = ".scroll",
    .tag = 0x53303030,
    .version = 262,
    .olderVersions = {256, 261},
    .recordBytes = 240,
    .poolSize = 92,
    .configCount = 16,
    .fields = SCROLL_FIELDS,
    .fieldCount = std::size(SCROLL_FIELDS),
    .flagMap = &KIND_FLAGS_SHIFTED,
    .bounceShift = 18,
    .defaultScene = "repere.znscene",
    .rowTest = meetsNothing,
};

namespace {

void setScrollDefaults(void *record)
{
    setEffectRecordDefaults(record);
    ScrollConfig *c = static_cast<ScrollConfig *>(record);
    std::memset(c->activationColour, 0, sizeof c->activationColour);
    c->text = nullptr;
    c->textLength = 0;
    c->choiceA = c->choiceB = c->focusInstance = -1;
    c->activationMode = 0;
    c->fadeStep = 1;
    c->nextLevel[0] = '\0';
    c->textName[0] = '\0';
}

struct ScrollStore {
    ScrollEntity pool[92];
    ScrollConfig configs[16];
    ScrollConfig staging;
};

ScrollStore scrollStore;
KindModule scrollModule = {&SCROLL_FORMAT,    sizeof(ScrollConfig), sizeof(ScrollEntity), scrollStore.pool,
                           scrollStore.configs, &scrollStore.staging, setScrollDefaults,   nullptr};

// The metrics slots: each belongs to the holder that loaded it until that
// holder goes, so a slot is never reloaded while a text still reads it.
struct MetricsSlot {
    uint8_t entries[SCROLL_METRICS_BYTES];
    const Entity *owner;
};
MetricsSlot metricsSlots[SCROLL_METRICS_SLOTS];

MetricsSlot *freeMetricsSlot()
{
    for (MetricsSlot &slot : metricsSlots)
        if (slot.owner == nullptr)
            return &slot;
    return nullptr;
}

void releaseMetricsSlot(ScrollEntity *holder)
{
    for (MetricsSlot &slot : metricsSlots)
        if (slot.owner == holder)
            slot.owner = nullptr;
    holder->fontMetrics = nullptr;
}

// Width (byte 1) and offset (byte 2, signed) of a character in a holder's
// metrics; 0 without metrics.
int letterWidth(const ScrollEntity *holder, int c)
{
    return holder->fontMetrics != nullptr ? holder->fontMetrics[4 * (c & 0xFF) + 1] : 0;
}

int letterOffset(const ScrollEntity *holder, int c)
{
    return holder->fontMetrics != nullptr ? (int8_t)holder->fontMetrics[4 * (c & 0xFF) + 2] : 0;
}

char charAt(const char *text, int length, int index)
{
    return text != nullptr && index >= 0 && index < length ? text[index] : '\0';
}

void copyName(char (&out)[SCROLL_NAME_BYTES], const char *in)
{
    std::snprintf(out, sizeof out, "%s", in);
}

bool inEditMode()
{
    return currentLevel != nullptr && levelModeOf(currentLevel) == LEVEL_MODE_EDIT;
}

// "<folder><sub><name>" with its extension forced; false when it does not
// fit or the name, taken from data, has a ".." component (it may lie in a
// folder of the data folder's, never above it).
bool dataPath(char (&path)[KIND_PATH_BYTES], int folder, const char *sub, const char *name, const char *extension)
{
    const char *root = getDataFolder(folder, 1);
    char head[KIND_PATH_BYTES];
    int n = std::snprintf(head, sizeof head, "%s%s", root != nullptr ? root : "", sub);
    return n >= 0 && n < (int)sizeof head && joinNameUnder(path, sizeof path, head, name, extension);
}

// The loader's own step: the text named by the record, read into the
// entity scratch block. A named text that cannot be read refuses the file.
int loadScrollText(KindModule &, void *record)
{
    ScrollConfig *c = static_cast<ScrollConfig *>(record);
    c->nextLevel[SCROLL_NAME_BYTES - 1] = '\0';
    c->textName[SCROLL_NAME_BYTES - 1] = '\0';
    c->text = nullptr;
    c->textLength = 0;
    if (c->textName[0] == '\0')
        return 1;
    char path[KIND_PATH_BYTES];
    if (!dataPath(path, DATA_FOLDER_ENTITIES, "scroll/", c->textName, ".txt"))
        return 0;
    ZnFile *file = znFileOpen(path);
    if (file == nullptr)
        return 0;
    // The file's last byte (its newline or zero) is not part of the text;
    // a text keeps at most 65535 characters.
    int size = znFileSize(file);
    int ok = 1;
    if (size >= 2) {
        int length = size - 1 > 0xFFFF ? 0xFFFF : size - 1;
        char *text = static_cast<char *>(allocEntityScratch((uint32_t)length));
        if (text == nullptr || !readExact(file, text, length)) {
            ok = 0;
        } else {
            c->text = text;
            c->textLength = (uint16_t)length;
        }
    }
    znFileClose(file);
    return ok;
}

void *loadScrollConfigFile(const char *name)
{
    return loadKindConfigFile(scrollModule, name, loadScrollText);
}

// The screen overlay in the colour of four bytes.
void setOverlayBytes(const uint8_t colour[4])
{
    float c[4];
    for (int i = 0; i < 4; i++)
        c[i] = (float)colour[i] / 255.0f;
    setLevelFade(c);
}

// A copy of one object alone (its chained sub-objects left out) at the end
// of a scene's object list; -1 when it cannot be made.
int copySingleObject(int scene, int object)
{
    ZnObject *source = znGetObject(object);
    if (source == nullptr)
        return -1;
    uint16_t chain = source->chainCount;
    source->chainCount = 0;
    int copy = znAddObjectToScene(scene, object);
    source->chainCount = chain;
    return copy;
}

void setObjectHidden(int object, bool hidden)
{
    ZnObject *o = znGetObject(object);
    if (o == nullptr)
        return;
    if (hidden)
        o->stateFlags |= ZN_OBJECT_HIDDEN;
    else
        o->stateFlags &= (uint8_t)~ZN_OBJECT_HIDDEN;
}

// The holder that spawned a letter, nullptr for a holder.
ScrollEntity *holderOf(const Entity *entity)
{
    if (entity->entitySlot < 0 || entity->parent == nullptr || entity->parent->kind != KIND_SCROLL)
        return nullptr;
    return static_cast<ScrollEntity *>(entity->parent);
}

const char *(*serverTextSource)(int *length) = getOnlineScrollMessage;

// Streamed letters read the online table's message in place of their
// holder's text when the server sent one.
const char *serverText(int *length)
{
    int n = 0;
    const char *text = serverTextSource(&n);
    *length = n < 0 ? 0 : n;
    return text;
}

// The letter's nodes, one per object slot of its own configuration, each
// holding a copy of character c's object from the font scene of the
// holder's node of the same rank (or of its own object when the font has
// none: shown when showMissing is set); and its child slots.
void buildLetterNodes(ScrollEntity *letter, const ScrollEntity *holder, char c, bool showMissing)
{
    int chain = createNodeSlots(letter->objectCount, -1);
    letter->nodeChain = (int16_t)chain;
    if (chain >= 0)
        initNodeSlots(letter->objectChain, chain);
    letter->childChain = (int16_t)createChildSlots(letter->entityCount, -1);
    if (chain < 0)
        return;
    for (int i = 0; i < letter->objectCount; i++) {
        ObjectSlot *slot = getObjectSlot(letter->objectChain, i);
        NodeSlot *node = getNodeSlot(chain, i);
        if (slot == nullptr || node == nullptr)
            continue;
        NodeSlot *font = getNodeSlot(holder->nodeChain, i);
        int found = findFontLetter(font != nullptr ? font->scene : -1, c);
        if (found >= 0) {
            node->object = (int16_t)copySingleObject(node->scene, found);
            setObjectHidden(node->object, c == ' ');
        } else {
            node->object = (int16_t)znAddObjectToScene(node->scene, slot->object);
            if (showMissing)
                setObjectHidden(node->object, false);
        }
        node->auxObject = (int16_t)znAddObjectToScene(node->scene, slot->auxObject);
    }
}

void attachLetter(ScrollEntity *letter)
{
    attachNodeSlots(letter);
    attachToParentNode(letter);
}

void spawnStreamLetter(ScrollEntity *letter, ScrollEntity *holder)
{
    int serverLength = 0;
    const char *server = serverText(&serverLength);
    const char *text = server != nullptr ? server : holder->text;
    int length = server != nullptr ? serverLength : holder->textLength;
    char c = charAt(text, length, holder->textIndex);
    buildLetterNodes(letter, holder, c, false);
    // The engine reloads the record's countdown from this interval before
    // its next children: the gap the next letter leaves.
    EntitySlot *record = getEntitySlot(holder->entityChain, letter->entitySlot);
    if (record != nullptr)
        record->childValues[3] = (int16_t)streamLetterInterval(text, length, holder->textIndex);
    holder->lastLetter = letter;
    attachLetter(letter);
    if (server != nullptr)
        holder->textLength = (uint16_t)serverLength;
    holder->textIndex++;
    // The stream repeats the text; an empty text wraps at once.
    if (holder->textIndex >= holder->textLength) {
        holder->textIndex = 0;
        holder->lastLetter = nullptr;
    }
}

void spawnMetricsLetter(ScrollEntity *letter, ScrollEntity *holder)
{
    float k = 1.0f;
    Entity *player = currentLevel != nullptr ? getInstanceEntity(currentLevel->playerInstance[0]) : nullptr;
    if (player != nullptr && player->kind != KIND_CRAFT)
        k = 1.25f;
    if (holder->textIndex >= holder->textLength) {
        // Past the text: an empty letter.
        letter->nodeChain = -1;
        letter->childChain = -1;
        return;
    }
    char c = charAt(holder->text, holder->textLength, holder->textIndex);
    buildLetterNodes(letter, holder, c, true);
    if (holder->lastLetter != nullptr) {
        int previous = holder->previousChar;
        letter->position = holder->lastLetter->position;
        letter->position.x += 6.5f * k * (float)(letterWidth(holder, previous) + letterWidth(holder, c)) +
                              13.0f * k * (float)(letterOffset(holder, c) - letterOffset(holder, previous));
    }
    holder->previousChar = (int16_t)(uint8_t)c;
    holder->lastLetter = letter;
    attachLetter(letter);
    holder->textIndex++;
}

} // namespace

void registerScrollKind(void)
{
    setLevelScrollTextHook(setScrollEntityText);
    using Callbacks = KindCallbacks<scrollModule>;
    registerKindModule(scrollModule, Callbacks::getPool, Callbacks::getConfigArray, loadScrollConfigFile,
                              Callbacks::defaultConfig, Callbacks::deleteConfig);
}

void setScrollServerTextSource(const char *(*source)(int *length))
{
    serverTextSource = source != nullptr ? source : getOnlineScrollMessage;
}

ScrollEntity *asScroll(Entity *entity)
{
    return entity != nullptr && entity->kind == KIND_SCROLL ? static_cast<ScrollEntity *>(entity) : nullptr;
}

void setScrollEntityText(Entity *entity, const char *text)
{
    ScrollEntity *scroll = asScroll(entity);
    if (scroll == nullptr || text == nullptr)
        return;
    std::snprintf(scroll->ownText, sizeof scroll->ownText, "%s", text);
    scroll->text = scroll->ownText;
    scroll->textLength = (uint16_t)std::strlen(scroll->ownText);
    scroll->textIndex = 0;
    scroll->previousChar = 0;
    scroll->lastLetter = nullptr;
}

// A character's object name: its code in four upper-case hexadecimal
// digits, the byte taken as signed.
static void letterCode(char c, char code[8])
{
    std::snprintf(code, 8, "%04X", (unsigned)(uint16_t)(int16_t)(int8_t)c);
}

int findLetterObject(int scene, char c, int *position)
{
    if (position != nullptr)
        *position = 0;
    ZnScene *record = scene >= 0 ? znGetScene(scene) : nullptr;
    if (record == nullptr)
        return -1;
    char code[8];
    letterCode(c, code);
    int k = 0;
    for (ZnObjectNode *node = record->objects; node != nullptr; node = node->next, k++) {
        ZnObject *object = node->object;
        if (object == nullptr)
            continue;
        object->stateFlags |= ZN_OBJECT_HIDDEN;
        if (std::strcmp(object->name, code) == 0) {
            if (position != nullptr)
                *position = k;
            return object->index;
        }
    }
    return 0;
}

int findFontLetter(int scene, char c)
{
    int position = 0;
    int found = findLetterObject(scene, c, &position);
    if (found != 0 || position != 0)
        return found;
    // 0 is also a real object's index: the letter is object 0 only when it
    // stands first in the scene under the character's name.
    char code[8];
    letterCode(c, code);
    ZnScene *record = znGetScene(scene);
    const ZnObject *first = record != nullptr && record->objects != nullptr ? record->objects->object : nullptr;
    return first != nullptr && first->index == 0 && std::strcmp(first->name, code) == 0 ? 0 : -1;
}

int streamLetterInterval(const char *text, int length, int index)
{
    // Width factors 0.9, 0.8, 1.1, 1.3, 1.2, 1.0 of the letter the gap leads
    // to and -0.1 .. 0.4 of the one it leaves, times 18.1, rounded down.
    int a = 18;
    switch (charAt(text, length, index + 2)) {
    case 'A': a = 16; break;
    case 'I': a = 14; break;
    case 'M':
    case 'N': a = 19; break;
    case 'W': a = 23; break;
    case 'X': a = 21; break;
    default: break;
    }
    int b = 0;
    switch (charAt(text, length, index + 1)) {
    case '!':
    case '1':
    case 'I':
    case 'L': b = -2; break;
    case 'D':
    case 'R':
    case 'S':
    case 'Z': b = 1; break;
    case 'H':
    case 'N':
    case 'X': b = 3; break;
    case 'M':
    case 'O': b = 5; break;
    case 'W': b = 7; break;
    default: break;
    }
    return a + b;
}

void scrollFadeStep(ScrollEntity *e)
{
    switch (e->activationMode & 3) {
    case 0:
        return;
    case 2: {
        int step = e->fadeStep;
        int alpha = e->overlayColour[3];
        if (step >= 0 && alpha == 255) {
            clearLevelFade();
            e->scrollFlags &= (uint8_t)~SCROLL_FADING;
            return;
        }
        if (step < 0 && alpha == 0) {
            e->scrollFlags &= (uint8_t)~SCROLL_FADING;
            return;
        }
        alpha += step;
        e->overlayColour[3] = (uint8_t)(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha);
        break;
    }
    default:
        break;
    }
    setOverlayBytes(e->overlayColour);
}

int scrollMetricsSlotsUsed(void)
{
    int n = 0;
    for (const MetricsSlot &slot : metricsSlots)
        n += slot.owner != nullptr;
    return n;
}

// ---- The entity ----

void ScrollEntity::applyOwnConfig(const void *record)
{
    const ScrollConfig *c = static_cast<const ScrollConfig *>(record);
    copyFieldsToTarget(SCROLL_FORMAT, c, this);
    text = c->text;
    copyName(nextLevel, c->nextLevel);
    copyName(textName, c->textName);
    uint32_t kindFlags = c->common.tail.kindFlags;
    scrollFlags = (uint8_t)((scrollFlags & ~(SCROLL_DISPLAY | SCROLL_STREAM)) |
                            ((kindFlags & KIND_BIT_DISPLAY) ? SCROLL_DISPLAY : 0) |
                            ((kindFlags & KIND_BIT_STREAM) ? SCROLL_STREAM : 0));

    // The font metrics of a placed holder, from "<font scene>.fnt".
    ObjectSlot *slot = getObjectSlot(objectChain, 0);
    if (slot == nullptr || instance < 0 || slot->sceneName[0] == '\0')
        return;
    releaseMetricsSlot(this);
    char path[KIND_PATH_BYTES];
    if (!dataPath(path, SCENE_FOLDER, "", slot->sceneName, ".fnt"))
        return;
    ZnFile *file = znFileOpen(path);
    if (file == nullptr)
        return;
    MetricsSlot *metrics = freeMetricsSlot();
    uint8_t header[SCROLL_HEADER_BYTES];
    if (metrics != nullptr && readExact(file, header, sizeof header) &&
        readExact(file, metrics->entries, sizeof metrics->entries)) {
        fontHeaderWord = leU16(header, 4);
        metrics->owner = this;
        fontMetrics = metrics->entries;
    }
    znFileClose(file);
}

void ScrollEntity::storeOwnConfig(void *record) const
{
    // The text and its length stay the configuration's own: a holder may
    // read the level's text or the server's, which the next holder of the
    // configuration must not inherit.
    ScrollConfig *c = static_cast<ScrollConfig *>(record);
    copyFieldsToRecord(SCROLL_FORMAT, this, c);
    copyName(c->nextLevel, nextLevel);
    copyName(c->textName, textName);
    uint32_t &kindFlags = c->common.tail.kindFlags;
    kindFlags = (kindFlags & ~(KIND_BIT_DISPLAY | KIND_BIT_STREAM)) |
                ((scrollFlags & SCROLL_DISPLAY) ? KIND_BIT_DISPLAY : 0) |
                ((scrollFlags & SCROLL_STREAM) ? KIND_BIT_STREAM : 0);
}

void ScrollEntity::displayOptions(int options[10]) const
{
    const int scroll[10] = {1, -1, 1, scrollFlags & SCROLL_DISPLAY, 0, 0, 0, effectDrawOption(this), 0, 1};
    std::memcpy(options, scroll, sizeof scroll);
}

int ScrollEntity::spawn()
{
    setKindCollisionRow(KIND_SCROLL, SCROLL_FORMAT.rowTest);
    resetEntityPadState(this);
    getConfig();
    prevPosition = position;
    animOrientation = PACKED_IDENTITY;
    stateBits = 0;
    ScrollEntity *holder = holderOf(this);
    if (holder == nullptr) {
        textIndex = 0;
        previousChar = 0;
        lastLetter = nullptr;
        createEntityInstance(this);
    } else if ((holder->scrollFlags & SCROLL_STREAM) != 0 && holder->text != nullptr) {
        spawnStreamLetter(this, holder);
    } else {
        spawnMetricsLetter(this, holder);
    }
    if ((effectModes & 0xC) != 0)
        std::memcpy(scale, scaleFrom, sizeof scale);
    if ((effectModes & 0x3) != 0)
        std::memcpy(colour, colourFrom, sizeof colour);
    resetEntityTracks(this);
    stateBits = (flags & ENTITY_FLAG_PLAYER) != 0 ? STATE_MENU_CHOICE : 0;
    behaviour |= BEHAVIOUR_ANIMATION_LOCK;
    scrollFlags &= (uint8_t)~(SCROLL_FADING | SCROLL_ACTIVATED);
    return 0;
}

int ScrollEntity::think()
{
    standardThink(this);
    if ((scrollFlags & SCROLL_FADING) != 0 && !inEditMode())
        scrollFadeStep(this);
    return 0;
}

int ScrollEntity::postThink()
{
    stepEntityControllers(this);
    if ((flags & ENTITY_FLAG_PLAYER) == 0 || (behaviour & BEHAVIOUR_ANIMATION_LOCK) != 0)
        return 0;
    LevelManager *level = currentLevel;
    if ((stateBits & STATE_THROW) != 0) {
        stateBits = (stateBits | STATE_HIT) & ~STATE_THROW;
        scrollFlags |= SCROLL_ACTIVATED;
        switch (activationMode & 3) {
        case 0:
            clearLevelFade();
            scrollFlags &= (uint8_t)~SCROLL_FADING;
            break;
        case 1:
            std::memcpy(overlayColour, activationColour, sizeof overlayColour);
            setOverlayBytes(overlayColour);
            scrollFlags &= (uint8_t)~SCROLL_FADING;
            break;
        default:
            std::memcpy(overlayColour, activationColour, sizeof overlayColour);
            scrollFlags |= SCROLL_FADING;
            break;
        }
        if ((activationMode & 0x8) != 0 && focusInstance > 0 && level != nullptr &&
            (level->focusEntity == nullptr || level->focusEntity->instance != focusInstance)) {
            Entity *camera = getInstanceEntity(focusInstance);
            if (camera == nullptr)
                camera = spawnInstance(focusInstance, nullptr);
            if (camera != nullptr)
                setFocusEntity(camera);
        }
    }
    // The switch starts once: while the level's exit runs, the entry waits.
    if ((scrollFlags & (SCROLL_ACTIVATED | SCROLL_FADING)) != SCROLL_ACTIVATED || inEditMode() ||
        nextLevel[0] == '\0' || level == nullptr || (level->levelFlags & LEVEL_FLAG_EXIT) != 0)
        return 0;
    size_t length = std::strlen(nextLevel);
    if (hasParentComponent(nextLevel) || length >= sizeof level->nextLevelName)
        return 0;
    std::memcpy(level->nextLevelName, nextLevel, length + 1);
    startLevelSwitch(LEVEL_SWITCH_MENU);
    return 0;
}

int ScrollEntity::display()
{
    // Holders are never drawn, nor scrolls that no scroll spawned.
    if (holderOf(this) == nullptr)
        return 0;
    return KindEntity::display();
}

int ScrollEntity::remove()
{
    if (fontMetrics != nullptr)
        releaseMetricsSlot(this);
    standardRemove(this);
    return 0;
}
