/*
 * Checks a compiled data set as a whole and reports each problem to the diagnostics, going on
 * after every error. Checker::run first checks output file names against archive limits, then the
 * scenes and sound the built-in defaults need, then the references of every configuration and
 * script. For each level it then checks references, what the level loads against the pool limits,
 * and whether it can be won. Winnability takes three forms: no counted brick may be shut in by
 * unbreakable ones, which enclosedBricks floods to find; a platform hero's runs and jumps are
 * simulated column by column toward its exit; and a shooter's view must scroll toward an exit band
 * as wide as its field. Names are compared with their file extensions stripped by stem.
 */
#include "data/gen/checker.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <set>

#include "entity/controller.h"
#include "entity/entity.h"
#include "fs/archive.h"
#include "kinds/camera.h"
#include "kinds/character.h"
#include "kinds/kind_formats.h"
#include "platform/vecmath.h"

namespace datagen {

namespace {

// Origin for errors about names fixed in the built-in defaults, which have no source line.
const Origin BUILT_IN = {"built-in defaults", 0};

// The scenes the kinds' built-in default configurations name, one per
// object slot; they stay loaded in every level.
const char *const DEFAULT_SLOT_SCENES[] = {
    "character_jambe", "character_bust", "character_tete", // character
    "cam", "repere", "croix_rouge",                         // camera
    "spot",                                                 // light
    "cursor_new", "cursor", "cursor_select", "cursor_light", "hcursor", "pixeloff", "pixelon", // cursor
    "checkpoint", "craft01",
    // background, setting, bonus, projectile, explosion, smoke, fire,
    // grenade, hit, missile, boss, scroll
    "repere", "repere", "repere", "repere", "repere", "repere", "repere", "repere", "repere", "repere", "repere",
    "repere"};

// The level kind's built-in default, loaded at start-up before the menu.
const char *const LEVEL_DEFAULT_SCENES[] = {
    "empty",        "point",         "col_cube",        "col_sphere",     "col_cylinder",   "col_rouge_cube",
    "col_rouge_sphere", "col_rouge_cylinder", "repere", "cursor_grid",  "croix_rouge",    "croix_jaune",
    "croix_verte",  "croix_bleue",   "croix_blanche",   "croix_orange",   "croix_violette", "gridground",
    "zone_game"};
const char *const LEVEL_DEFAULT_SOUND = "bonus_vie";

// Strips the extension only when the name is longer than it and ends with it: "cam.znscene" gives
// "cam", while "cam" and ".znscene" come back unchanged. The match is case-sensitive.
std::string stem(const std::string &name, const char *extension)
{
    size_t n = std::string(extension).size();
    if (name.size() > n && name.compare(name.size() - n, n, extension) == 0)
        return name.substr(0, name.size() - n);
    return name;
}

class Checker {
public:
    // Keeps references only, so the set, diagnostics and limits must outlive the checker;
    // checkDataSet uses it within one call.
    Checker(const DataSet &set, Diagnostics &diag, const PoolLimits &limits) : set_(set), diag_(diag), limits_(limits) {}

    // Levels are visited in the map's name order, so a level's reference, budget and winnability
    // errors come out together.
    void run()
    {
        members();
        defaults();
        for (const auto &[key, c] : set_.configs)
            configRefs(c);
        for (const auto &[name, s] : set_.scripts)
            scriptRefs(s);
        for (const auto &[name, l] : set_.levels) {
            levelRefs(name, l);
            budgets(name, l);
            winnable(name, l);
        }
    }

private:
    const DataSet &set_;
    Diagnostics &diag_;
    const PoolLimits &limits_;

    // The first file with a name is kept. A later one is reported with the first one's origin and
    // skipped. Root-folder files are not archive members, so they are neither counted nor hashed.
    // Two distinct names that give the same archiveNameHash are also reported, and the member
    // count is checked once at the end.
    void members()
    {
        std::map<std::string, const OutputFile *> names;
        std::map<uint32_t, const OutputFile *> hashes;
        int archived = 0;
        for (const OutputFile &f : set_.files) {
            auto [it, fresh] = names.emplace(f.name, &f);
            if (!fresh) {
                diag_.error(f.origin, "'" + f.name + "' is also made at " + it->second->origin.file + ":" +
                                          std::to_string(it->second->origin.line));
                continue;
            }
            if (f.folder == FOLDER_ROOT)
                continue;
            ++archived;
            if (f.name.size() > (size_t)ARCHIVE_NAME_BUFFER) {
                diag_.error(f.origin, "'" + f.name + "' is longer than an archive member's name");
                continue;
            }
            auto [h, freshHash] = hashes.emplace(archiveNameHash(f.name.c_str()), &f);
            if (!freshHash)
                diag_.error(f.origin, "'" + f.name + "' has the archive hash of '" + h->second->name + "'");
        }
        if (archived > ARCHIVE_MEMBERS_MAX)
            diag_.error(Origin{"data set", 0}, std::to_string(archived) + " archive members, more than " +
                                                   std::to_string(ARCHIVE_MEMBERS_MAX));
    }

    // Unlike soundExists, the default sound must be among the sounds; a tune of that name does not
    // count.
    void defaults()
    {
        for (const char *scene : DEFAULT_SLOT_SCENES)
            if (set_.scenes.count(scene) == 0)
                diag_.error(BUILT_IN, std::string("the built-in defaults name the scene '") + scene + "'");
        for (const char *scene : LEVEL_DEFAULT_SCENES)
            if (set_.scenes.count(scene) == 0)
                diag_.error(BUILT_IN, std::string("the level's built-in default names the scene '") + scene + "'");
        if (set_.sounds.count(LEVEL_DEFAULT_SOUND) == 0)
            diag_.error(BUILT_IN, std::string("the level's built-in default names the sound '") +
                                      LEVEL_DEFAULT_SOUND + "'");
    }

    // "boom.wav" and "boom" both match a sound or a tune named "boom".
    bool soundExists(const std::string &name) const
    {
        std::string s = stem(name, ".wav");
        return set_.sounds.count(s) != 0 || set_.tunes.count(s) != 0;
    }

    // Both scene fields are checked when non-empty, and errors quote the name as written,
    // extension included.
    void objectRefs(const std::vector<ObjectRef> &objects)
    {
        for (const ObjectRef &o : objects) {
            for (const std::string *scene : {&o.scene, &o.scene2})
                if (!scene->empty() && set_.scenes.count(stem(*scene, ".znscene")) == 0)
                    diag_.error(o.origin, "no scene '" + *scene + "'");
            if (!o.mask.empty() && set_.masks.count(stem(o.mask, ".neur")) == 0)
                diag_.error(o.origin, "no mask '" + o.mask + "'");
            for (const AnimRef &a : o.anims) {
                if (!a.anim.empty() && set_.anims.count(stem(a.anim, ".znanim")) == 0)
                    diag_.error(a.origin, "no animation '" + a.anim + "'");
                if (!a.sound.empty() && !soundExists(a.sound))
                    diag_.error(a.origin, "no sound '" + a.sound + "'");
            }
        }
    }

    // A configuration of a kind that a placed instance or child names.
    void configRef(int kind, const std::string &config, const std::string &recording, const Origin &at)
    {
        // The level kind is exempt from having a file format. For any other kind without one, the
        // configuration and recording are not checked. An empty config or recording names nothing.
        if (kind != KIND_LEVEL && findKindFormat((uint32_t)kind) == nullptr) {
            diag_.error(at, "the " + kindName(kind) + " kind has no file format");
            return;
        }
        if (!config.empty() && set_.configs.count(configKey(kind, config)) == 0)
            diag_.error(at, "no " + kindName(kind) + " configuration '" + config + "'");
        if (!recording.empty() && set_.recordings.count(recording) == 0)
            diag_.error(at, "no recording '" + recording + "'");
    }

    void configRefs(const ConfigFacts &c)
    {
        objectRefs(c.objects);
        for (const NameRef &t : c.texts)
            if (set_.texts.count(t.name) == 0)
                diag_.error(t.origin, "no text '" + t.name + "'");
        for (const NameRef &l : c.levels)
            if (set_.levels.count(l.name) == 0)
                diag_.error(l.origin, "no level '" + l.name + "'");
        for (const ChildRef &child : c.children)
            configRef(child.kind, child.config, child.recording, child.origin);
    }

    void scriptRefs(const ScriptFacts &s)
    {
        for (const InstanceFacts &i : s.instances)
            configRef(i.kind, i.config, i.recording, i.origin);
    }

    void levelRefs(const std::string &name, const LevelFacts &l)
    {
        configRefs(l.own);
        // The loading screen and the two-player turn take the number from the script's name.
        if (isGameLevelName(name) && l.script != name)
            diag_.error(l.origin, "level '" + name + "' must use the script '" + name + "'");
        if (!l.mapblock.empty() && set_.mapblocks.count(l.mapblock) == 0)
            diag_.error(l.origin, "no map block '" + l.mapblock + "'");
        if (!l.blocks.empty() && set_.blocks.count(l.blocks) == 0)
            diag_.error(l.origin, "no block set '" + l.blocks + "'");
        if (!l.next.empty() && set_.levels.count(l.next) == 0)
            diag_.error(l.origin, "no next level '" + l.next + "'");
    }

    // A level with bricks can be cleared: every counted brick is in the
    // ball's reach, one counts at least, and a checkpoint leads on. A
    // platform level's hero can reach its exit; a shooter's view carries
    // its ship through its exit.
    void winnable(const std::string &name, const LevelFacts &l)
    {
        // Without its script a level gets no winnability check at all. The platform check needs
        // player 1 to be a character. The shooter check needs a view that is a camera and a player
        // 1 of any kind. Both run before the brick test, so one level can get several kinds of
        // report.
        auto script = set_.scripts.find(l.script);
        if (script == set_.scripts.end())
            return;
        const InstanceFacts *player = instanceOf(script->second, l.player1);
        if (player != nullptr && player->kind == KIND_CHARACTER)
            platformWinnable(name, l, script->second, *player);
        const InstanceFacts *view = instanceOf(script->second, l.view);
        if (player != nullptr && view != nullptr && view->kind == KIND_CAMERA)
            shooterWinnable(name, l, script->second, *player, *view);
        std::vector<std::string> grid((size_t)BRICK_ROWS, std::string((size_t)BRICK_COLUMNS, NO_BRICK));
        std::map<int, const InstanceFacts *> bricks;
        bool counted = false, exit = false;
        for (const InstanceFacts &i : script->second.instances) {
            // The offset from FIRST_BRICK gives the grid cell; FIRST_BRICK + BRICK_COLUMNS + 2
            // lands in row 1, column 2. A configuration name containing "indes" marks a brick that
            // never breaks.
            int cell = i.index - FIRST_BRICK;
            if (cell >= 0 && cell < BRICK_ROWS * BRICK_COLUMNS) {
                bool wall = i.config.find("indes") != std::string::npos;
                grid[(size_t)(cell / BRICK_COLUMNS)][(size_t)(cell % BRICK_COLUMNS)] = wall ? WALL_BRICK : COUNTED_BRICK;
                counted = counted || !wall;
                bricks[cell] = &i;
            }
            // The configuration is looked up under the name as given; any checkpoint whose
            // configuration names a level counts as the brick level's exit.
            auto config = set_.configs.find(configKey(i.kind, i.config));
            if (i.kind == KIND_CHECKPOINT && config != set_.configs.end() && !config->second.levels.empty())
                exit = true;
        }
        // A level with no instance in the brick range gets none of the brick errors.
        if (bricks.empty())
            return;
        for (int cell : enclosedBricks(grid))
            diag_.error(bricks[cell]->origin, "brick " + std::to_string(FIRST_BRICK + cell) + " of level '" + name +
                                                  "' is shut in by bricks that never break");
        if (!counted)
            diag_.error(l.origin, "level '" + name + "' has no brick that counts for its end");
        if (!exit)
            diag_.error(l.origin, "level '" + name + "' has no exit: no checkpoint names the next level");
    }

    // Returns the first instance with that index, or nullptr when the script places none, as for
    // an unset player or view.
    static const InstanceFacts *instanceOf(const ScriptFacts &s, int index)
    {
        for (const InstanceFacts &i : s.instances)
            if (i.index == index)
                return &i;
        return nullptr;
    }

    // A placed instance's configuration ("-" is the kind's default).
    const ConfigFacts *configOf(const InstanceFacts &i) const
    {
        // nullptr when the set has no configuration of that key.
        auto it = set_.configs.find(configKey(i.kind, i.config.empty() ? "defaultConfig" : i.config));
        return it != set_.configs.end() ? &it->second : nullptr;
    }

    // The exit bound to the player: a checkpoint naming a level whose
    // bound entity (its first link) is the player's instance.
    const InstanceFacts *exitOf(const std::string &name, const LevelFacts &l, const ScriptFacts &s,
                                const InstanceFacts &player)
    {
        // Only the first link is compared. When no exit is found it reports and returns nullptr,
        // and both winnability checks stop without further messages.
        for (const InstanceFacts &i : s.instances) {
            const ConfigFacts *c = i.kind == KIND_CHECKPOINT ? configOf(i) : nullptr;
            if (c != nullptr && !c->levels.empty() && i.links[0] == player.index)
                return &i;
        }
        diag_.error(l.origin, "level '" + name + "' has no exit bound to its player: no checkpoint naming a level "
                                                 "has instance " + std::to_string(player.index) + " as its first link");
        return nullptr;
    }

    float cellSizeOf(const LevelFacts &l) const
    {
        auto blocks = set_.blocks.find(l.blocks);
        // A level without a block set, or naming an unknown one, uses the default cell size of
        // BlocksFacts.
        return blocks != set_.blocks.end() ? blocks->second.cellSize : BlocksFacts().cellSize;
    }

    // The hero runs from its place to the exit over the tops of the block
    // columns of its lane (the grid row it stands in): it walks on level
    // ground or down a step, and jumps (its run's speed, its take-off
    // speed and gravity, step by step) up a step or over a gap, landing on
    // a top it comes down onto; it cannot pass the side of a column it
    // meets below its top, nor stand over a gap.
    void platformWinnable(const std::string &name, const LevelFacts &l, const ScriptFacts &s,
                          const InstanceFacts &hero)
    {
        // A missing exit, map block, configuration or format ends the check quietly; a missing
        // exit was already reported by exitOf.
        const InstanceFacts *exit = exitOf(name, l, s, hero);
        auto grid = set_.mapblocks.find(l.mapblock);
        const ConfigFacts *config = configOf(hero);
        const KindFormat *format = findKindFormat(KIND_CHARACTER);
        if (exit == nullptr || grid == set_.mapblocks.end() || config == nullptr || format == nullptr)
            return;
        alignas(8) uint8_t native[KIND_RECORD_MAX] = {};
        // The stored record is decoded into the native CharacterConfig layout before its fields
        // are read.
        decodeKindRecord(*format, config->record.data(), native);
        const KindHead &head = reinterpret_cast<const CharacterConfig *>(native)->common.head;
        const TrackConfig &run = head.speedTracks[1], &lift = head.speedTracks[2];
        // Speed track 1 is the run and track 2 the jump. The run speed is nominal minus
        // deceleration, capped at maxSpeed: nominal 10, deceleration 2 and max 6 give 6. Gravity
        // counts only when bit 0 of the jump track's flags is set, and it must be negative.
        const float speed = std::min(unpackFloatSM(run.nominalSpeed) - unpackFloatSM(run.deceleration),
                                     unpackFloatSM(run.maxSpeed));
        const float takeOff = unpackFloatSM(lift.maxSpeed);
        const float gravity = (lift.trackFlags & 1) ? unpackFloatSM(lift.gravity) : 0.0f;
        if (speed <= 0.0f || takeOff <= 0.0f || gravity >= 0.0f) {
            diag_.error(hero.origin, "the hero of level '" + name + "' cannot run and jump: it needs a run faster "
                                     "than its deceleration, a take-off speed and a gravity that brings it down");
            return;
        }
        const MapblockFacts &m = grid->second;
        const float cell = cellSizeOf(l);
        // position[1] selects the lane row and position[0] the column; map cells are laid out x +
        // size[0] * (lane + size[1] * z).
        const int lane = (int)std::floor(hero.position[1] / cell);
        // The top of column x of the lane, or none (-1) over a gap.
        auto top = [&](int x) {
            // Scans from the highest layer down, and the first filled cell gives the top (z + 1) *
            // cell. With cell 400 and the highest filled z = 2, that is 1200. A column outside the
            // map, or an empty one, is a gap.
            if (x < 0 || x >= m.size[0] || lane < 0 || lane >= m.size[1])
                return -1.0f;
            for (int z = m.size[2] - 1; z >= 0; --z)
                if (m.filled[(size_t)(x + m.size[0] * (lane + m.size[1] * z))])
                    return (float)(z + 1) * cell;
            return -1.0f;
        };
        const int from = (int)std::floor(hero.position[0] / cell), to = (int)std::floor(exit->position[0] / cell);
        // The search moves only toward the exit; an exit in the hero's own column counts as
        // forward.
        const int way = to >= from ? 1 : -1;
        // A top at or above 0 also proves from and lane lie inside the map, so from can index
        // reached.
        if (top(from) < 0.0f) {
            diag_.error(hero.origin, "the hero of level '" + name + "' starts over a gap");
            return;
        }
        std::vector<bool> reached((size_t)m.size[0], false);
        std::deque<int> open{from};
        reached[(size_t)from] = true;
        auto reach = [&](int x) {
            if (!reached[(size_t)x]) {
                reached[(size_t)x] = true;
                open.push_back(x);
            }
        };
        int farthest = from;
        // Breadth-first over columns; farthest follows the furthest column reached in the exit's
        // direction, for the error message.
        while (!open.empty()) {
            int x = open.front();
            open.pop_front();
            farthest = way > 0 ? std::max(farthest, x) : std::min(farthest, x);
            const float ground = top(x);
            // Walking reaches the next column when it is no higher than this one, whether level or
            // a step down.
            if (top(x + way) >= 0.0f && top(x + way) <= ground)
                reach(x + way);
            // Take-offs across the column's top.
            for (int part = 0; part < 8; ++part) {
                // Eight take-offs at the centres of the column's eighths, the first at 1/16 of the
                // cell.
                float px = ((float)x + ((float)part + 0.5f) / 8.0f) * cell, pz = ground, vz = takeOff;
                for (int step = 0; step < 10000 && pz > -cell; ++step) {
                    // Each step adds gravity to the vertical speed, clamped so the fall is never
                    // faster than the take-off speed, and moves speed along x. A flight ends after
                    // 10000 steps or once it drops below -cell into a gap.
                    vz = std::max(vz + gravity, -takeOff);
                    float nx = px + (float)way * speed, nz = pz + vz;
                    int column = (int)std::floor(nx / cell);
                    float t = top(column);
                    // Entering a column below its top means landing when the previous point was at
                    // or above that top. Otherwise it hit the column's side. Either way this
                    // flight ends; landing back on the take-off column adds nothing. A top at or
                    // above 0 keeps column inside the map.
                    if (t >= 0.0f && nz < t) {
                        if (pz >= t && column != x)
                            reach(column); // came down onto it
                        break;             // onto it, or against its side
                    }
                    px = nx;
                    pz = nz;
                }
            }
        }
        // An exit column outside the map is never reached and is reported.
        if (to >= 0 && to < m.size[0] && reached[(size_t)to])
            return;
        diag_.error(exit->origin, "the hero of level '" + name + "' cannot reach its exit (x cell " + std::to_string(to) +
                                      "): it gets no farther than x cell " + std::to_string(farthest));
    }

    // The shooter's view scrolls (a track of its own motion has gravity),
    // its exit lies ahead of it, and the exit's band is as wide as the
    // view's play field across the scroll, so the view carries the ship
    // through it wherever the ship flies.
    void shooterWinnable(const std::string &name, const LevelFacts &l, const ScriptFacts &s,
                         const InstanceFacts &ship, const InstanceFacts &camera)
    {
        const ConfigFacts *config = configOf(camera);
        const KindFormat *format = findKindFormat(KIND_CAMERA);
        if (config == nullptr || format == nullptr)
            return;
        alignas(8) uint8_t native[KIND_RECORD_MAX] = {};
        decodeKindRecord(*format, config->record.data(), native);
        const CameraConfig &c = *reinterpret_cast<const CameraConfig *>(native);
        // Only views run by the shooter camera mind are checked; any other camera mind ends this
        // check quietly.
        if (c.common.tail.mindId != getControllerIdByName("MIND_CAM_GAME_SHOOT", CTRL_MIND))
            return;
        const InstanceFacts *exit = exitOf(name, l, s, ship);
        if (exit == nullptr)
            return;
        float scroll[3];
        // Each axis scrolls at plus or minus maxSpeed, by the sign of its gravity, when flag bit 0
        // is set. A y track with positive gravity and max 5 gives (0, 5, 0).
        for (int i = 0; i < 3; ++i) {
            const TrackConfig &t = c.common.head.speedTracks[i];
            float g = (t.trackFlags & 1) ? unpackFloatSM(t.gravity) : 0.0f;
            scroll[i] = g > 0.0f ? unpackFloatSM(t.maxSpeed) : g < 0.0f ? -unpackFloatSM(t.maxSpeed) : 0.0f;
        }
        float ahead = 0.0f;
        // The dot product of scroll with the camera-to-exit vector. With scroll (0, 5, 0), camera
        // y 0 and exit y 1000 it is 5000; zero or below means the exit is not ahead.
        for (int i = 0; i < 3; ++i)
            ahead += scroll[i] * (exit->position[i] - camera.position[i]);
        if (ahead <= 0.0f) {
            diag_.error(exit->origin, "the view of shooter level '" + name +
                                          "' does not scroll toward its exit (no track of its motion with gravity "
                                          "carries it there)");
            return;
        }
        auto grid = set_.mapblocks.find(l.mapblock);
        // depth is the map's view cells times the cell size. c.fieldOfView * pi / 360 is half the
        // view angle in radians, so a fieldOfView of 90 makes tan 1 and halfAcross =
        // SHOOT_FIELD_SCALE * depth.
        const float depth = (float)(grid != set_.mapblocks.end() ? grid->second.viewCells : MapblockFacts().viewCells) *
                            cellSizeOf(l);
        const float halfAcross = SHOOT_FIELD_SCALE * depth * std::tan(c.fieldOfView * 3.14159265f / 360.0f);
        // Scrolling along y the field's width (x) is across, along x its
        // height, the portrait view's 4/3 of its width.
        const bool alongY = std::fabs(scroll[1]) >= std::fabs(scroll[0]);
        const float field = 2.0f * halfAcross * (alongY ? 1.0f : 4.0f / 3.0f);
        // The band is the largest attack size across the scroll among the exit configuration's
        // animations: index 0 when scrolling along y, 2 along x. An exit with no configuration
        // keeps 0 and is reported as too narrow.
        float band = 0.0f;
        if (const ConfigFacts *e = configOf(*exit))
            for (const ObjectRef &o : e->objects)
                for (const AnimRef &a : o.anims)
                    band = std::max(band, (float)(alongY ? a.attackSize[0] : a.attackSize[2]));
        if (band < field)
            diag_.error(exit->origin, "the exit band of shooter level '" + name + "' is " +
                                          std::to_string((int)band) + " across, narrower than the view's field (" +
                                          std::to_string((int)std::ceil(field)) + "): the ship can pass it by");
    }

    // What one level holds loaded: its configurations and what they load.
    struct Load {
        // Configurations are (kind, name) pairs, so each is visited once. sceneSlots is a list
        // because every object takes a slot even when the scene repeats; the other names are sets.
        std::set<std::pair<int, std::string>> configs;
        std::vector<std::string> sceneSlots;
        std::set<std::string> masks, sounds, anims, recordings;
    };

    // An object takes one scene slot, with scene preferred over scene2; an object with neither
    // takes none. Extensions are stripped so the names match the set's keys.
    void addObjects(const std::vector<ObjectRef> &objects, Load &load)
    {
        for (const ObjectRef &o : objects) {
            if (!o.scene.empty())
                load.sceneSlots.push_back(stem(o.scene, ".znscene"));
            else if (!o.scene2.empty())
                load.sceneSlots.push_back(stem(o.scene2, ".znscene"));
            if (!o.mask.empty())
                load.masks.insert(stem(o.mask, ".neur"));
            for (const AnimRef &a : o.anims) {
                if (!a.anim.empty())
                    load.anims.insert(stem(a.anim, ".znanim"));
                if (!a.sound.empty())
                    load.sounds.insert(stem(a.sound, ".wav"));
            }
        }
    }

    void addConfig(int kind, const std::string &name, Load &load)
    {
        // An empty name means defaultConfig. Returning on a pair already seen also stops recursion
        // when configurations name each other as children.
        std::string config = name.empty() ? "defaultConfig" : name;
        if (!load.configs.insert({kind, config}).second)
            return;
        auto it = set_.configs.find(configKey(kind, config));
        if (it == set_.configs.end())
            return; // the built-in default, counted with the defaults
        addObjects(it->second.objects, load);
        for (const ChildRef &c : it->second.children) {
            addConfig(c.kind, c.config, load);
            if (!c.recording.empty())
                load.recordings.insert(c.recording);
        }
    }

    template <class T>
    void over(const std::string &level, const Origin &at, const char *what, T count, T limit)
    {
        // Only a count strictly above the limit is reported; equal passes.
        if (count > limit)
            diag_.error(at, "level '" + level + "' loads " + std::to_string(count) + " " + what + ", more than " +
                                std::to_string(limit));
    }

    void budgets(const std::string &name, const LevelFacts &l)
    {
        Load load;
        // The default slot scenes count toward every level's scene slots.
        for (const char *scene : DEFAULT_SLOT_SCENES)
            load.sceneSlots.push_back(scene);
        addObjects(l.own.objects, load);
        for (const ChildRef &c : l.own.children)
            addConfig(c.kind, c.config, load);
        auto script = set_.scripts.find(l.script);
        if (script != set_.scripts.end())
            for (const InstanceFacts &i : script->second.instances) {
                addConfig(i.kind, i.config, load);
                if (!i.recording.empty())
                    load.recordings.insert(i.recording);
            }
        std::map<int, int> perKind;
        // Default configurations are left out of the per-kind count. A format with configCount 8
        // allows 7 others, since slot 0 holds the default.
        for (const auto &[kind, config] : load.configs)
            if (config != "defaultConfig")
                ++perKind[kind];
        for (const auto &[kind, count] : perKind) {
            const KindFormat *format = findKindFormat((uint32_t)kind);
            // Slot 0 holds the kind's default configuration for the whole run.
            if (format != nullptr)
                over(name, l.origin, (kindName(kind) + " configurations besides the default").c_str(), count,
                     (int)format->configCount - 1);
        }
        std::set<std::string> materials;
        int groups = 0;
        int64_t vertexBytes = 0;
        // Materials are counted once by name, while groups and vertex bytes add up per slot, so a
        // scene in two slots counts twice. Unknown scenes are skipped.
        for (const std::string &scene : load.sceneSlots) {
            auto it = set_.scenes.find(scene);
            if (it == set_.scenes.end())
                continue;
            materials.insert(it->second.materials.begin(), it->second.materials.end());
            groups += it->second.groups;
            vertexBytes += it->second.vertexBytes;
        }
        std::set<std::string> sequences;
        int tracks = 0, keyBytes = 0;
        for (const std::string &anim : load.anims) {
            auto it = set_.anims.find(anim);
            if (it == set_.anims.end())
                continue;
            // Sequences are counted once by name across all animations, and their tracks and key
            // bytes only the first time.
            for (const SequenceFacts &s : it->second.sequences)
                if (sequences.insert(s.name).second) {
                    tracks += s.tracks;
                    keyBytes += s.keyBytes;
                }
        }
        int64_t recordingBytes = 0;
        for (const std::string &r : load.recordings) {
            auto it = set_.recordings.find(r);
            if (it != set_.recordings.end())
                recordingBytes += it->second.bytes;
        }
        over(name, l.origin, "scenes", (int)load.sceneSlots.size(), limits_.scenes);
        over(name, l.origin, "materials", (int)materials.size(), limits_.materials);
        over(name, l.origin, "vertex lists", groups, limits_.vertexLists);
        over(name, l.origin, "bytes of vertices", vertexBytes, limits_.vertexBytes);
        over(name, l.origin, "sequences", (int)sequences.size(), limits_.sequences);
        over(name, l.origin, "animation tracks", tracks, limits_.keyframes);
        over(name, l.origin, "bytes of keys", keyBytes, limits_.keyBytes);
        over(name, l.origin, "masks", (int)load.masks.size(), limits_.masks);
        over(name, l.origin, "samples", (int)load.sounds.size(), limits_.samples);
        over(name, l.origin, "recordings", (int)load.recordings.size(), limits_.recordingSets);
        over(name, l.origin, "bytes of recordings", recordingBytes, (int64_t)limits_.recordingBytes);
    }
};

} // namespace

// The brick grid gets a ring of free cells around it, and a four-way flood from that ring passes
// through every cell that is not a wall brick. A counted brick the flood never reaches is shut in.
// A counted brick at row 1, column 1, with wall bricks at (0,1), (2,1), (1,0) and (1,2), comes
// back as BRICK_COLUMNS + 1. Diagonal steps are not taken, so walls touching only at corners still
// close a ring.
std::vector<int> enclosedBricks(const std::vector<std::string> &grid)
{
    auto at = [&](int row, int column) {
        // Cells outside the grid read as free, which makes the ring passable.
        if (row < 0 || row >= (int)grid.size() || column < 0 || column >= (int)grid[(size_t)row].size())
            return (char)NO_BRICK;
        return grid[(size_t)row][(size_t)column];
    };
    // Flood from the ring of free cells around the grid.
    const int rows = BRICK_ROWS + 2, columns = BRICK_COLUMNS + 2;
    std::vector<bool> reached((size_t)(rows * columns), false);
    std::deque<std::pair<int, int>> open;
    for (int r = -1; r <= BRICK_ROWS; ++r)
        for (int c = -1; c <= BRICK_COLUMNS; ++c)
            if (r < 0 || c < 0 || r == BRICK_ROWS || c == BRICK_COLUMNS) {
                // Grid cells are offset by one row and one column in reached, to index the ring at
                // -1.
                reached[(size_t)((r + 1) * columns + c + 1)] = true;
                open.push_back({r, c});
            }
    const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    while (!open.empty()) {
        auto [r, c] = open.front();
        open.pop_front();
        for (const auto &step : steps) {
            int nr = r + step[0], nc = c + step[1];
            if (nr < -1 || nr > BRICK_ROWS || nc < -1 || nc > BRICK_COLUMNS)
                continue;
            size_t k = (size_t)((nr + 1) * columns + nc + 1);
            if (reached[k] || at(nr, nc) == WALL_BRICK)
                continue;
            reached[k] = true;
            open.push_back({nr, nc});
        }
    }
    // Results are cell numbers row * BRICK_COLUMNS + column, in row order.
    std::vector<int> enclosed;
    for (int r = 0; r < BRICK_ROWS; ++r)
        for (int c = 0; c < BRICK_COLUMNS; ++c)
            if (at(r, c) != NO_BRICK && at(r, c) != WALL_BRICK && !reached[(size_t)((r + 1) * columns + c + 1)])
                enclosed.push_back(r * BRICK_COLUMNS + c);
    return enclosed;
}

// Only reports to diag; nothing is returned.
void checkDataSet(const DataSet &set, Diagnostics &diag, const PoolLimits &limits)
{
    Checker(set, diag, limits).run();
}

} // namespace datagen
