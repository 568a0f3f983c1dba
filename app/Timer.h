// The clock of the frame loop: seconds from the performance counter, read afresh every time.
#pragma once

namespace app {

double now();

}  // namespace app
