// Stand-ins for the entity engine's collision step and node controllers
// until the entity engine defines them: the program runs with no collision
// and no node controllers.
#include "app/neighbours.h"

static uint32_t stepCounter;

void initCollisionTables(void)
{
}

void advanceStepCounter(void)
{
    stepCounter++;
}

void collisionStep(void)
{
}

void registerNodeControllers(void)
{
}
