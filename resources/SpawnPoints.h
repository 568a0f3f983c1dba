// The spawn points of a level file's entity text: where the walk-through starts on a map
// other than the default one, and where the benchmark's camera path goes.
#pragma once

#include <string>
#include <vector>

#include "math/Vector.h"

struct SpawnPoint {
    Vector origin;
    float yawDegrees;         // the entity's "angle": 0 looks along +x, 90 along +y
    bool deathmatch = false;  // info_player_deathmatch rather than info_player_start
};

// Reads the entity lump of a level file (a path as File opens it, so loose or in an
// archive) and returns its player spawn points in file order; an unreadable or malformed
// file gives none.
std::vector<SpawnPoint> readSpawnPoints(const std::string& levelPath);

// The same on the entity text itself.
std::vector<SpawnPoint> parseSpawnPoints(const std::string& entities);
