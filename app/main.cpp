// The entry point: one Application, its message pump, and the last word on failures.
#include "app/Application.h"
#include "app/LogFile.h"

int main()
{
    try {
        Application application(640, 480, "Halvenor", windowFullscreen);
        try {
            application.pump();
        } catch (...) {
            application.tearDown();
            throw;
        }
        application.tearDown();
    } catch (const char* message) {
        debugLog.write("%s", message);
        debugLog.write("\n");
    } catch (...) {
        debugLog.write("Unknown fatal error\n");
    }
    return 0;
}
