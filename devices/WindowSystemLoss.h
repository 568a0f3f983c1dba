// What the program says when its window system goes away under it.
#pragma once

// From now on a lost connection to the X server is written to DebugLog.txt and to stderr before
// the process ends with exit code 1 (as it always ends then). Does nothing on other systems.
void reportLossOfWindowSystem();
