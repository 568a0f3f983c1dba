// The level file's loading steps: header, tree, visibility, face arrays, materials,
// lightmaps and the leaf meshes with their deformed faces.
#include "resources/BspLoader.h"

#include <cstdio>
#include <set>
#include <string>

#include "resources/BspValidation.h"
#include "resources/LightmapBuilder.h"
#include "resources/Level.h"
#include "resources/MeshDeforms.h"
#include "resources/TextureBinding.h"

// DataMount is given a reference to *dataFiles_, so the file table must be built first. The member
// order in the class matters too: dataMount_ is declared later and is therefore destroyed first.
BspLoader::BspLoader(Level& level, const char* baseDirectory) : level_(level), baseDirectory_(baseDirectory)
{
    if (!mountedName(baseDirectory_.text())) {
        dataFiles_ = std::make_unique<DataFiles>(std::vector<std::string>{baseDirectory_.text()});
        dataMount_ = std::make_unique<DataMount>(baseDirectory_.text(), *dataFiles_);
    }
}

// The order carries dependencies: every reading step needs the header from open, the cluster and
// geometry checks need the leaves from readTree, and buildMeshes stores pointers into the arrays
// of allocateFaceArrays. An exception leaves the Level filled only up to the failing step.
void BspLoader::load(const char* mapName)
{
    open(mapName);
    readTree();
    readVisibility();
    allocateFaceArrays();
    buildMaterials();
    buildLightmaps();
    readGeometry();
    buildMeshes();
    close();
}

void BspLoader::open(const char* mapName)
{
    // Nothing is inserted or appended, so the base directory must end in a separator and mapName
    // must carry its extension: "data/" and "a.bsp" give "data/maps/a.bsp".
    String path = baseDirectory_ + "maps/" + mapName;
    if (!fileExists(path.text()))
        throw "Could not find BSP file";
    file_.open(path.text());
    fileSize_ = file_.size();
    readBytes(0, &header_, sizeof header_);
    // Must precede every readLump, which uses the offsets and lengths of the directory without
    // testing them itself.
    checkLumps(header_, fileSize_);
}

void BspLoader::readTree()
{
    level_.leaves = readLump<BspLeaf>(lumpLeaves);
    level_.planes = readLump<BspPlane>(lumpPlanes);
    level_.nodes = readLump<BspNode>(lumpNodes);
    checkTree(level_.nodes, level_.planes.size(), level_.leaves.size());
}

void BspLoader::readVisibility()
{
    const BspLump& lump = header_.lumps[lumpVisibility];
    // Created before the early return, so a level without visibility data still has an object
    // here, with no rows.
    level_.visibility.reset(new VisibilityData);
    if (lump.length == 0)
        return;  // no rows: every cluster sees every other
    BspVisibilityHeader head{};
    if (lump.length < static_cast<int32_t>(sizeof head))
        throw corruptBspFile;
    readBytes(lump.offset, &head, sizeof head);
    // The counts come from the file, so they are checked before their product sizes the allocation
    // below.
    checkVisibility(head, lump.length);
    std::size_t bytes = static_cast<std::size_t>(head.clusterCount) * head.bytesPerRow;
    VisibilityData& visibility = *level_.visibility;
    visibility.rows.resize(bytes);
    visibility.clusterCount = head.clusterCount;
    visibility.bytesPerRow = head.bytesPerRow;
    readBytes(int64_t{lump.offset} + sizeof head, visibility.rows.data(), bytes);
    checkClusters(level_.leaves, head.bytesPerRow);
}

void BspLoader::allocateFaceArrays()
{
    // Only the directory entry is needed; the faces themselves are read later. A lump of 208 bytes
    // gives 2 faces.
    std::size_t faces = static_cast<uint32_t>(header_.lumps[lumpFaces].length) / sizeof(BspFace);
    // Mesh triangles keep the addresses of elements of these two vectors, so neither may be
    // resized once buildMeshes has run.
    level_.faceStamps.assign(faces, -1);
    level_.faceCounters.assign(faces, 0);
}

void BspLoader::buildMaterials()
{
    ::buildMaterials(level_, readLump<BspTexture>(lumpTextures), baseDirectory_.text(), textureThreads_);
}

void BspLoader::buildLightmaps() { ::buildLightmaps(level_, readLump<BspLightmap>(lumpLightmaps), textureThreads_); }

void BspLoader::readGeometry()
{
    geometry_.vertices = readLump<BspVertex>(lumpVertices);
    // Flipped once, here, so that polygons, triangle meshes and tessellated patches all inherit
    // it: 0.25 becomes 0.75. The lightmap coordinates stay as read.
    for (BspVertex& vertex : geometry_.vertices)
        vertex.texCoord[1] = 1.0f - vertex.texCoord[1];
    geometry_.faces = readLump<BspFace>(lumpFaces);
    geometry_.meshVertices = readLump<int32_t>(lumpMeshVertices);
    geometry_.leafFaces = readLump<int32_t>(lumpLeafFaces);
    checkGeometry(level_.leaves, geometry_);
}

void BspLoader::buildMeshes()
{
    buildLeafMeshes(level_, geometry_);
    // The meshes hold their own copies of the vertices by now, so the file arrays can be dropped
    // before the remaining work.
    geometry_ = BspGeometry();
    // Shared by all meshes of the level, so entries made for one mesh are still there for the
    // next.
    std::set<std::string> loggedShaders;
    for (int i = 0; i < level_.meshes.size(); ++i) {
        prepareMeshDeforms(*level_.meshes[i], loggedShaders);
        level_.meshes[i]->indexFaceRuns();
    }
}

void BspLoader::close() { file_.close(); }

// The division rounds down, so a partial record at the end is not read. An empty lump gives an
// empty vector.
template <typename Record>
std::vector<Record> BspLoader::readLump(int index)
{
    const BspLump& lump = header_.lumps[index];
    std::vector<Record> records(static_cast<uint32_t>(lump.length) / sizeof(Record));
    readBytes(lump.offset, records.data(), records.size() * sizeof(Record));
    return records;
}

void BspLoader::readBytes(int64_t offset, void* destination, std::size_t bytes)
{
    std::FILE* handle = file_.handle();
    // Seeks from the start of the file each time, so no step depends on where the previous one
    // stopped. A short read counts as corruption.
    if (std::fseek(handle, static_cast<long>(offset), SEEK_SET) != 0 ||
        std::fread(destination, 1, bytes, handle) != bytes)
        throw corruptBspFile;
}
