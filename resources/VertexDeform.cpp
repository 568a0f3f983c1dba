// The bound of a deform's motion.
#include "resources/VertexDeform.h"

#include <cmath>

// Takes a wave's function as never beyond 1 in size, so base 2 with amplitude -3 reaches 5, which
// MOVE multiplies by its direction's length.
float VertexDeform::reach() const
{
    const float waveReach = std::fabs(wave.base) + std::fabs(wave.amplitude);
    switch (kind) {
    case WAVE:
        return waveReach;
    case MOVE:
        return waveReach * std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] +
                                     direction[2] * direction[2]);
    case BULGE:
        return std::fabs(bulgeHeight);
    case AUTOSPRITE:
    case AUTOSPRITE2:
        break;
    }
    return 0.0f;
}
