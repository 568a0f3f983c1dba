// The level's load entry points; the loading steps are in BspLoader.
#include "resources/Level.h"

#include "resources/BspLoader.h"

void Level::load(const char* baseDirectory, const char* mapName)
{
    BspLoader loader(*this, baseDirectory);
    loader.load(mapName);
}

void Level::load(const char* mapName) { load("", mapName); }

Level::~Level() = default;
