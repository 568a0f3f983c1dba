// Bounded mutation of level files: every damaged file either loads into meshes whose
// indices and coordinates stay inside their bounds and that the tree walk draws, or is
// rejected with "Corrupt BSP file". Run under
// AddressSanitizer (-DHALVENOR_SANITIZE=ON) for the memory checks; HALVENOR_FUZZ_ITERATIONS
// sets the number of inputs and HALVENOR_FUZZ_MAP the real map mutated.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <unordered_set>

#include "LevelFixture.h"
#include "app/Globals.h"
#include "app/Viewport.h"
#include "math/BoundingVolume.h"
#include "math/Camera.h"
#include "raster/RenderContext.h"
#include "resources/File.h"
#include "scene/LeafDrawing.h"
#include "scene/LevelDraw.h"
#include "tests/resources/PreparedData.h"

namespace {

// The draws pick(10) in Mutator index this table, so the bound there must change together with the
// number of entries here.
const int readLumps[] = {lumpTextures, lumpPlanes,       lumpNodes, lumpLeaves,    lumpLeafFaces,
                         lumpVertices, lumpMeshVertices, lumpFaces, lumpLightmaps, lumpVisibility};

// A value that atoi cannot read gives 0; no input is then run and the closing expectations in
// fuzz() fail.
int iterations(int fallback)
{
    const char* configured = std::getenv("HALVENOR_FUZZ_ITERATIONS");
    return configured ? std::atoi(configured) : fallback;
}

// One seed drives every choice, so the seed printed in a failure message, applied to the same
// original file, rebuilds the damaged input in the same build.
class Mutator {
public:
    explicit Mutator(uint32_t seed) : random_(seed) {}

    void mutate(std::vector<uint8_t>& file)
    {
        // Each input gets one to four changes. They stop early once a truncation leaves less than
        // a header, because recordField() reads the lump directory straight from the buffer and
        // relies on it being complete.
        int count = 1 + pick(4);
        for (int i = 0; i < count && file.size() >= sizeof(BspHeader); ++i) {
            // The weights out of six are: one random byte 1, a boundary integer in a record 2, a
            // special float 1, a directory word 1, and the last sixth is shared between truncation
            // and a fully random word.
            switch (pick(6)) {
            case 0:
                file[pick(file.size())] = static_cast<uint8_t>(random_());
                break;
            case 1:
            case 2:
                // Both arguments draw from random_, and C++ leaves the order in which they are
                // evaluated open, so another compiler may turn the same seed into different bytes.
                setWord(file, recordField(file), interestingInt(file));
                break;
            case 3:
                setFloat(file, recordField(file));
                break;
            case 4:  // a directory entry's offset or length
                // Directory entries follow the 8 bytes of magic and version and take 8 bytes each.
                // Entry 3 therefore has its offset at byte 32 and its length at byte 36.
                setWord(file, 8 + 8 * readLumps[pick(10)] + 4 * pick(2), interestingInt(file));
                break;
            default:
                // A quarter of these cases truncate. pick() stays below its bound, so the new size
                // is strictly smaller and may be 0.
                if (pick(4) == 0)
                    file.resize(pick(file.size()));
                else
                    setWord(file, recordField(file), static_cast<int32_t>(random_()));
                break;
            }
        }
    }

private:
    // Returns a number from 0 to bound - 1. A bound of 0 gives 0 instead of a division by zero.
    std::size_t pick(std::size_t bound) { return bound == 0 ? 0 : random_() % bound; }

    // A 4-byte aligned position inside one of the lumps the loader reads.
    std::size_t recordField(const std::vector<uint8_t>& file)
    {
        // The entry may already hold damage from an earlier change to the same file, so it is
        // checked below before it is used as a position.
        BspLump lump;
        std::memcpy(&lump, file.data() + 8 + 8 * readLumps[pick(10)], sizeof lump);
        // The sum is formed in 64 bits because a damaged offset and length can exceed the 32-bit
        // range together. An unusable lump falls back to one of the 34 directory words, the
        // offsets and lengths of 17 entries.
        if (lump.offset < 0 || lump.length < 4 || int64_t{lump.offset} + lump.length > int64_t(file.size()))
            return 8 + 4 * pick(34);
        // Alignment counts from the start of the lump, and a tail shorter than 4 bytes is never
        // chosen: offset 144 with length 10 gives 144 or 148.
        return static_cast<std::size_t>(lump.offset) + 4 * pick(static_cast<std::size_t>(lump.length) / 4);
    }

    // The values sit where range checks tend to differ by one: around zero, at the 16-bit and
    // 32-bit limits and at the size of the file. As a node's child, -1 and -2 name leaves 0 and 1,
    // as in the node BspWriter starts with.
    int32_t interestingInt(const std::vector<uint8_t>& file)
    {
        const int32_t values[] = {0,
                                  1,
                                  -1,
                                  -2,
                                  -7,
                                  -9,
                                  2,
                                  3,
                                  4,
                                  5,
                                  7,
                                  8,
                                  0x7FFF,
                                  0x8000,
                                  -0x8001,
                                  0xFFFF,
                                  0x10000,
                                  0x7FFFFFFF,
                                  INT32_MIN,
                                  static_cast<int32_t>(file.size()),
                                  static_cast<int32_t>(file.size()) - 1,
                                  1 << 20};
        int32_t value = values[pick(sizeof values / sizeof values[0])];
        // The shift runs from -32 to 31. The sum is unsigned because signed overflow is undefined:
        // 0x7FFFFFFF shifted by 1 becomes INT32_MIN.
        if (pick(3) == 0)  // a near miss, wrapping around like the file's 32-bit words
            value = static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(pick(64)) - 32u);
        return value;
    }

    // A position without room for 4 bytes is skipped, which leaves the file as it was. The copy
    // goes through memcpy because a damaged lump offset need not be aligned.
    void setWord(std::vector<uint8_t>& file, std::size_t at, int32_t value)
    {
        if (at + 4 <= file.size())
            std::memcpy(file.data() + at, &value, 4);
    }

    void setFloat(std::vector<uint8_t>& file, std::size_t at)
    {
        // 262144 is the largest magnitude runOne() accepts for a coordinate, so the list holds
        // that limit and the next whole number beyond it on both sides, besides the values that
        // are not finite.
        const float values[] = {std::nanf(""), HUGE_VALF, -HUGE_VALF, 1e30f,     -1e30f,    0.0f,
                                -0.0f,         3e5f,      262144.0f,  262145.0f, -262145.0f};
        float value = values[pick(sizeof values / sizeof values[0])];
        if (at + 4 <= file.size())
            std::memcpy(file.data() + at, &value, 4);
    }

    std::mt19937 random_;
};

// The walk of a loaded level, with the camera at the centre of each mesh in turn (and at the
// origin), hands on only meshes of the level.
void walkFromEveryMesh(Level& level, uint32_t seed)
{
    // The lambda installed below uses these two without capturing them, which it can do only
    // because they are static. They keep their contents between calls and so are reset for every
    // level.
    static std::unordered_set<const Mesh*> meshes;
    static bool foreign;
    meshes.clear();
    for (int32_t m = 0; m < level.meshes.size(); ++m)
        meshes.insert(level.meshes[m]);
    foreign = false;
    RenderContext context;
    Camera camera;
    Viewport viewport;
    viewport.camera = &camera;
    viewport.width = 640;
    viewport.height = 480;
    // Both globals point at objects of this call, so they must be cleared again before it returns.
    app::renderContext = &context;
    app::currentViewport = &viewport;
    // The hook only records a stray mesh; the verdict comes after the walk, once the globals are
    // restored.
    drawLeafMesh = [](Mesh* mesh) { foreign = foreign || meshes.count(mesh) == 0; };
    // The origin comes first, followed by at most 63 mesh centres, which bounds the time spent on
    // a large level. Meshes without a bounding sphere are passed over.
    std::vector<Vector> positions{{0, 0, 0}};
    for (int32_t m = 0; m < level.meshes.size() && positions.size() < 64; ++m)
        if (level.meshes[m]->boundingSphere)
            positions.push_back(level.meshes[m]->boundingSphere->centre);
    for (const Vector& position : positions) {
        camera.position = position;
        // Catching the message here lets control reach the lines that restore the hook and the
        // globals.
        try {
            drawLevel(level);
        } catch (const char* message) {
            ADD_FAILURE() << "seed " << seed << ": the walk threw " << message;
            break;
        }
    }
    drawLeafMesh = drawMeshThroughPipeline;
    app::renderContext = nullptr;
    app::currentViewport = nullptr;
    EXPECT_FALSE(foreign) << "seed " << seed << ": the walk handed on a mesh of no leaf";
}

// An input that ends in an exception of another type than a message counts in neither field.
struct Outcomes {
    int loaded = 0;
    int rejected = 0;
};

// Loads one mutated file; a successful load must leave every triangle inside its mesh.
void runOne(const std::string& directory, const std::vector<uint8_t>& bytes, uint32_t seed, Outcomes& outcomes)
{
    // Every input overwrites the same file, so after a run the last one tried is still on disk.
    writeFile(directory + "maps/fuzz.bsp", std::string(bytes.begin(), bytes.end()));
    Level level;
    try {
        level.load(directory.c_str(), "fuzz.bsp");
    } catch (const char* message) {
        // Another message is reported as a failure, yet the input still counts as rejected and the
        // run goes on.
        EXPECT_STREQ(message, "Corrupt BSP file") << "seed " << seed;
        ++outcomes.rejected;
        return;
    } catch (...) {
        ADD_FAILURE() << "seed " << seed << ": unexpected exception";
        return;
    }
    ++outcomes.loaded;
    // The loader makes one mesh per leaf. A failed ASSERT leaves only this function; the loop in
    // fuzz() then stops because it looks for a fatal failure.
    ASSERT_EQ(level.meshes.size(), static_cast<int32_t>(level.leaves.size())) << "seed " << seed;
    for (int32_t m = 0; m < level.meshes.size(); ++m) {
        const Mesh& mesh = *level.meshes[m];
        for (int32_t t = 0; t < mesh.triangleCount; ++t)
            for (int32_t index : mesh.triangles[t].vertexIndices)
                ASSERT_TRUE(index >= 0 && index < mesh.vertexBuffer->count) << "seed " << seed;
        // A mesh may have no vertex buffer, hence the test in the condition. A coordinate that is
        // not a number fails as well, since every ordered comparison with it is false.
        for (int32_t i = 0; mesh.vertexBuffer && i < mesh.vertexBuffer->count; ++i)
            for (float coordinate : {mesh.vertexBuffer->x[i], mesh.vertexBuffer->y[i], mesh.vertexBuffer->z[i]})
                ASSERT_LE(std::fabs(coordinate), 262144.0f) << "seed " << seed;
    }
    walkFromEveryMesh(level, seed);
}

// Each input starts from a fresh copy of the original, so damage does not pile up from one input
// to the next and a single seed is enough to repeat one.
void fuzz(const std::string& directory, const std::vector<uint8_t>& original, int count, const char* what)
{
    Outcomes outcomes;
    for (int i = 0; i < count && !::testing::Test::HasFatalFailure(); ++i) {
        // The multiplier is odd, so different values of i give different seeds modulo 2^32: 0
        // gives 17 and 1 gives 2654435778.
        uint32_t seed = static_cast<uint32_t>(i) * 2654435761u + 17u;
        std::vector<uint8_t> bytes = original;
        Mutator(seed).mutate(bytes);
        runOne(directory, bytes, seed, outcomes);
    }
    std::cout << what << ": " << count << " inputs, " << outcomes.loaded << " loaded, " << outcomes.rejected
              << " rejected\n";
    // Both outcomes must occur. If nothing loaded, the checks on meshes and the walk never ran; if
    // nothing was rejected, the damage never reached what the loader verifies.
    EXPECT_GT(outcomes.loaded, 0);
    EXPECT_GT(outcomes.rejected, 0);
}

using BspFuzzTest = LevelFixture;

TEST_F(BspFuzzTest, MutatedSyntheticLevelsLoadOrAreRejected)
{
    // The level holds one face of each kind the writer can add, plus a lightmap and visibility
    // data, so that the changes have records to hit in all the lumps of readLumps.
    BspWriter writer;
    writer.addTexture("textures/none");
    std::vector<BspVertex> grid;
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 3; ++i)
            grid.push_back(makeVertex(static_cast<float>(i), static_cast<float>(j), (i + j) % 2 * 3.0f));
    int32_t patch = writer.addPatch(grid, 3, 5);
    int32_t polygon = writer.addPolygon(
        {makeVertex(0, 0, 0), makeVertex(4, 0, 0), makeVertex(4, 4, 0), makeVertex(0, 4, 0)}, 0, 0);
    // The six offsets describe the same triangle twice with opposite winding.
    int32_t mesh = writer.addTriangleMesh({makeVertex(0, 0, 1), makeVertex(1, 0, 1), makeVertex(1, 1, 1)},
                                          {0, 1, 2, 2, 1, 0});
    writer.setLeafFaces(0, {polygon, patch});
    writer.setLeafFaces(1, {mesh, polygon});
    writer.leaves[1].cluster = 1;
    writer.lightmaps.resize(1);
    // Two clusters with one byte per row: 0x03 lets cluster 0 see both clusters, and 0x02 lets
    // cluster 1 see only itself.
    writer.visibility = visibilityLump(2, 1, {0x03, 0x02});
    fuzz(directory, writer.bytes(), iterations(400), "synthetic level");
}

TEST_F(BspFuzzTest, MutatedRealLevelsLoadOrAreRejected)
{
    const char* map = std::getenv("HALVENOR_FUZZ_MAP") ? std::getenv("HALVENOR_FUZZ_MAP") : "oa_ctf2.bsp";
#ifdef HALVENOR_QUAKE3_DATA
    std::string data = HALVENOR_QUAKE3_DATA;
#else
    std::string data;
#endif
    std::vector<uint8_t> original;
    // An empty data path, or a map that cannot be read, skips the test instead of failing it.
    if (data.empty() || !readPreparedFile(data, std::string("maps/") + map, original))
        GTEST_SKIP() << "no prepared level data (run scripts/prepare-data.sh)";
    // Textures are not part of the fixture directory, so only the level file is exercised.
    fuzz(directory, original, iterations(60), map);
}

}  // namespace
