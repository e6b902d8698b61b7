// The collision step: which entities meet in which order, the pass
// counter, the windows of the player and projectile rules and the entity
// phase's ordered pairs.
#include "entity_fixture.h"

#include <string>
#include <vector>

#include "entity/collision_step.h"

namespace entitytest {
namespace {

// Shared log of every reaction, in call order, as "what:self>other". SetUp, step and firstPhase
// clear it, so each check sees only one run.
std::vector<std::string> meetings;

// An entity that answers every test with a touch and logs each reaction.
struct Meeter : Entity {
    // The letter that names this entity in the log. It stays '?' until add sets it.
    char tag = '?';
    // While nonzero, both tests report a touch for any non-null partner, so only the collision
    // step's own rules decide who meets.
    int answer = 1;
    int testAttack(Entity *other) override { return answer && other != nullptr; }
    int testBody(Entity *other) override { return answer && other != nullptr; }
    int onAttack(Entity *other) override { return log("atk", other); }
    int onBody(Entity *other) override { return log("body", other); }
    int collideEntity(Entity *other) override { return log("ent", other); }
    int log(const char *what, Entity *other)
    {
        // Builds entries such as "body:a>b" and returns 0. The cast assumes the partner is a
        // Meeter, which holds for entities made through add, including the root.
        meetings.push_back(std::string(what) + ":" + tag + ">" + static_cast<Meeter *>(other)->tag);
        return 0;
    }
};

constexpr int MEETER_POOL = 8;
// One static array per kind id, so every kind has its own slots. Being an inline static, each
// array has a single definition.
template <int Id>
struct MeeterPool {
    static inline Meeter pool[MEETER_POOL];
    static void *get() { return pool; }
};

template <int... Ids>
void *meeterPool(uint32_t id)
{
    void *p = nullptr;
    ((id == (uint32_t)Ids ? (p = MeeterPool<Ids>::get(), 0) : 0), ...);
    return p;
}

template <int... Ids>
struct MeeterPools {
    // Folds resetPool over every listed pool.
    static void reset() { ((resetPool(MeeterPool<Ids>::pool)), ...); }
    static void resetPool(Meeter (&pool)[MEETER_POOL])
    {
        // Gives each slot a fresh Meeter so tags and status bits never carry over from an earlier
        // test.
        for (Meeter &m : pool)
            m = Meeter{};
    }
    template <int Id>
    static void *getter()
    {
        return MeeterPool<Id>::get();
    }
    // Fold expression: returns the get of the pool whose id matches, or null for an id not in the
    // list. SetUp passes only listed ids, so it never gets null there.
    static auto getterFor(uint32_t id)
    {
        void *(*fn)() = nullptr;
        ((id == (uint32_t)Ids ? (fn = &MeeterPool<Ids>::get, 0) : 0), ...);
        return fn;
    }
};
using Pools = MeeterPools<0, 4, 6, 7, 16, 17>;

// The level handed to the playerInstance seam, so a test can check which level was asked.
Entity *levelForSeam;
// What the getInstanceEntity seam returns. It is null unless a test sets it, so by default there
// is no player entity.
Entity *playerForSeam;
// Stays -99 while the getInstanceEntity seam has not been called, and otherwise holds the instance
// it was asked for.
int instanceAsked = -99;

class CollisionStep : public EntityLibTest {
protected:
    void SetUp() override
    {
        EntityLibTest::SetUp();
        meetings.clear();
        Pools::reset();
        // The same ids as Pools, so getterFor finds a pool for each kind.
        for (uint32_t id : {0u, 4u, 6u, 7u, 16u, 17u}) {
            EntityKindDesc d = AllKinds::make(id);
            d.id = id;
            std::snprintf(d.name, sizeof d.name, "kind%u", id);
            d.poolSize = MEETER_POOL;
            d.entitySize = sizeof(Meeter);
            d.getPool = Pools::getterFor(id);
            d.configCount = TEST_CONFIGS;
            d.configSize = sizeof(TestConfig);
            ASSERT_GE(registerEntityKind(&d), 0);
        }
        // Runs once every kind is registered and before any entity is created.
        runStage2();
        // Root is still null here, so add passes the null parent through. Root then serves as its
        // own level.
        root = add(KIND_LEVEL, 'L', nullptr);
        root->level = root;
        playerForSeam = nullptr;
        instanceAsked = -99;
        // Player 0 maps to instance 5 and any other player to -1.
        // ProjectileMeetsCraftsPlayerAndNearbySettings checks that 5 and the root reach the seams.
        EntityLevelSeams seams{};
        seams.playerInstance = [](Entity *level, int player) {
            levelForSeam = level;
            return player == 0 ? 5 : -1;
        };
        seams.getInstanceEntity = [](int instance) {
            instanceAsked = instance;
            return playerForSeam;
        };
        setEntityLevelSeams(&seams);
    }

    // Entities with a null parent go under root once it exists. Status bits are ORed onto what
    // createEntity set. Clearing the view-culling flag leaves visibility to
    // ENTITY_FLAG_OUT_OF_VIEW alone.
    Meeter *add(uint32_t kind, char tag, Entity *parent, uint32_t status = 0, float y = 0.0f)
    {
        Meeter *m = static_cast<Meeter *>(createEntity(kind, parent == nullptr && root ? root : parent, 0));
        EXPECT_NE(m, nullptr);
        m->tag = tag;
        m->status |= status;
        m->position.y = y;
        m->flags &= ~ENTITY_FLAG_VIEW_CULLING;
        return m;
    }

    // Sets one direction only. allow(0, 6) offers a>b but not b>a, as
    // EntityPhaseOrderedPairsAndStatusBits shows.
    void allow(uint32_t kind, uint32_t other) { findKind(kind)->collisionRow[other] = 1; }

    void step()
    {
        // Compacts first so entities added since the last step are in the lists the step walks.
        compactEntityLists();
        meetings.clear();
        collisionStep();
    }

    // The attack and body phase alone.
    void firstPhase()
    {
        compactEntityLists();
        meetings.clear();
        collideAttackBody();
    }

    // ORs the count in, so call it once per entity. A second call would merge its bits with the
    // first.
    static void setExtraPasses(Entity *e, uint32_t n) { e->status |= n << ENTITY_EXTRA_PASSES_SHIFT; }

    Meeter *root = nullptr;
};

using Log = std::vector<std::string>;

// a has a body and b has a body, but only row 0 allows kind 6, so only a>b is logged. With 2 extra
// passes, a meets b 3 times.
TEST_F(CollisionStep, KindRowBodyOnlyRepeatsPasses)
{
    Meeter *a = add(0, 'a', nullptr, ENTITY_STATUS_BODY);
    add(6, 'b', nullptr, ENTITY_STATUS_BODY);
    add(6, 'n', nullptr); // no body volume: never a partner
    allow(0, 6);
    firstPhase();
    EXPECT_EQ(meetings, (Log{"body:a>b"}));

    setExtraPasses(a, 2);
    firstPhase();
    EXPECT_EQ(meetings, (Log{"body:a>b", "body:a>b", "body:a>b"}));
    // The counter ends one past the extra-pass count.
    EXPECT_EQ((a->status >> ENTITY_PASS_COUNTER_SHIFT) & 31, 3u);
}

// shot's parent is boss, so its sector is boss. The attack test spares boss and its sibling f and
// meets only the stranger o.
TEST_F(CollisionStep, AttackSparesParentSectorAndFamily)
{
    allow(0, 0);
    Meeter *boss = add(0, 'p', nullptr, ENTITY_STATUS_BODY);
    Meeter *shot = add(0, 's', boss, ENTITY_STATUS_ATTACK);  // sector = boss
    add(0, 'f', boss, ENTITY_STATUS_BODY);                   // same sector
    add(0, 'o', nullptr, ENTITY_STATUS_BODY);                // a stranger
    ASSERT_EQ(shot->sector, boss);
    firstPhase();
    Log fromShot;
    for (const std::string &m : meetings)
        if (m.find(":s>") != std::string::npos)
            fromShot.push_back(m);
    EXPECT_EQ(fromShot, (Log{"atk:s>o"}));

    // With a body as well it still meets them through the body test, after
    // the attack test for each partner.
    shot->status |= ENTITY_STATUS_BODY;
    firstPhase();
    fromShot.clear();
    for (const std::string &m : meetings)
        if (m.find(":s>") != std::string::npos)
            fromShot.push_back(m);
    EXPECT_EQ(fromShot, (Log{"body:s>p", "body:s>f", "atk:s>o", "body:s>o"}));
}

// Crafts (kind 16) meet the player only when strictly within 50 in y: 150 and 50 are out, 149.9 is
// in. Projectiles (kind 7) meet it when inside their scale window: 180 is in (75, 200) and 60 is
// not. With one extra pass the projectile is met twice and the craft once.
TEST_F(CollisionStep, PlayerMeetsCraftsWithinFiftyAndProjectilesByScale)
{
    Meeter *player = add(0, 'P', nullptr, ENTITY_STATUS_BODY, 100.0f);
    player->flags |= ENTITY_FLAG_PLAYER;
    add(16, 'x', nullptr, ENTITY_STATUS_BODY, 150.0f);  // exactly 50 above
    add(16, 'y', nullptr, ENTITY_STATUS_BODY, 50.0f);   // exactly 50 below
    add(16, 'c', nullptr, ENTITY_STATUS_BODY, 149.9f);
    Meeter *flat = add(7, '0', nullptr, ENTITY_STATUS_BODY, 100.0f);
    flat->scale[0] = 0;                                 // empty window
    Meeter *near = add(7, '1', nullptr, ENTITY_STATUS_BODY, 180.0f);
    near->scale[0] = 1;                                 // window (75, 200)
    Meeter *low = add(7, '2', nullptr, ENTITY_STATUS_BODY, 60.0f);
    low->scale[0] = 1;
    allow(0, 16); // the row is not used for a player
    setExtraPasses(player, 1);
    firstPhase();
    Log fromPlayer;
    for (const std::string &m : meetings)
        if (m[m.find(':') + 1] == 'P')
            fromPlayer.push_back(m);
    EXPECT_EQ(fromPlayer, (Log{"atk:P>c", "atk:P>1", "atk:P>1"}));
}

// The craft at y 5000 is still met because the seam returns it as the player. The flagged
// playerCraft is not met. Of the kind-4 entities, n at 99 is met and f at 100 is not.
TEST_F(CollisionStep, ProjectileMeetsCraftsPlayerAndNearbySettings)
{
    Meeter *shot = add(7, 's', nullptr, ENTITY_STATUS_ATTACK, 0.0f);
    Meeter *craft = add(16, 'c', nullptr, ENTITY_STATUS_BODY, 5000.0f);
    Meeter *playerCraft = add(16, 'p', nullptr, ENTITY_STATUS_BODY, 0.0f);
    playerCraft->flags |= ENTITY_FLAG_PLAYER;
    add(4, 'n', nullptr, ENTITY_STATUS_BODY, 99.0f);
    add(4, 'f', nullptr, ENTITY_STATUS_BODY, 100.0f);
    playerForSeam = craft;
    step();
    Log fromShot;
    for (const std::string &m : meetings)
        if (m[m.find(':') + 1] == 's')
            fromShot.push_back(m);
    EXPECT_EQ(fromShot, (Log{"atk:s>c", "body:s>c", "atk:s>n"}));
    EXPECT_EQ(instanceAsked, 5);
    EXPECT_EQ(levelForSeam, root);
    (void)shot;
}

// Out of view, the brick drops out of the body phase, yet both ordered pairs still meet in the
// entity phase. Once back in view, both phases run, body first.
TEST_F(CollisionStep, OutOfViewSettingSitsOutTheFirstPhaseOnly)
{
    allow(0, 4);
    allow(0, 0);
    add(0, 'a', nullptr, ENTITY_STATUS_BODY);
    Meeter *brick = add(4, 'b', nullptr, ENTITY_STATUS_BODY);
    allow(4, 0);
    brick->flags |= ENTITY_FLAG_OUT_OF_VIEW;
    step();
    EXPECT_EQ(meetings, (Log{"ent:a>b", "ent:b>a"}));

    brick->flags &= ~ENTITY_FLAG_OUT_OF_VIEW;
    step();
    EXPECT_EQ(meetings, (Log{"body:a>b", "body:b>a", "ent:a>b", "ent:b>a"}));
}

// The root meets a because the KIND_LEVEL row allows kind 0.
TEST_F(CollisionStep, EntityPhaseOrderedPairsAndStatusBits)
{
    allow(KIND_LEVEL, 0);
    allow(0, 6);
    Meeter *a = add(0, 'a', nullptr);
    Meeter *b = add(6, 'b', nullptr);
    step();
    // The root takes part; only rows that allow a pair offer it.
    EXPECT_EQ(meetings, (Log{"ent:L>a", "ent:a>b"}));

    // NO_PARTNER on b drops a>b, and NO_COLLIDE on a stops a from starting any pair. Neither stops
    // b>a or L>a, so each bit works on one side of a pair only.
    b->status |= ENTITY_STATUS_NO_PARTNER;
    a->status |= ENTITY_STATUS_NO_COLLIDE;
    allow(6, 0);
    step();
    EXPECT_EQ(meetings, (Log{"ent:L>a", "ent:b>a"}));
}

// A held entity out of view makes no calls, and its position goes back to prevPosition.
TEST_F(CollisionStep, HeldEntityOutOfViewGoesBackAndMakesNoCalls)
{
    allow(0, 6);
    Meeter *a = add(0, 'a', nullptr);
    add(6, 'b', nullptr);
    a->flags |= ENTITY_FLAG_OUT_OF_VIEW;
    a->stateBits |= ENTITY_STATE_HOLD_OUT_OF_VIEW;
    a->prevPosition = Vec4{1, 2, 3, 4};
    a->position = Vec4{9, 9, 9, 9};
    step();
    EXPECT_TRUE(meetings.empty());
    EXPECT_EQ(a->position.x, 1.0f);
    EXPECT_EQ(a->position.w, 4.0f);

    // Pad activity keeps it colliding.
    a->position = Vec4{9, 9, 9, 9};
    // Nonzero pad input keeps it colliding and leaves its position where it is.
    a->pad1.current = 0x2;
    step();
    EXPECT_EQ(meetings, (Log{"ent:a>b"}));
    EXPECT_EQ(a->position.x, 9.0f);
}

// Compacting before the kill keeps b listed. b then sits out the body phase but is still a partner
// in the entity phase.
TEST_F(CollisionStep, KilledEntitySkipsTheFirstPhaseButStaysListed)
{
    allow(0, 6);
    Meeter *a = add(0, 'a', nullptr, ENTITY_STATUS_BODY);
    Meeter *b = add(6, 'b', nullptr, ENTITY_STATUS_BODY);
    compactEntityLists();
    killEntity(b);
    meetings.clear();
    collisionStep();
    EXPECT_EQ(meetings, (Log{"ent:a>b"}));
    (void)a;
}

} // namespace
} // namespace entitytest
