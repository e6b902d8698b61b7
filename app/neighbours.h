// What the program frame calls in the libraries above the entity engine
// (the level manager, the entity kinds, the game-rule controllers).
#pragma once

#include <cstdint>

#include "entity/collision_step.h"
#include "entity/entity.h"
#include "entity/entity_step.h"
#include "entity/node_anim.h"
#include "entity/shape_pairs.h"
#include "raster/raster.h"

#include "controllers/controllers.h"
#include "kinds/kinds.h"

// ---- Level manager ----
#include "level/level.h"
