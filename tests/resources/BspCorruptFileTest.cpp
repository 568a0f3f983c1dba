// Damaged level files are rejected with "Corrupt BSP file", the file closed, before any
// index is followed outside its lump.
#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "LevelFixture.h"
#include "resources/BspValidation.h"

namespace {

using BspCorruptFileTest = LevelFixture;

// The count includes the "." and ".." entries and the descriptor of the listing itself, so a
// single result means little. Only the difference between two calls tells whether a file stayed
// open.
int openDescriptors()
{
    int count = 0;
    if (DIR* listing = opendir("/proc/self/fd")) {
        while (readdir(listing))
            ++count;
        closedir(listing);
    }
    return count;
}

// A level using every lump the loader reads: two leaves with a polygon, a triangle mesh and
// a patch, a lightmap and two clusters of visibility.
BspWriter completeLevel()
{
    // The damage tables index into this level, so its order matters. Faces are 0 polygon, 1
    // triangle mesh, 2 patch; their vertices are 0 to 3, 4 to 6 and 7 to 15. New geometry has to
    // go at the end or the tables will damage something else.
    BspWriter writer;
    writer.addTexture("textures/none");
    int32_t polygon = writer.addPolygon(
        {makeVertex(0, 0, 0), makeVertex(1, 0, 0), makeVertex(1, 1, 0), makeVertex(0, 1, 0)}, 0, 0);
    int32_t mesh = writer.addTriangleMesh({makeVertex(0, 0, 1), makeVertex(1, 0, 1), makeVertex(1, 1, 1)}, {0, 1, 2});
    std::vector<BspVertex> grid;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            grid.push_back(makeVertex(static_cast<float>(i), static_cast<float>(j), 2.0f));
    int32_t patch = writer.addPatch(grid, 3, 3);
    writer.setLeafFaces(0, {polygon, mesh});
    writer.setLeafFaces(1, {patch, polygon});
    writer.leaves[1].cluster = 1;
    writer.lightmaps.resize(1);
    // Two clusters with one byte per row. 0x03 sets bits 0 and 1, so each cluster sees both.
    writer.visibility = visibilityLump(2, 1, {0x03, 0x03});
    return writer;
}

// A tree of depth nodes, each the front child of the one before; the last splits leaves 0 and 1.
std::vector<BspNode> chainOfNodes(int depth)
{
    // A negative child is a leaf, stored as -1 - leaf: -1 is leaf 0 and -2 is leaf 1. For depth 3
    // the children are (1, -1), (2, -1), (-1, -2). Leaf 0 is repeated as the back child, so only
    // the nodes form a strict tree.
    std::vector<BspNode> nodes;
    for (int i = 0; i < depth; ++i)
        nodes.push_back(BspNode{0, i + 1 < depth ? i + 1 : -1, i + 1 < depth ? -1 : -2, {}, {}});
    return nodes;
}

// Damage to the records before they are written. The writer then lays out the file from the
// changed records, so the lump directory stays consistent and the fault lies in the record alone.
struct Damage {
    // Printed with a failure, as the table row cannot be told from the assertion otherwise.
    const char* what;
    std::function<void(BspWriter&)> apply;
};

// Each row is applied to its own completeLevel(), and most change a single value to sit just past
// a limit or below zero. A row therefore shows that its particular check exists, not just that a
// badly broken file is refused.
const Damage writerDamages[] = {
    {"node plane beyond the planes", [](BspWriter& w) { w.nodes[0].plane = 1; }},
    {"negative node plane", [](BspWriter& w) { w.nodes[0].plane = -1; }},
    {"child node beyond the nodes", [](BspWriter& w) { w.nodes[0].front = 1; }},
    {"child leaf beyond the leaves", [](BspWriter& w) { w.nodes[0].back = -3; }},
    {"root as its own child", [](BspWriter& w) { w.nodes[0].front = 0; }},
    {"node with two parents",
     [](BspWriter& w) {
         // Both children name node 1, which is valid and in range. Only a check that a node is
         // reached once can reject this.
         w.nodes[0].front = 1;
         w.nodes[0].back = 1;
         w.nodes.push_back(BspNode{0, -1, -2, {}, {}});
     }},
    {"no nodes", [](BspWriter& w) { w.nodes.clear(); }},
    {"leaf faces beyond the lump", [](BspWriter& w) { w.leaves[1].leafFaceCount = 3; }},
    {"negative first leaf face", [](BspWriter& w) { w.leaves[0].firstLeafFace = -1; }},
    {"negative leaf face count", [](BspWriter& w) { w.leaves[0].leafFaceCount = -1; }},
    {"leaf face naming a missing face", [](BspWriter& w) { w.leafFaces[0] = 3; }},
    {"negative face index", [](BspWriter& w) { w.leafFaces[1] = -1; }},
    {"polygon vertices beyond the lump", [](BspWriter& w) { w.faces[0].vertexCount = 20; }},
    {"negative first vertex", [](BspWriter& w) { w.faces[0].firstVertex = -1; }},
    {"mesh vertices beyond the lump", [](BspWriter& w) { w.faces[1].meshVertexCount = 6; }},
    {"mesh vertex beyond the vertices", [](BspWriter& w) { w.meshVertices[2] = 100; }},
    {"mesh vertex before the vertices", [](BspWriter& w) { w.meshVertices[0] = -5; }},
    {"polygon mesh vertices beyond the lump",
     [](BspWriter& w) {
         // Entries 2 to 4 are asked for, but the triangle mesh's list ends at entry 2.
         w.faces[0].firstMeshVertex = 2;
         w.faces[0].meshVertexCount = 3;
     }},
    // Vertex 4 + 4 exists, so only the polygon's own corner range rejects it.
    {"polygon mesh vertex beyond its corners",
     [](BspWriter& w) {
         // The polygon has four corners, 0 to 3, so index 4 is the first one past them.
         w.faces[0].meshVertexCount = 3;
         w.meshVertices[1] = 4;
     }},
    {"patch grid beyond the vertices", [](BspWriter& w) { w.faces[2].firstVertex = 10; }},
    {"patch point not a number", [](BspWriter& w) { w.vertices[8].position[2] = std::nanf(""); }},
    {"patch point far outside the world", [](BspWriter& w) { w.vertices[12].position[0] = 1e30f; }},
    {"patch point just beyond 2^18", [](BspWriter& w) { w.vertices[10].position[1] = 262145.0f; }},
    {"polygon corner just beyond 2^18", [](BspWriter& w) { w.vertices[2].position[0] = 262145.0f; }},
    {"polygon corner infinite", [](BspWriter& w) { w.vertices[0].position[2] = -HUGE_VALF; }},
    {"triangle mesh corner below -2^18", [](BspWriter& w) { w.vertices[5].position[1] = -262200.0f; }},
    {"triangle mesh corner not a number", [](BspWriter& w) { w.vertices[6].position[0] = std::nanf(""); }},
    {"texture index beyond 16 bits", [](BspWriter& w) { w.faces[0].texture = 40000; }},
    {"lightmap index beyond 16 bits", [](BspWriter& w) { w.faces[1].lightmap = -40000; }},
    {"visibility rows beyond the lump",
     [](BspWriter& w) {
         // Two rows of two bytes need four bytes and only two follow.
         w.visibility = visibilityLump(2, 2, {1, 1});
     }},
    {"visibility rows too narrow", [](BspWriter& w) { w.visibility = visibilityLump(9, 1, std::vector<uint8_t>(9)); }},
    {"negative cluster count", [](BspWriter& w) { w.visibility = visibilityLump(-1, 1, {}); }},
    {"visibility lump shorter than its head",
     [](BspWriter& w) {
         // Three bytes cannot hold even the first 32-bit count, so the length has to be checked
         // before the head is read.
         w.visibility = {1, 0, 0};
     }},
    {"leaf cluster beyond its row", [](BspWriter& w) { w.leaves[1].cluster = 8; }},
    {"tree deeper than the walk can go", [](BspWriter& w) { w.nodes = chainOfNodes(deepestBspTree + 1); }},
};

// Damage to the written bytes: lump directory entries and truncation.
struct ByteDamage {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> apply;
};

// The directory starts at byte 8, after the magic and the version, with eight bytes for each lump:
// lump 3 is at 8 + 24 = 32. The file must already hold the whole header, as the position is not
// checked here.
void setLump(std::vector<uint8_t>& file, int lump, int32_t offset, int32_t length)
{
    BspLump entry{offset, length};
    std::memcpy(file.data() + 8 + 8 * lump, &entry, sizeof entry);
}

// Lets a row keep the true offset and damage only the length.
BspLump lumpOf(const std::vector<uint8_t>& file, int lump)
{
    BspLump entry;
    std::memcpy(&entry, file.data() + 8 + 8 * lump, sizeof entry);
    return entry;
}

// These rows need the finished bytes because the writer works out offsets and lengths itself. In
// the wrapping row, 0x7FFFFFF0 twice gives -32 in 32-bit arithmetic, which would pass a plain test
// of the end against the file size. A negative offset or length can likewise give an end inside
// the file, so each has to be checked by itself.
const ByteDamage byteDamages[] = {
    {"faces lump past the end",
     [](std::vector<uint8_t>& f) { setLump(f, lumpFaces, lumpOf(f, lumpFaces).offset, 1 << 20); }},
    {"negative lump offset", [](std::vector<uint8_t>& f) { setLump(f, lumpVertices, -4, 44); }},
    {"negative lump length", [](std::vector<uint8_t>& f) { setLump(f, lumpLeaves, 144, -48); }},
    {"offset plus length wrapping around",
     [](std::vector<uint8_t>& f) { setLump(f, lumpLightmaps, 0x7FFFFFF0, 0x7FFFFFF0); }},
    {"textures lump past the end",
     [](std::vector<uint8_t>& f) { setLump(f, lumpTextures, static_cast<int32_t>(f.size()), 72); }},
    {"file cut inside the header", [](std::vector<uint8_t>& f) { f.resize(100); }},
    {"file cut inside the last lump", [](std::vector<uint8_t>& f) { f.resize(f.size() - 1); }},
};

// Failures here are non-fatal, so one bad row does not hide the rows after it. DIRECTORY must end
// with a slash, as the path is simply appended.
void expectCorrupt(const std::string& directory, const std::vector<uint8_t>& bytes, const char* what)
{
    std::string path = directory + "maps/test.bsp";
    writeFile(path, std::string(bytes.begin(), bytes.end()));
    // Counted after the file is written and closed, so a difference can only come from the load.
    int before = openDescriptors();
    // The level is still alive at the last check, so a file closed only by its destructor would be
    // counted as left open.
    Level level;
    try {
        level.load(directory.c_str(), "test.bsp");
        ADD_FAILURE() << what << ": loaded";
    } catch (const char* message) {
        // Compares the text, since the thrown pointer need not be the one of this literal.
        EXPECT_STREQ(message, "Corrupt BSP file") << what;
    } catch (...) {
        ADD_FAILURE() << what << ": unexpected exception";
    }
    EXPECT_EQ(openDescriptors(), before) << what << ": file left open";
}

// The control for the damage tables: if this level did not load, every rejection below would pass
// for the wrong reason.
TEST_F(BspCorruptFileTest, TheUndamagedLevelLoadsAndIsClosed)
{
    int before = openDescriptors();
    Level& loaded = load(completeLevel());
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(loaded.meshes.size(), 2);
    EXPECT_EQ(loaded.meshes[1]->triangleCount, 4);
}

TEST_F(BspCorruptFileTest, CoordinatesUpToTwoToTheEighteenLoad)
{
    BspWriter writer = completeLevel();
    // 2^18 is exact in a float and so is 262145, the value the damage table rejects, so the two
    // tests meet at the bound without rounding.
    const float bound = 262144.0f;
    // One bound for each kind of face, with both signs, because each kind has rejected coordinates
    // in the table.
    writer.vertices[1].position[0] = bound;              // polygon
    writer.vertices[4].position[1] = -bound;             // triangle mesh
    writer.vertices[9].position[2] = bound;              // patch
    // Appended last so that the earlier indices hold. Coordinates are checked through the faces
    // that use them, not over the whole lump.
    writer.vertices.push_back(makeVertex(1e30f, 0, 0));  // used by no face
    Level& loaded = load(writer);
    const VertexBuffer& buffer = *loaded.meshes[0]->vertexBuffer;
    // Exact equality: coordinates at the bound reach the vertex buffer without being clamped or
    // scaled.
    EXPECT_EQ(*std::max_element(buffer.x, buffer.x + buffer.count), bound);
    EXPECT_EQ(*std::min_element(buffer.y, buffer.y + buffer.count), -bound);
}

TEST_F(BspCorruptFileTest, ClustersOfNoneOrPastTheCountAndTheDeepestTreeLoad)
{
    // Two clusters in rows of one byte: clusters 2 to 7 still fit the row.
    for (int32_t cluster : {-2, -7, -9, INT32_MIN, 2, 7}) {
        BspWriter writer = completeLevel();
        // A negative cluster means none and is never looked up. A byte has eight bits, so 7 is the
        // last that fits, and the damage table rejects 8.
        writer.leaves[0].cluster = cluster;
        // Exactly the permitted depth; one node more is rejected in the table.
        writer.nodes = chainOfNodes(deepestBspTree);
        // A new level for each cluster, so nothing from the previous load can satisfy the checks.
        Level fresh;
        writer.write(directory + "maps/test.bsp");
        try {
            fresh.load(directory.c_str(), "test.bsp");
        } catch (const char* message) {
            ADD_FAILURE() << "cluster " << cluster << ": " << message;
            // The checks below would read a level that did not load.
            continue;
        }
        // The value is kept as written, and negative ones are not folded into -1.
        EXPECT_EQ(fresh.leaves[0].cluster, cluster);
        EXPECT_EQ(fresh.nodes.size(), std::size_t{deepestBspTree});
    }
}

TEST_F(BspCorruptFileTest, DamagedRecordsAreRejected)
{
    for (const Damage& damage : writerDamages) {
        // Built anew for each row, since the damage changes the writer in place.
        BspWriter writer = completeLevel();
        damage.apply(writer);
        expectCorrupt(directory, writer.bytes(), damage.what);
    }
}

TEST_F(BspCorruptFileTest, DamagedDirectoryAndTruncatedFilesAreRejected)
{
    for (const ByteDamage& damage : byteDamages) {
        // Written out from an undamaged level first, then damaged, the reverse of the test above.
        std::vector<uint8_t> bytes = completeLevel().bytes();
        damage.apply(bytes);
        expectCorrupt(directory, bytes, damage.what);
    }
}

TEST_F(BspCorruptFileTest, UnreadLumpsAndIgnoredFacesAreNotChecked)
{
    BspWriter writer = completeLevel();
    BspFace billboard{};
    billboard.type = faceBillboard;
    // This first vertex and this texture index would both be rejected on a polygon. The leaf names
    // the billboard, so the loader does meet it and passes over it by its type.
    billboard.firstVertex = 1 << 30;
    billboard.texture = 1 << 20;
    writer.setLeafFaces(0, {0, writer.addFace(billboard)});
    std::vector<uint8_t> bytes = writer.bytes();
    // A negative offset and one far past the end would be refused in a lump that the loader reads.
    setLump(bytes, lumpEntities, -1, 1 << 30);
    setLump(bytes, lumpBrushes, 1 << 30, 12);
    std::memcpy(bytes.data(), "XXXX", 4);  // magic and version are not validated
    writeFile(directory + "maps/test.bsp", std::string(bytes.begin(), bytes.end()));
    // Loads the file directly, because the fixture's load() takes a writer and could not carry the
    // changes made to the bytes.
    level.load(directory.c_str(), "test.bsp");
    // The two triangles of the four-cornered polygon; the billboard adds none.
    EXPECT_EQ(level.meshes[0]->triangleCount, 2);
}

}  // namespace
