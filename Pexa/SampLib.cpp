/*
 * Sets the starting values of the 24-parameter preset and maps an old 9-parameter preset onto
 * them. Only parameters 1, 2, 3, 4, 10, 12, 14 and 16 are set, from old parameters 0, 1, 3, 4 and
 * 5.
 */
#include "Pexa/SampLib.h"

namespace Pexa {
namespace VektSmp {

void SPreset7::SetInitial()
{
    // Every parameter is cleared first, so any parameter not listed below starts at 0.
    for (uint32_t& p : param)
        p = 0;
    param[1] = 127;
    param[2] = 127;
    param[6] = 59;
    param[7] = 127;
    param[8] = 30;
    param[12] = 127;
}

void Convert(const SPreset5& old, SPreset7& result)
{
    // Every parameter this function does not set keeps its starting value, and so does an
    // out-of-range old value: o[0] = 5 leaves r[1] and r[2] at 127.
    result.SetInitial();
    uint32_t* r = result.param;
    const uint32_t* o = old.param;

    // Parameters 4, 10, 12, 14 and 16 change only when o[3] is 1, for example o[4] = 1 gives r[4]
    // = 32.
    if (o[3] == 1) {
        switch (o[4]) {
        case 0: r[4] = 0; break;
        case 1: r[4] = 32; break;
        case 2:
        case 3: r[4] = 127; break;
        default: break;
        }
        r[10] = 0;
        r[14] = 3;
        switch (o[5]) {
        case 0:
            r[12] = 127;
            r[16] = 0;
            break;
        case 1:
            r[12] = 65;
            r[16] = 63;
            break;
        case 2:
            r[12] = 41;
            r[16] = 87;
            break;
        default: break;
        }
    }

    switch (o[0]) {
    case 0:
        r[1] = 127;
        r[2] = 127;
        break;
    case 1:
        r[1] = 102;
        r[2] = 0;
        break;
    case 2:
        r[1] = 75;
        r[2] = 0;
        break;
    default: break;
    }

    switch (o[1]) {
    case 0: r[3] = 11; break;
    case 1: r[3] = 32; break;
    case 2: r[3] = 43; break;
    case 3: r[3] = 62; break;
    default: break;
    }
}

} // namespace VektSmp
} // namespace Pexa
