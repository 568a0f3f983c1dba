// The spawn points of a level file's entity text.
#include "tools/halvenor-bench/SpawnPoints.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "resources/BspFormat.h"

namespace {

// Reads the next quoted string at or after position; false when there is none before a '}'.
bool nextQuoted(const std::string& text, std::size_t& position, std::string& value)
{
    // Stops at whichever comes first, a quote or the closing brace. At a brace the position stays
    // put, and the caller's search for the next '{' carries on from there.
    std::size_t open = text.find_first_of("\"}", position);
    if (open == std::string::npos || text[open] == '}')
        return false;
    // Looks for a quote alone, so a brace inside a quoted value does not end the entity.
    std::size_t close = text.find('"', open + 1);
    if (close == std::string::npos)
        return false;
    value = text.substr(open + 1, close - open - 1);
    position = close + 1;
    return true;
}

bool isSpawnClass(const std::string& name)
{
    return name == "info_player_deathmatch" || name == "info_player_start";
}

}  // namespace

std::vector<SpawnPoint> parseSpawnPoints(const std::string& entities)
{
    std::vector<SpawnPoint> points;
    std::size_t position = 0;
    while ((position = entities.find('{', position)) != std::string::npos) {
        ++position;
        std::map<std::string, std::string> fields;
        std::string key, value;
        // Keys and values alternate, and a key without a value is dropped. When a key repeats, the
        // last value wins.
        while (nextQuoted(entities, position, key) && nextQuoted(entities, position, value))
            fields[key] = value;
        // Indexing the map gives an empty string for an absent key, so an entity without a class
        // name is skipped here and one without an origin fails the three-number check below.
        if (!isSpawnClass(fields["classname"]))
            continue;
        SpawnPoint point = {{0, 0, 0}, 0};
        if (std::sscanf(fields["origin"].c_str(), "%f %f %f", &point.origin.x, &point.origin.y,
                        &point.origin.z) != 3)
            continue;
        // A missing or unreadable angle becomes 0.
        point.yawDegrees = std::strtof(fields["angle"].c_str(), nullptr);
        points.push_back(point);
    }
    return points;
}

std::vector<SpawnPoint> readSpawnPoints(const std::string& levelPath)
{
    std::FILE* file = std::fopen(levelPath.c_str(), "rb");
    if (!file)
        return {};
    BspHeader header;
    std::string entities;
    if (std::fread(&header, sizeof header, 1, file) == 1) {
        const BspLump& lump = header.lumps[lumpEntities];
        // The offset and length come from the file, so they are checked before use; a length must
        // be under 64 MiB (1 << 26 bytes) before memory is reserved for it.
        if (lump.offset >= 0 && lump.length > 0 && lump.length < (1 << 26) &&
            std::fseek(file, lump.offset, SEEK_SET) == 0) {
            entities.resize(std::size_t(lump.length));
            // Shrinks the text to what was really read, in case the file ends early.
            entities.resize(std::fread(&entities[0], 1, entities.size(), file));
        }
    }
    std::fclose(file);
    // A short header or a refused lump arrives here as empty text and gives an empty list.
    return parseSpawnPoints(entities);
}
