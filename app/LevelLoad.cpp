// Loading the chosen level and placing the camera.
#include "app/LevelLoad.h"

#include <exception>
#include <memory>
#include <thread>

#include "app/CommandLine.h"
#include "app/Globals.h"
#include "app/LevelSource.h"
#include "app/LogFile.h"
#include "app/StartPoint.h"
#include "math/Camera.h"
#include "resources/DataFiles.h"
#include "resources/DataMount.h"
#include "resources/Level.h"
#include "resources/SpawnPoints.h"

namespace app {

namespace {

// The data stays mounted for the rest of the run; a later load replaces it.
std::unique_ptr<DataMount> mountedData;
std::unique_ptr<DataFiles> levelData;

// A log write holds at most 255 characters; a line about long paths goes in pieces.
void logInPieces(const std::string& line)
{
    const std::size_t piece = 200;
    for (std::size_t at = 0; at < line.size(); at += piece)
        debugLog.write("%s", line.substr(at, piece).c_str());
}

// A load running on its own thread, into a level and a camera of its own.
struct LoadInBackground {
    LoadInBackground() : level(new Level), thread([this] { run(); }) {}
    ~LoadInBackground()
    {
        if (thread.joinable())
            thread.join();
    }
    LoadInBackground(const LoadInBackground&) = delete;
    LoadInBackground& operator=(const LoadInBackground&) = delete;

    void run()
    {
        try {
            loadChosenLevel(*level, camera);
        } catch (...) {
            failure = std::current_exception();
        }
    }

    std::unique_ptr<Level> level;
    Camera camera;
    std::exception_ptr failure;
    std::thread thread;
};

// Declared after the mounts it makes, so that it ends first should the process end during a load.
std::unique_ptr<LoadInBackground> backgroundLoad;

}  // namespace

void startLoadingChosenLevel()
{
    abandonLoadingChosenLevel();
    backgroundLoad = std::make_unique<LoadInBackground>();
}

void takeChosenLevel(std::unique_ptr<Level>& level, Camera& camera)
{
    if (!backgroundLoad) {
        loadChosenLevel(*level, camera);
        return;
    }
    std::unique_ptr<LoadInBackground> finished = std::move(backgroundLoad);
    finished->thread.join();
    if (finished->failure)
        std::rethrow_exception(finished->failure);
    level = std::move(finished->level);
    camera.position = finished->camera.position;
    camera.angles = finished->camera.angles;
}

void abandonLoadingChosenLevel() { backgroundLoad.reset(); }

void loadChosenLevel(Level& level, Camera& camera)
{
    const LevelSource source = chooseLevelSource(commandLine);
    logInPieces(source.logLine);
    mountedData.reset();
    levelData = std::make_unique<DataFiles>(source.directories);
    mountedData = std::make_unique<DataMount>(source.baseDirectory().c_str(), *levelData);
    level.load(source.baseDirectory().c_str(), source.mapFile.c_str());
    std::vector<SpawnPoint> spawns;
    if (!isDefaultMap(source.mapFile))
        spawns = readSpawnPoints(source.baseDirectory() + "maps/" + source.mapFile);
    const StartPoint start = startPointOf(level, source.mapFile, spawns);
    camera.position = start.position;
    camera.angles = {0, 0, start.heading};
}

}  // namespace app
