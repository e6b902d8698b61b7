// Option values: a number, an optional prefix letter and an optional unit.
#include "tools/pcmtrim/pcmtrim.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// The unit is found by searching the rest of the text in this list; the
// character where it first occurs decides the unit, so an empty rest matches
// the leading blank (a plain number).
static const char unitList[] = " s Hz hz h f B b % rad eg m pt ";

int parseValueWithUnit(const char *text, double *value)
{
    char *rest = nullptr;
    double number = std::strtod(text, &rest);
    if (rest == text || !std::isfinite(number))
        return unitNone;

    switch (*rest) {
    case 'K': number *= 1024.0; rest++; break;
    case 'k': number *= 1000.0; rest++; break;
    case 'd': number *= 0.1; rest++; break;
    case 'c': number *= 0.01; rest++; break;
    case 'm': number *= 0.001; rest++; break;
    default: break;
    }

    const char *unit = std::strstr(unitList, rest);
    if (unit == nullptr)
        return unitNone;

    double result;
    int kind;
    switch (*unit) {
    case ' ': result = number; kind = unitPlain; break;
    case 's': result = number; kind = unitSeconds; break;
    case 'H':
    case 'h': result = number; kind = unitFrequency; break;
    case 'f': result = number * 11025.0; kind = unitFrequency; break;
    case 'B':
    case 'b': result = std::pow(10.0, number); kind = unitRatio; break;
    case '%': result = number * 0.01; kind = unitRatio; break;
    case 'r': result = number / 6.28318530718; kind = unitAngle; break;
    case 'e': result = number / 36.0; kind = unitAngle; break;
    case 'm': result = number; kind = unitLength; break;
    case 'p': result = number; kind = unitPoint; break;
    default: return unitNone;
    }
    // Bels can overflow to infinity; a value without a finite number is no value.
    if (!std::isfinite(result))
        return unitNone;
    *value = result;
    return kind;
}
