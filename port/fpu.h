// Floating-point mode and float-to-integer conversions of the host.
//
// The game was made for an x87 running in single precision with rounding
// toward zero; on this host the rounding mode is set once at start-up and
// out-of-range conversions go through truncToInt, which gives what the x86
// truncating conversion gives instead of undefined behaviour.
#pragma once

#include <cstdint>

// Sets rounding toward zero for the calling thread (game start-up only;
// the utilities keep the default mode).
void setGameFloatMode();

// x86 truncating conversion: the value cut toward zero, INT32_MIN for NaN
// and for values outside the int32 range.
int32_t truncToInt(double value);

// trunc(v x 65536) shifted right arithmetically by 16: v rounded down to a
// whole number after being cut to a multiple of 1/65536. The product is
// formed in 64 bits and the result wrapped to 32 bits, so values beyond
// +-32768 keep their right whole angle modulo 4096 instead of overflowing.
int32_t floorFixed16(float value);
