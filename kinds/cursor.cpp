// The level editor's cursor: configuration, spawn in the middle of the
// grid, the pad reading of the edit mode with its repeat period, the move
// from cell to cell and the seams through which the level sets its cell
// and placement mode.
#include "kinds/cursor.h"

#include <cstdio>
#include <cstring>

#include "console/console_screen.h"
#include "engine/object.h"
#include "entity/entity_step.h"
#include "entity/node_instances.h"
#include "entity/slot_pool.h"
#include "level/instances.h"
#include "level/level.h"
#include "level/level_grid.h"

namespace {

// The entity flag bits 5-9 that mirror cursorWord bits 8-12 in both directions: a word of 0x0305
// gives (0x0305 >> 8) << 5 = 0x60, which is flag bits 5 and 6, and leaves a repeat period of 5.
constexpr uint32_t CURSOR_ENTITY_BITS = 0x1Fu << 5; // entity flag bits 5-9
constexpr int CURSOR_WORD_FLAG_SHIFT = 8;            // cursorWord bits 8-12

// Three fields at record offsets 0, 2 and 4: the common object-slot count and chain, then the
// cursor's word.
const KindField CURSOR_FIELDS[] = {
    KIND_FIELD(CursorConfig, "objectSlotCount", 0, U16, 1, common.tail.objectSlotCount, STD_OBJECT_SLOT_COUNT),
    KIND_FIELD(CursorConfig, "objectSlots", 2, S16, 1, common.tail.objectSlots, STD_OBJECT_SLOTS),
    KIND_FIELD(CursorConfig, "cursorWord", 4, U16, 1, cursorWord, STD_NONE),
};

} // namespace

// One cursor and one configuration; seven object slots are created, slot 0 for the default scene
// and slots 1-6 for the names nameCursorScenes writes.
const KindFormat CURSOR_FORMAT = {
    .id = KIND_CURSOR,
    .name = "cursor",
    .extension = ".cursor",
    .tag = 0x43555253,
    .version = 257,
    .recordBytes = 16,
    .poolSize = 1,
    .configCount = 1,
    .fields = CURSOR_FIELDS,
    .fieldCount = std::size(CURSOR_FIELDS),
    .createSlots = 7,
    .hasEntitySlots = false,
    .defaultScene = "cursor_new.znscene",
    .rowTest = nullptr,
};

namespace {

struct CursorStorage {
    CursorEntity pool[1];
    CursorConfig configs[1];
    CursorConfig staging;
};
CursorStorage cursorStore;

// Slots 1 to 6 of the built-in default: the other cursor shapes.
void nameCursorScenes(void *record)
{
    static const char *const scenes[6] = {"cursor.znscene",  "cursor_select.znscene", "cursor_light.znscene",
                                          "hcursor.znscene", "pixeloff.znscene",      "pixelon.znscene"};
    // A slot the chain does not have is skipped, and snprintf cuts a name to fit the slot's field.
    int chain = static_cast<CursorConfig *>(record)->common.tail.objectSlots;
    for (int i = 0; i < 6; i++)
        if (ObjectSlot *slot = getObjectSlot(chain, 1 + i))
            std::snprintf(slot->sceneName, sizeof slot->sceneName, "%s", scenes[i]);
}

KindModule cursorModule = {&CURSOR_FORMAT,      sizeof(CursorConfig), sizeof(CursorEntity), cursorStore.pool,
                           cursorStore.configs, &cursorStore.staging, nullptr,               nameCursorScenes};

// Places the cursor on its cell (cell x cell size + 200 on each axis).
void placeOnCell(CursorEntity *c)
{
    cellToWorld(&c->position.x, (int)c->cursorCell[0], (int)c->cursorCell[1], (int)c->cursorCell[2]);
}

// One cell along the pad's directions: RIGHT and LEFT along x, UP and DOWN
// along y, EDITOR UP and EDITOR DOWN along z; the grid bounds the move.
void moveCell(CursorEntity *c, uint16_t pad)
{
    LevelManager *level = currentLevel;
    if (level == nullptr)
        return;
    static const struct {
        int action, axis, step;
    } moves[6] = {{ACTION_RIGHT, 0, 1},    {ACTION_LEFT, 0, -1},        {ACTION_UP, 1, 1},
                  {ACTION_DOWN, 1, -1},    {ACTION_EDITOR_UP, 2, 1},    {ACTION_EDITOR_DOWN, 2, -1}};
    // The previous cell is saved before any move, so after a call that moved nothing it equals the
    // current cell.
    std::memcpy(c->previousCursorCell, c->cursorCell, sizeof c->cursorCell);
    for (const auto &m : moves) {
        // The pad is a bit mask indexed by action, and every held direction is applied in table
        // order, so RIGHT and LEFT held together cancel when neither is at an edge.
        if ((pad & (1u << m.action)) == 0)
            continue;
        float cell = c->cursorCell[m.axis] + (float)m.step;
        // A step that would leave the grid is dropped: with a grid 10 wide, cell 9 plus RIGHT
        // gives 10, which is not below 10, so x stays 9; cell 0 plus LEFT gives -1 and stays 0.
        if (cell >= 0.0f && cell < (float)level->gridSize[m.axis])
            c->cursorCell[m.axis] = cell;
    }
}

// ---- Seams ----

void seamSetCursorCell(Entity *cursor, const int32_t cell[4])
{
    if (CursorEntity *c = asCursor(cursor))
        for (int i = 0; i < 4; i++)
            c->cursorCell[i] = (float)cell[i];
}

void seamSetCursorPlacement(Entity *cursor, uint32_t mode)
{
    if (CursorEntity *c = asCursor(cursor))
        c->placementMode = (int32_t)mode;
}

} // namespace

// Each seam table is read whole, changed only in its cursor entries and written back, so entries
// that other kinds set are kept.
void registerCursorKind(void)
{
    KindCallbacks<cursorModule>::registerKind();
    EntityStepSeams step = stepSeams();
    step.cursorPointerMode = cursorPlacementMode;
    setEntityStepSeams(&step);
    GridEntitySeams grid = gridEntitySeams();
    grid.setCursorCell = seamSetCursorCell;
    grid.setCursorPlacement = seamSetCursorPlacement;
    setGridEntitySeams(&grid);
}

CursorEntity *asCursor(Entity *entity)
{
    return entity != nullptr && entity->kind == KIND_CURSOR ? static_cast<CursorEntity *>(entity) : nullptr;
}

int cursorPlacementMode(Entity *cursor)
{
    CursorEntity *c = asCursor(cursor);
    return c != nullptr ? c->placementMode : 0;
}

void CursorEntity::applyOwnConfig(const void *record)
{
    const CursorConfig *c = static_cast<const CursorConfig *>(record);
    cursorWord = c->cursorWord;
    // The word's bits 8-12 replace flag bits 5-9 and no other flag bit changes; status bits 2 and
    // 3 are set on every apply.
    flags = (flags & ~CURSOR_ENTITY_BITS) | (((uint32_t)cursorWord >> CURSOR_WORD_FLAG_SHIFT << 5) & CURSOR_ENTITY_BITS);
    status |= 0x4 | 0x8;
}

void CursorEntity::storeOwnConfig(void *record) const
{
    CursorConfig *c = static_cast<CursorConfig *>(record);
    // The inverse of applyOwnConfig: flag bits 5-9 go back to word bits 8-12, while bits 0-7 and
    // 13-15 come from the entity's own word, so the repeat period stored is the entity's.
    uint16_t fromFlags = (uint16_t)(((flags & CURSOR_ENTITY_BITS) >> 5) << CURSOR_WORD_FLAG_SHIFT);
    c->cursorWord = (uint16_t)((cursorWord & ~(0x1Fu << CURSOR_WORD_FLAG_SHIFT)) | fromFlags);
}

int CursorEntity::spawn()
{
    resetEntityPadState(this);
    // The instance's configuration, else the default: a cursor is never a
    // child record's.
    InstanceRecord *record = getInstanceRecord(instance);
    int handle = record != nullptr ? record->configHandle : 0;
    // configCount is 1, so every handle other than 0, negative ones included, falls back to
    // configuration 0.
    config = kindConfigRecord(module(), handle >= 0 && handle < (int)CURSOR_FORMAT.configCount ? handle : 0);
    applyConfig(config);
    prevPosition.x = prevPosition.y = prevPosition.z = 0.0f;
    scale[0] = scale[1] = scale[2] = PACKED_ONE;
    LevelManager *level = currentLevel;
    for (int i = 0; i < 3; i++)
        cursorCell[i] = level != nullptr ? (float)(level->gridSize[i] / 2) : 0.0f;
    cursorCell[3] = 0.0f;
    placeOnCell(this);
    std::memcpy(previousCursorCell, cursorCell, sizeof cursorCell);
    orientation = localOrientation = animOrientation = PACKED_IDENTITY;
    std::memset(cursorVectors, 0, sizeof cursorVectors);
    cursorWord &= (uint16_t)~0x0300u;
    stateBits = 0;
    // Flag bits 5-9 are left holding only bit 7, whatever applyConfig copied from the word;
    // storeOwnConfig later writes that bit back as word bit 10.
    flags = (flags & ~CURSOR_ENTITY_BITS) | (1u << 7);
    repeatCounter = 0;
    nodeChain = (int16_t)createNodeSlots(objectCount, -1);
    if (nodeChain >= 0)
        initNodeSlots(objectChain, nodeChain);
    resetEntityTracks(this);
    updateEntityNodeTransforms(this);
    return 0;
}

// This callback and the six below do nothing and return 0; the cursor acts only in postThink.
int CursorEntity::think()
{
    return 0;
}

int CursorEntity::testAttack(Entity *)
{
    return 0;
}

int CursorEntity::testBody(Entity *)
{
    return 0;
}

int CursorEntity::onAttack(Entity *)
{
    return 0;
}

int CursorEntity::onBody(Entity *)
{
    return 0;
}

int CursorEntity::collideEntity(Entity *)
{
    return 0;
}

int CursorEntity::display()
{
    return 0;
}

int CursorEntity::postThink()
{
    prevPosition = position;
    // Without an input the cursor does not count, read or return to its cell.
    if (input1 == nullptr)
        return 0;
    LevelManager *level = currentLevel;
    // Pads are read only while the console is neither shown nor paging and the level's flags hold
    // ENTITY_FLAG_PARENT_MODE; the counter runs either way.
    bool reading = consoleIsShown() == 0 && consoleIsPaging() == 0 && level != nullptr &&
                   (level->flags & ENTITY_FLAG_PARENT_MODE) != 0;
    if (reading)
        readEntityPads(this);
    repeatCounter++;
    // With a period of 8 the counter climbs to 9 and fires. Pad 1 held resets it to 0, so the next
    // move comes nine steps later; pad 2 held sets it to 4, so five steps later, and pad 2 wins
    // when both are held. With no pad held it rests at 8, so a first press moves at once.
    if (repeatCounter > repeatPeriod()) {
        repeatCounter = (uint16_t)repeatPeriod();
        // A held pad restarts the period; the second pad's repeats twice
        // as fast.
        if (pad1.current != 0)
            repeatCounter = 0;
        if (pad2.current != 0)
            repeatCounter = (uint16_t)(repeatPeriod() / 2);
        if (reading && (pad1.current | pad2.current) != 0)
            moveCell(this, (uint16_t)(pad1.current | pad2.current));
    } else if (NodeSlot *node = nodeChain >= 0 ? getNodeSlot(nodeChain, 0) : nullptr) {
        const float p[3] = {position.x, position.y, position.z};
        if (node->object >= 0)
            znSetObjectPosition(node->object, p);
    }
    // In layer mode the position stays where it is instead of snapping back to the cell.
    if (placementMode != CURSOR_PLACE_LAYER)
        placeOnCell(this);
    return 0;
}

int CursorEntity::remove()
{
    // The instance and then the configuration are stored before the node slots are deleted;
    // setting nodeChain to -1 makes a second remove delete nothing.
    storeEntityInInstance(this);
    storeConfig(config);
    if (nodeChain >= 0)
        deleteNodeSlots(nodeChain, 0, 1);
    nodeChain = -1;
    return 0;
}
