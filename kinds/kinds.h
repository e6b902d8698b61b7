// The entity kinds: the start-up registration of all of them. The kind
// table (kinds/kinds.cpp) lists each kind once: its id, its file format and
// its registration, in start-up order.
#pragma once

// Registers the nineteen kinds in the table's order.
void registerEntityKinds(void);

// The craft rules' per-level counter, reset by every level load.
void resetCraftLevelCounter(void);
