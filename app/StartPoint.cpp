// The start point of the walk-through.
#include "app/StartPoint.h"

#include <algorithm>

#include "app/LevelSource.h"
#include "resources/Level.h"
#include "scene/LevelDraw.h"

namespace app {

namespace {

const Vector fixedStart = {420, -150, 50};
const float pi = 3.14159265358979323846f;

bool liesInAClusterOf(const Level& level, const Vector& point)
{
    if (level.nodes.empty())
        return false;
    int32_t leaf = findLeaf(level, point);
    return leaf >= 0 && static_cast<std::size_t>(leaf) < level.leaves.size() && level.leaves[leaf].cluster >= 0;
}

}  // namespace

StartPoint startPointOf(const Level& level, const std::string& mapFile, const std::vector<SpawnPoint>& spawns)
{
    if (isDefaultMap(mapFile) || spawns.empty() || liesInAClusterOf(level, fixedStart))
        return {fixedStart, 0};
    // The first deathmatch spawn point, else the first player start. An entity's angle turns
    // counter-clockwise from +x; the camera's heading clockwise from +y.
    auto deathmatch = std::find_if(spawns.begin(), spawns.end(), [](const SpawnPoint& s) { return s.deathmatch; });
    const SpawnPoint& spawn = deathmatch != spawns.end() ? *deathmatch : spawns.front();
    return {spawn.origin, pi / 2 - spawn.yawDegrees * pi / 180};
}

}  // namespace app
