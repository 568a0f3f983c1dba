// halvenor-bench: renders a level along a fixed camera path into a memory display at 640x480
// and prints frame-time figures. Reads "Microcode.dat" from the current directory.
//   halvenor-bench [--data DIR] [--map NAME.bsp] [--frames N] [--view X,Y,Z,YAW[,PITCH]] [--threads N]
//                  [--screenshot FILE.png]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/Globals.h"
#include "app/LevelSource.h"
#include "app/LogFile.h"
#include "app/Screenshot.h"
#include "app/Viewport.h"
#include "devices/HeadlessDisplay.h"
#include "devices/TextOverlay.h"
#include "math/Camera.h"
#include "raster/ColorBuffer.h"
#include "raster/FrameBands.h"
#include "raster/Rasterizer.h"
#include "raster/RenderContext.h"
#include "raster/RenderStatistics.h"
#include "resources/DataFiles.h"
#include "resources/DataMount.h"
#include "resources/Level.h"
#include "resources/SpawnPoints.h"
#include "scene/ShaderAnimation.h"
#include "scene/LevelDraw.h"

namespace {

// Renders a level frame by frame into memory and reports how long the frames took. The options
// choose between a path that turns once around at the spawn points and one fixed view. run builds
// the display, depth buffer, rasterizer and camera, hands them to the drawing code through the app
// globals, loads the level and then repeats one sequence per frame: place the camera, draw,
// present, collect the statistics and reset them. Scene time follows the frame number and not the
// clock, so the speed of the machine does not change the animation.
const int screenWidth = 640;
const int screenHeight = 480;
const float pi = 3.14159265358979323846f;
// Spawn origins sit near the floor; the camera looks from about eye height.
const float eyeHeight = 40.0f;

struct Options {
    std::vector<std::string> data;  // empty: "Quake 3/"
    std::string baseDirectory;      // the first data directory, where the level is loaded from
    std::string map = "q3dm7.bsp";
    int frames = 2000;
    // Tells an explicit --frames from the default, because --view lowers the count just when none
    // was given.
    bool framesGiven = false;
    std::string screenshot;
    // --view: every frame from this eye instead of the spawn-point path.
    bool fixedView = false;
    Vector viewPosition{0, 0, 0};
    float viewYawDegrees = 0;
    float viewPitchDegrees = 0;
    int threads = defaultThreadCount();
};

// "X,Y,Z,YAW[,PITCH]": four or five numbers separated by commas, nothing else.
bool parseView(const std::string& text, Options& options)
{
    // A pitch that is left out keeps its 0. For "420,-150,50,90" the loop stops at the end of the
    // text with count 4, and the view looks level along +y.
    float values[5] = {0, 0, 0, 0, 0};
    int count = 0;
    const char* at = text.c_str();
    while (count < 5) {
        char* end = nullptr;
        values[count] = std::strtof(at, &end);
        // strtof leaves end at the start when it finds no number, which also catches an empty
        // field such as "1,,3,4". Infinities and NaN are refused because they would spoil the
        // camera position.
        if (end == at || !std::isfinite(values[count]))
            return false;
        ++count;
        if (*end == '\0')
            break;
        if (*end != ',')
            return false;
        at = end + 1;
    }
    if (count < 4 || *at == '\0')
        return false;
    // The options are changed after the checks, so refused text leaves them as they were.
    options.fixedView = true;
    options.viewPosition = {values[0], values[1], values[2]};
    options.viewYawDegrees = values[3];
    options.viewPitchDegrees = values[4];
    return true;
}

void usage()
{
    std::fprintf(stderr, "usage: halvenor-bench [--data DIR]... [--map NAME] [--frames N] [--view X,Y,Z,YAW[,PITCH]]\n"
                         "                      [--threads N] [--screenshot FILE.png]\n"
                         "  DIR is laid out like \"Quake 3/\": loose files over the .pk3 archives it holds (the map\n"
                         "  is maps/NAME.bsp in either); later --data directories override earlier ones. NAME is\n"
                         "  \"oa_dm4\" or \"maps/oa_dm4.bsp\". Default \"Quake 3/\", q3dm7, 2000 frames. The camera "
                         "visits every spawn point of the map and turns a\n"
                         "  full circle at each. ms_worst leaves out the first frame and frames that compiled a\n"
                         "  routine; pixels and triangles are means per frame. The screenshot is the frame\n"
                         "  that drew the most polygons. --view keeps the eye at X,Y,Z (level units) looking along\n"
                         "  YAW degrees counter-clockwise from +x (90 looks along +y) and PITCH degrees up; it\n"
                         "  renders 2 frames unless --frames is given and the screenshot is the last frame.\n"
                         "  Time advances 1/60 s per frame; a fixed view prints no frame rate into the picture.\n"
                         "  --threads N draws each frame with N threads (1 to 64; default the cores, at most 8;\n"
                         "  with 1 or 2 the depths in front come first, so hidden pixels are left out).\n");
}

bool parseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        // Each option takes a value, so the arguments go in pairs and a last one standing alone is
        // refused.
        if (i + 1 >= argc)
            return false;
        std::string value = argv[++i];
        if (option == "--data")
            options.data.push_back(value);
        else if (option == "--map")
            options.map = app::mapFileOf(value);
        else if (option == "--frames") {
            options.frames = std::atoi(value.c_str());
            options.framesGiven = true;
        } else if (option == "--view") {
            if (!parseView(value, options))
                return false;
        } else if (option == "--screenshot")
            options.screenshot = value;
        else if (option == "--threads") {
            // Text that is not a number reads as 0 and so fails the range check; --frames is
            // caught the same way by the final test of this method.
            options.threads = std::atoi(value.c_str());
            if (options.threads < 1 || options.threads > 64)
                return false;
        } else
            return false;
    }
    if (options.data.empty())
        options.data.push_back("Quake 3/");
    // Paths are built by plain joining, as in baseDirectory + "maps/", so each directory must end
    // with a slash. The default is added before this loop and the base directory is taken after
    // it.
    for (std::string& directory : options.data)
        if (directory.empty() || directory.back() != '/')
            directory += '/';
    options.baseDirectory = options.data.front();
    // Two is enough for a worst time, since the first frame is left out of that figure. Placed
    // after the loop, so the order of --view and --frames does not matter.
    if (options.fixedView && !options.framesGiven)
        options.frames = 2;
    return options.frames > 0;
}

// Where the camera stands for one frame, with both angles in radians and pitch growing upwards.
struct PathPoint {
    Vector position;
    float heading;
    float pitch = 0;
};

// Frames are shared out over the spawn points; at each the camera turns once around.
PathPoint pathAt(const std::vector<SpawnPoint>& spawns, int frame, int frames)
{
    // The list must not be empty, because the next line divides by its size; run adds a point of
    // its own when none was found.
    int stops = int(spawns.size());
    // With 2000 frames and 7 points this is 285. With fewer frames than points it is 1, and the
    // later points are not visited.
    int perStop = std::max(1, frames / stops);
    // The limit hands the remainder to the last point: in that example frame 1995 would otherwise
    // give stop 7, past the end.
    int stop = std::min(stops - 1, frame / perStop);
    int step = frame - stop * perStop;
    // The last stop turns over its longer share, here 2000 - 1710 = 290 frames, so that it too
    // makes one full circle.
    int stepsHere = stop == stops - 1 ? frames - stop * perStop : perStop;
    const SpawnPoint& spawn = spawns[stop];
    // Heading 0 looks along +y and grows to the right; yaw 0 looks along +x and grows to the left.
    float heading = pi / 2 - spawn.yawDegrees * pi / 180 + 2 * pi * float(step) / float(stepsHere);
    return {{spawn.origin.x, spawn.origin.y, spawn.origin.z + eyeHeight}, heading};
}

PathPoint viewPoint(const Options& options)
{
    // Converts from yaw to heading: a yaw of 90 degrees gives heading 0, along +y, and a yaw of 0
    // gives pi / 2, along +x.
    return {options.viewPosition, pi / 2 - options.viewYawDegrees * pi / 180, options.viewPitchDegrees * pi / 180};
}

double milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

int run(const Options& options)
{
    HeadlessDisplay display(screenWidth, screenHeight);
    ColorBuffer depth(screenWidth, screenHeight, 16);
    TextOverlay overlay(&display);
    Rasterizer rasterizer(&display);
    // As the program draws: through the bands, whatever the threads.
    FrameBands bands(options.threads);
    rasterizer.bands = &bands;
    RenderContext context;
    context.clipState.planeMask = -1;
    // These globals point at locals of this method, so nothing may draw through them once it has
    // returned.
    app::display = &display;
    app::depthBuffer = &depth;
    app::textOverlay = &overlay;
    app::rasterizer = &rasterizer;
    app::renderContext = &context;

    Camera camera;
    camera.setFieldOfView(pi / 2);
    camera.frustum.planes[Frustum::Near].d = -10;
    camera.frustum.planes[Frustum::Far].d = 5000;
    Viewport viewport;
    viewport.display = &display;
    viewport.camera = &camera;
    viewport.width = float(screenWidth);
    viewport.height = float(screenHeight);
    app::currentViewport = &viewport;

    std::fprintf(stderr, "loading %smaps/%s\n", options.baseDirectory.c_str(), options.map.c_str());
    DataFiles files(options.data);
    // Not named again, but it stays alive until the end of the method. Being declared before the
    // level, it is also destroyed after it.
    DataMount mount(options.baseDirectory.c_str(), files);
    Level level;
    level.load(options.baseDirectory.c_str(), options.map.c_str());
    std::vector<SpawnPoint> spawns = readSpawnPoints(options.baseDirectory + "maps/" + options.map);
    // Keeps pathAt from dividing by zero. The eye height is taken off here because pathAt adds it
    // back, which puts the eye at a height of 50.
    if (spawns.empty())
        spawns.push_back({{420, -150, 50 - eyeHeight}, 90});
    std::fprintf(stderr, "%zu spawn points, %d meshes\n", spawns.size(), level.meshes.size());

    // The busiest frame of the path stands for the map: most polygons drawn.
    std::vector<std::uint32_t> screenshot;
    // Below any real count, so the first frame is kept even if it drew no polygons.
    int busiest = -1;
    std::vector<double> times;
    std::vector<bool> compiled;
    double pixels = 0;
    double triangles = 0;
    double passes = 0;
    double blended = 0;
    int states = 0;
    float shownRate = 0;
    auto started = std::chrono::steady_clock::now();
    for (int frame = 0; frame < options.frames; ++frame) {
        PathPoint point = options.fixedView ? viewPoint(options) : pathAt(spawns, frame, options.frames);
        camera.position = point.position;
        // The camera's x angle turns the forward axis down as it grows.
        camera.angles = {-point.pitch, 0, point.heading};
        // Compared with the count after the frame, to mark the frames in which routines were
        // added.
        int routinesBefore = rasterizer.routineCount();

        // The timed part runs from lock to present and includes the overlay text. Gathering
        // statistics, copying the screenshot and printing progress stay outside it.
        auto frameStart = std::chrono::steady_clock::now();
        display.lock();
        rasterizer.clearDepth(depth);
        // A fixed step of time per frame, so that the pictures repeat from run to run.
        animateMaterials(level, frame / 60.0);
        // The same time that the materials were given, so both kinds of animation stay in step:
        // frame 90 is 1.5 seconds for each.
        rasterizer.surfaceSeconds = frame / 60.0;
        drawLevel(level);
        rasterizer.finishFrame();
        display.unlock();
        // A fixed view leaves the rate out, so that its picture repeats from run to run.
        if (!options.fixedView)
            overlay.print(0, 0, "%.1f", double(shownRate));
        display.present();
        auto frameEnd = std::chrono::steady_clock::now();

        times.push_back(milliseconds(frameEnd - frameStart));
        compiled.push_back(rasterizer.routineCount() != routinesBefore);
        // The counters are shared and hold this frame's work, so they must be read before the
        // reset below. These figures are summed for the means, while the state count keeps its
        // maximum.
        pixels += renderStatistics.areaSum;
        triangles += renderStatistics.polygonCount;
        passes += renderStatistics.passCount;
        blended += renderStatistics.blendedPixels;
        states = std::max(states, renderStatistics.stateCount);
        // A fixed view keeps its last frame. On the path a frame must beat the best so far, so the
        // earliest of equal frames stays.
        bool keep = options.fixedView ? frame + 1 == options.frames : renderStatistics.polygonCount > busiest;
        if (!options.screenshot.empty() && keep) {
            busiest = renderStatistics.polygonCount;
            // A copy, because the next frame draws over the display's memory. It is taken after
            // the overlay text was printed.
            screenshot = display.memory();
        }
        renderStatistics.reset();
        ++app::frameNumber;
        // Counts all time since the loop began, including the work between frames, so this rate
        // can be lower than the fps in the final report. It appears in the following frame's
        // picture, and the first frame shows 0.0.
        double elapsed = milliseconds(frameEnd - started) / 1000;
        shownRate = elapsed > 0 ? float((frame + 1) / elapsed) : 0;
        // The carriage return rewrites one progress line. The stop number repeats the division in
        // pathAt, plus 1 for counting from one.
        if (frame % 50 == 0 || frame + 1 == options.frames)
            std::fprintf(stderr, "\rframe %d/%d  stop %d/%zu  %.1f fps", frame + 1, options.frames,
                         std::min(int(spawns.size()), frame / std::max(1, options.frames / int(spawns.size())) + 1),
                         spawns.size(), double(shownRate));
    }
    std::fprintf(stderr, "\n");
    // The picture is empty unless --screenshot was given.
    if (!screenshot.empty() && !writePng(options.screenshot, screenshot.data(), screenWidth, screenHeight, screenWidth))
        std::fprintf(stderr, "cannot write %s\n", options.screenshot.c_str());

    double seconds = 0;
    double worst = 0;
    int compileFrames = 0;
    for (std::size_t i = 0; i < times.size(); ++i) {
        seconds += times[i] / 1000;
        // Frames that compiled are counted but kept out of the worst time, as is the first frame.
        // All of them still count in the total and the median. If no frame qualifies, the worst
        // time stays 0.
        if (compiled[i])
            ++compileFrames;
        else if (i > 0)
            worst = std::max(worst, times[i]);
    }
    std::vector<double> sorted = times;
    // Puts just the middle element in its place, which is cheaper than a full sort. It works on a
    // copy because times must keep its frame order for the first-frame figure below.
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    double median = sorted[sorted.size() / 2];
    // times has at least one entry, as parseOptions refuses a frame count below 1.
    std::printf("first frame %.2f ms, %d frames compiled routines\n", times[0], compileFrames);
    std::printf("frames=%d seconds=%.3f fps=%.1f ms_median=%.3f ms_worst=%.3f pixels=%.0f triangles=%.0f "
                "passes=%.0f blended=%.0f states=%d routines=%d threads=%d\n",
                options.frames, seconds, options.frames / seconds, median, worst, pixels / options.frames,
                triangles / options.frames, passes / options.frames, blended / options.frames, states,
                rasterizer.routineCount(), options.threads);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, options)) {
        usage();
        return 2;
    }
    // Failures thrown as plain text are printed as they are, and anything else gets a general
    // message; both end with exit code 1. The messages open with a newline to get clear of the
    // unfinished progress line.
    try {
        return run(options);
    } catch (const char* message) {
        std::fprintf(stderr, "\nhalvenor-bench: %s\n", message);
    } catch (...) {
        std::fprintf(stderr, "\nhalvenor-bench: failure while rendering\n");
    }
    return 1;
}
