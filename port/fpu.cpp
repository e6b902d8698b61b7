#include "port/fpu.h"

#include <cfenv>
#include <cmath>

void setGameFloatMode()
{
    std::fesetround(FE_TOWARDZERO);
}

int32_t truncToInt(double value)
{
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

int32_t floorFixed16(float value)
{
    double scaled = static_cast<double>(value) * 65536.0;
    int64_t whole;
    if (!(scaled > -9.2e18 && scaled < 9.2e18))
        whole = INT64_MIN;
    else
        whole = static_cast<int64_t>(scaled);
    // Shift in 64 bits, then keep the low 32 bits: the whole angle stays
    // right modulo 2^32 (and so modulo 4096) where a 32-bit product overflowed.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(whole >> 16)));
}
