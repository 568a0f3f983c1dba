// The spawn points of a level file's entity text, read through the data lookup.
#include "resources/SpawnPoints.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "resources/BspFormat.h"
#include "resources/File.h"

namespace {

// Far beyond the entity text of any real level; a larger lump is not read.
const int32_t maximumEntityBytes = 1 << 26;

// Reads the next quoted string at or after position; false when there is none before a '}'.
bool nextQuoted(const std::string& text, std::size_t& position, std::string& value)
{
    std::size_t open = text.find_first_of("\"}", position);
    if (open == std::string::npos || text[open] == '}')
        return false;
    std::size_t close = text.find('"', open + 1);
    if (close == std::string::npos)
        return false;
    value = text.substr(open + 1, close - open - 1);
    position = close + 1;
    return true;
}

bool isSpawnClass(const std::string& name) { return name == "info_player_deathmatch" || name == "info_player_start"; }

}  // namespace

std::vector<SpawnPoint> parseSpawnPoints(const std::string& entities)
{
    std::vector<SpawnPoint> points;
    std::size_t position = 0;
    while ((position = entities.find('{', position)) != std::string::npos) {
        ++position;
        std::map<std::string, std::string> fields;
        std::string key, value;
        while (nextQuoted(entities, position, key) && nextQuoted(entities, position, value))
            fields[key] = value;
        if (!isSpawnClass(fields["classname"]))
            continue;
        SpawnPoint point = {{0, 0, 0}, 0};
        if (std::sscanf(fields["origin"].c_str(), "%f %f %f", &point.origin.x, &point.origin.y, &point.origin.z) != 3)
            continue;
        point.yawDegrees = std::strtof(fields["angle"].c_str(), nullptr);
        point.deathmatch = fields["classname"] == "info_player_deathmatch";
        points.push_back(point);
    }
    return points;
}

std::vector<SpawnPoint> readSpawnPoints(const std::string& levelPath)
{
    std::string entities;
    try {
        File file(levelPath.c_str());
        BspHeader header;
        if (std::fread(&header, sizeof header, 1, file.handle()) != 1)
            return {};
        const BspLump& lump = header.lumps[lumpEntities];
        if (lump.offset < 0 || lump.length <= 0 || lump.length >= maximumEntityBytes ||
            std::fseek(file.handle(), lump.offset, SEEK_SET) != 0)
            return {};
        entities.resize(std::size_t(lump.length));
        entities.resize(std::fread(&entities[0], 1, entities.size(), file.handle()));
    } catch (int) {
        return {};  // logged by File
    }
    return parseSpawnPoints(entities);
}
