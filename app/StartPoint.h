// Where the walk-through starts on a level.
#pragma once

#include <string>
#include <vector>

#include "math/Vector.h"
#include "resources/SpawnPoints.h"

class Level;

namespace app {

struct StartPoint {
    Vector position;
    float heading;  // the camera's third angle: 0 looks along +y, growing to the right
};

// The fixed start (420, -150, 50) looking along +y. On a map other than the default one,
// when that point lies in no cluster of the level (outside it, or in solid), the first
// deathmatch spawn point instead (else the first player start), facing its angle; the fixed
// start when the map has none.
StartPoint startPointOf(const Level& level, const std::string& mapFile, const std::vector<SpawnPoint>& spawns);

}  // namespace app
