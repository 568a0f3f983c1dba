// The entry point: the command line, one Application, its message pump, and the last word on failures.
#include <cstdio>
#include <string>

#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/Globals.h"
#include "app/LevelLoad.h"
#include "app/LogFile.h"
#include "app/Window.h"
#include "devices/TextOverlay.h"

namespace {

const int usageExitCode = 2;
const int noDisplayExitCode = 1;

// The level loads while SDL, the window and the display start. The font is read first: the
// loading screen needs it, and the data lookup is the load's alone until the load is taken.
void startLoadingTheLevel()
{
    app::textOverlay->loadFont();
    app::startLoadingChosenLevel();
}

}  // namespace

int main(int argc, char** argv)
{
    std::string error;
    if (!app::parseCommandLine(argc, argv, app::commandLine, error)) {
        std::fprintf(stderr, "halvenor: %s\n%s", error.c_str(), app::commandLineHelp());
        return usageExitCode;
    }
    if (app::commandLine.help) {
        std::fputs(app::commandLineHelp(), stdout);
        return 0;
    }
    try {
        // Whatever ends the run, the level is not loading any more when main returns.
        struct AbandonLoadAtTheEnd {
            ~AbandonLoadAtTheEnd() { app::abandonLoadingChosenLevel(); }
        } abandonLoad;
        Application application(640, 480, "Halvenor", app::windowFlagsOf(app::commandLine),
                                app::windowScaleOf(app::commandLine), startLoadingTheLevel);
        try {
            application.pump();
        } catch (...) {
            application.tearDown();
            throw;
        }
        application.tearDown();
    } catch (const NoDisplayError& error) {
        std::fprintf(stderr, "halvenor: %s\n", error.reason);
        debugLog.write("%s\n", error.reason);
        return noDisplayExitCode;
    } catch (const char* message) {
        debugLog.write("%s", message);
        debugLog.write("\n");
    } catch (...) {
        debugLog.write("Unknown fatal error\n");
    }
    return 0;
}
