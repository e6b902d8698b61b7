// The collision step: who meets whom, and in which order. Whether two
// entities touch and what follows is up to their kinds' operations.
#include "entity/collision_step.h"

#include "entity/entity.h"
#include "entity/entity_lib.h"
#include "entity/entity_local.h"
#include "entity/entity_seams.h"

namespace {

// Both pass fields are five bits wide.
constexpr uint32_t PASS_FIELD = 31;
// Kinds of the pairing rules.
constexpr uint32_t LAST_ROW_KIND = KIND_CRAFT;

// Only these four kinds drop out of collisions when out of view.
bool culledWhenOutOfView(const Entity *e)
{
    if (!(e->flags & ENTITY_FLAG_OUT_OF_VIEW))
        return false;
    return e->kind == KIND_SETTING || e->kind == KIND_LIGHT || e->kind == KIND_SMOKE || e->kind == KIND_HIT;
}

uint32_t extraPasses(const Entity *e)
{
    uint32_t n = (e->status >> ENTITY_EXTRA_PASSES_SHIFT) & PASS_FIELD;
    // Clamped so a large stored value cannot add more than MAX_EXTRA_PASSES passes.
    return n > MAX_EXTRA_PASSES ? MAX_EXTRA_PASSES : n;
}

uint32_t passCounter(const Entity *e) { return (e->status >> ENTITY_PASS_COUNTER_SHIFT) & PASS_FIELD; }

void setPassCounter(Entity *e, uint32_t value)
{
    // Only the low five bits of value are kept.
    e->status = (e->status & ~(PASS_FIELD << ENTITY_PASS_COUNTER_SHIFT)) |
                ((value & PASS_FIELD) << ENTITY_PASS_COUNTER_SHIFT);
}

// Runs pass(e) once for every pass the entity makes in this step, with its
// pass counter cleared first and advanced after each.
template <typename Fn>
void repeatedPasses(Entity *e, Fn pass)
{
    // With extraPasses 2, pass runs with the counter at 0, 1 and 2, that is three times.
    setPassCounter(e, 0);
    while (passCounter(e) <= extraPasses(e)) {
        pass();
        setPassCounter(e, passCounter(e) + 1);
    }
}

// Calls fn(o) for each active entity of a kind, re-reading the kind's array
// and count at every step since reactions may kill or spawn.
template <typename Fn>
void forEachActiveOfKind(uint32_t kind, Fn fn)
{
    EntityKindDesc *desc = findKind(kind);
    // An unknown kind does nothing.
    if (!desc)
        return;
    for (uint32_t k = 0; k < desc->activeCount; ++k) {
        Entity *o = desc->active ? desc->active[k] : nullptr;
        if (isEntityActive(o))
            fn(o);
    }
}

void attacks(Entity *e, Entity *o)
{
    // The kind's test decides the hit, and only a hit runs the reaction.
    if (e->testAttack(o))
        e->onAttack(o);
}

void touches(Entity *e, Entity *o)
{
    if (e->testBody(o))
        e->onBody(o);
}

bool hasBody(const Entity *e) { return (e->status & ENTITY_STATUS_BODY) != 0; }

// An attack never reaches the attacker's parent, its sector, or its
// sector's other members.
bool mayAttack(const Entity *e, const Entity *o)
{
    return hasBody(o) && o != e && o != e->parent && o != e->sector && (!e->sector || o->sector != e->sector);
}

// Largest kind id a collision row holds.
uint32_t rowLimit()
{
    // Row indices run up to this value inclusive.
    uint32_t maxKinds = entityLib.config.maxKinds;
    return maxKinds < LAST_ROW_KIND ? maxKinds : LAST_ROW_KIND;
}

// The player attacks crafts within 50 units of its height once. It attacks projectiles on every
// pass, in a band from 25 s below to 100 s above; for example, s = 2 gives y - 50 to y + 200.
void playerAttacks(Entity *e)
{
    const float y = e->position.y;
    forEachActiveOfKind(KIND_CRAFT, [&](Entity *c) {
        if (c != e && c->position.y > y - 50.0f && c->position.y < y + 50.0f)
            attacks(e, c);
    });
    repeatedPasses(e, [&] {
        forEachActiveOfKind(KIND_PROJECTILE, [&](Entity *p) {
            // The raw first scale word, not decoded.
            const float s = static_cast<float>(static_cast<int16_t>(p->scale[0]));
            if (p->position.y > y - 25.0f * s && p->position.y < y + 100.0f * s)
                attacks(e, p);
        });
    });
}

// Falls back to entity 0 when the entity has no level root. Returns null without both seams.
Entity *playerOneEntity(Entity *e)
{
    const EntityLevelSeams &level = levelSeams();
    if (!level.playerInstance || !level.getInstanceEntity)
        return nullptr;
    Entity *root = e->level;
    if (!root && getEntityCount() > 0)
        root = getEntityList()[0];
    if (!root)
        return nullptr;
    return level.getInstanceEntity(level.playerInstance(root, 0));
}

// Non-player crafts are attacked once. Player one is touched, and settings within 100 units of
// height are attacked, on every pass.
void projectileMeets(Entity *e)
{
    forEachActiveOfKind(KIND_CRAFT, [&](Entity *c) {
        if (!(c->flags & ENTITY_FLAG_PLAYER))
            attacks(e, c);
    });
    repeatedPasses(e, [&] {
        if (Entity *player = playerOneEntity(e))
            touches(e, player);
    });
    const float low = e->position.y - 100.0f;
    const float high = e->position.y + 100.0f;
    repeatedPasses(e, [&] {
        forEachActiveOfKind(KIND_SETTING, [&](Entity *s) {
            if (s->position.y > low && s->position.y < high)
                attacks(e, s);
        });
    });
}

void kindRowMeets(Entity *e)
{
    // An entity with only an attack volume attacks each allowed bodied partner and never touches.
    // One with a body skips itself, also attacks when it has an attack volume, and always touches.
    const uint32_t volumes = e->status & (ENTITY_STATUS_BODY | ENTITY_STATUS_ATTACK);
    repeatedPasses(e, [&] {
        EntityKindDesc *own = findKind(e->kind);
        const uint8_t *row = own ? own->collisionRow : nullptr;
        if (!row)
            return;
        const uint32_t limit = rowLimit();
        for (uint32_t j = 0; j <= limit; ++j) {
            if (!row[j])
                continue;
            const bool ownKind = j == e->kind;
            forEachActiveOfKind(j, [&](Entity *o) {
                // Partners culled when out of view, or without a body, are skipped in every case.
                if (culledWhenOutOfView(o) || !hasBody(o))
                    return;
                if (volumes == ENTITY_STATUS_ATTACK) {
                    if (mayAttack(e, o))
                        attacks(e, o);
                    return;
                }
                if (ownKind && o == e)
                    return;
                if (volumes & ENTITY_STATUS_ATTACK) {
                    if (mayAttack(e, o))
                        attacks(e, o);
                }
                touches(e, o);
            });
        }
    });
}

} // namespace

void collideAttackBody()
{
    // Index 0 never starts a meeting here.
    for (int i = 1; i < getEntityCount(); ++i) {
        Entity *e = getEntityList()[i];
        if (!isEntityActive(e) || !(e->status & (ENTITY_STATUS_BODY | ENTITY_STATUS_ATTACK)))
            continue;
        if (culledWhenOutOfView(e))
            continue;
        // Players follow their own rules and never use the collision row.
        if (e->flags & ENTITY_FLAG_PLAYER) {
            playerAttacks(e);
            continue;
        }
        setPassCounter(e, 0);
        if (e->kind == KIND_PROJECTILE)
            projectileMeets(e);
        else
            kindRowMeets(e);
    }
}

void collideEntityPairs()
{
    // Every ordered pair is tried in both directions. NO_COLLIDE stops an entity from starting a
    // pair, and NO_PARTNER stops it from being a partner.
    for (int i = 0; i < getEntityCount(); ++i) {
        Entity *e = getEntityList()[i];
        if (!e || (e->status & ENTITY_STATUS_NO_COLLIDE))
            continue;
        // An out-of-view entity holding still while neither low bit of pad1.current is set returns
        // to its previous position and collides with nothing.
        if ((e->flags & ENTITY_FLAG_OUT_OF_VIEW) && (e->stateBits & ENTITY_STATE_HOLD_OUT_OF_VIEW) &&
            !(e->pad1.current & 0x3)) {
            e->position = e->prevPosition;
            continue;
        }
        EntityKindDesc *own = findKind(e->kind);
        const uint8_t *row = own ? own->collisionRow : nullptr;
        if (!row)
            continue;
        const uint32_t maxKinds = entityLib.config.maxKinds;
        for (int j = 0; j < getEntityCount(); ++j) {
            if (j == i)
                continue;
            Entity *o = getEntityList()[j];
            // Kinds up to maxKinds inclusive index the row.
            if (!o || (o->status & ENTITY_STATUS_NO_PARTNER) || o->kind > maxKinds || !row[o->kind])
                continue;
            e->collideEntity(o);
        }
    }
}

void collisionStep()
{
    // The attack and body step runs first, so its reactions have happened before any collideEntity
    // call.
    collideAttackBody();
    collideEntityPairs();
}
