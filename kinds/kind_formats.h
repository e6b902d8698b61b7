// The file formats of the kinds, found by id or name without registering
// anything: the data build and the tools write configuration files from
// them. The level kind's file has its own writer (level/level_file_writer.h).
#pragma once

#include <cstdint>

#include "kinds/kind_file.h"

// The format of a kind id, nullptr when no kind module of that id exists.
const KindFormat *findKindFormat(uint32_t kindId);
// The format of a kind name ("explosion"), nullptr when none.
const KindFormat *findKindFormatByName(const char *name);
// The formats in the kind table's order, for walking all of them.
int kindFormatCount(void);
const KindFormat *kindFormatAt(int index);
