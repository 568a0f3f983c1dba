// The first frame's level load: the level the command line (or the defaults) chose, read
// through the data lookup, and the camera put at its start point.
#pragma once

class Camera;
class Level;

namespace app {

// Throws what the load throws; logs the choice of data where it is not the plain default.
void loadChosenLevel(Level& level, Camera& camera);

}  // namespace app
