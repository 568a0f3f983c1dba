// The first frame's level load: the level the command line (or the defaults) chose, read
// through the data lookup, and the camera put at its start point.
#pragma once

#include <memory>

class Camera;
class Level;

namespace app {

// Throws what the load throws; logs the choice of data where it is not the plain default.
void loadChosenLevel(Level& level, Camera& camera);

// Starts loadChosenLevel on a thread of its own, into a level of its own, so that the window and
// the display come up meanwhile. Until takeChosenLevel the caller leaves the data lookup, the
// texture loaders and the level alone (what the display needs from files it loads before).
void startLoadingChosenLevel();

// The level and the camera's start: those of the load started before, once it is done, or else
// loaded now. Throws what the load threw.
void takeChosenLevel(std::unique_ptr<Level>& level, Camera& camera);

// Waits for a load started before and drops it: nothing may be loading when the process ends.
void abandonLoadingChosenLevel();

}  // namespace app
