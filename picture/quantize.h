// Colour reduction of 16-, 24- and 32-bit pictures to 16 or 256 colours
// (variance-minimising box splitting over cumulative colour moments), in
// place, with its tables in the picture library's work buffer.
#pragma once

#include <cstdint>

struct Picture;

// Work-buffer bytes the reduction's tables need.
constexpr int64_t QUANTIZE_WORK_BYTES = 754677;

// 1 on success or when the picture already has few enough colours, 0 on
// failure. colours is 16 or 256.
int quantizePicture(Picture *picture, int32_t colours);
