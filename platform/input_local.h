// Shared by the input files.
#pragma once

// The binding-name list entry of codes 257..319 ("" for 319); NULL outside.
const char *getBindingKeyName(int code);
