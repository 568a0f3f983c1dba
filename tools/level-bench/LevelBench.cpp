// Loads every map of a prepared data directory and prints the time spent in geometry
// (leaf meshes, patches, normals, spheres) apart from the rest of the load. Each map is
// loaded three times and the fastest load is shown, to damp the noise of a shared machine.
// The data directory is read as the program reads it: loose files over its .pk3 archives,
// opened once before the first load (that time is printed on its own).
//
// Textures are built on --threads N threads (default: as the program builds them).
//
//   level-bench [--threads N] [data directory] [map ...]   default: "Quake 3/" and every maps/*.bsp
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "raster/GammaTables.h"
#include "resources/BspLoader.h"
#include "resources/DataFiles.h"
#include "resources/DataMount.h"
#include "resources/Level.h"
#include "resources/TextureJobs.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int repeats = 3;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Timing {
    double total = 0.0;
    double images = 0.0;    // materials and lightmaps
    double geometry = 0.0;  // leaf meshes
};

Timing loadTimed(Level& level, const std::string& directory, const std::string& map, int threads)
{
    Timing timing;
    Clock::time_point start = Clock::now();
    BspLoader loader(level, directory.c_str());
    loader.setTextureThreads(threads);
    loader.open(map.c_str());
    loader.readTree();
    loader.readVisibility();
    loader.allocateFaceArrays();
    Clock::time_point images = Clock::now();
    loader.buildMaterials();
    loader.buildLightmaps();
    timing.images = millisecondsSince(images);
    loader.readGeometry();
    Clock::time_point geometry = Clock::now();
    loader.buildMeshes();
    timing.geometry = millisecondsSince(geometry);
    loader.close();
    timing.total = millisecondsSince(start);
    return timing;
}

}  // namespace

int main(int argc, char** argv)
{
    initialiseGammaTables();
    int threads = TextureJobs::defaultThreads();
    if (argc > 2 && std::strcmp(argv[1], "--threads") == 0) {
        threads = std::max(1, std::atoi(argv[2]));
        argv[2] = argv[0];
        argc -= 2;
        argv += 2;
    }
    std::string directory = argc > 1 ? argv[1] : "Quake 3/";
    if (directory.back() != '/')
        directory += '/';
    Clock::time_point opening = Clock::now();
    DataFiles files({directory});
    DataMount mount(directory.c_str(), files);
    std::printf("data directory opened in %.1f ms (%d archives)\n", millisecondsSince(opening), files.archiveCount());
    std::vector<std::string> maps(argv + std::min(argc, 2), argv + argc);
    if (maps.empty())
        maps = files.list("maps", ".bsp");

    std::printf("textures built on %d threads\n", threads);
    std::printf("%-24s %8s %8s %10s %10s %10s\n", "map", "leaves", "tris", "geometry", "images", "total");
    double worst = 0.0;
    int failures = 0;
    for (const std::string& map : maps) {
        try {
            std::unique_ptr<Level> level;
            Timing timing;
            for (int run = 0; run < repeats; ++run) {
                level.reset(new Level);
                Timing attempt = loadTimed(*level, directory, map, threads);
                if (run == 0 || attempt.total < timing.total)
                    timing = attempt;
            }
            int64_t triangles = 0;
            for (int32_t i = 0; i < level->meshes.size(); ++i)
                triangles += level->meshes[i]->triangleCount;
            std::printf("%-24s %8zu %8lld %8.1fms %8.1fms %8.1fms\n", map.c_str(), level->leaves.size(),
                        static_cast<long long>(triangles), timing.geometry, timing.images, timing.total);
            worst = std::max(worst, timing.geometry);
        } catch (const char* message) {
            std::printf("%-24s failed: %s\n", map.c_str(), message);
            ++failures;
        } catch (...) {
            std::printf("%-24s failed\n", map.c_str());
            ++failures;
        }
    }
    std::printf("maps %zu, failed %d, slowest geometry %.1f ms\n", maps.size(), failures, worst);
    return 0;
}
