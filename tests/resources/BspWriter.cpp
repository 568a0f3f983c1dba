// Serialisation of test levels and the small files around them.
#include "BspWriter.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace {

// Records are written as they lie in memory, so each Record type must have exactly the layout of
// the file. The lump starts at the current end of the file, which makes the order of the calls the
// order of the data; no padding is added between lumps.
template <typename Record>
void appendLump(std::vector<uint8_t>& file, BspLump& lump, const std::vector<Record>& records)
{
    lump.offset = static_cast<int32_t>(file.size());
    lump.length = static_cast<int32_t>(records.size() * sizeof(Record));
    const uint8_t* data = reinterpret_cast<const uint8_t*>(records.data());
    file.insert(file.end(), data, data + lump.length);
}

}  // namespace

BspWriter::BspWriter()
{
    planes.push_back(BspPlane{{1.0f, 0.0f, 0.0f}, 0.0f});
    // A negative child names a leaf as -1 - leaf, so -1 is leaf 0 and -2 is leaf 1. The two
    // addLeaf() calls below must supply those leaves.
    nodes.push_back(BspNode{0, -1, -2, {0, 0, 0}, {0, 0, 0}});
    addLeaf({});
    addLeaf({});
}

int32_t BspWriter::addFace(const BspFace& face)
{
    faces.push_back(face);
    return static_cast<int32_t>(faces.size() - 1);
}

int32_t BspWriter::addPolygon(const std::vector<BspVertex>& corners, int32_t texture, int32_t lightmap,
                              const std::vector<int32_t>& meshOffsets)
{
    BspFace face{};
    face.type = facePolygon;
    face.texture = texture;
    face.lightmap = lightmap;
    // The first indices are the array sizes before the insertions below; read afterwards, they
    // would point past this face's own data.
    face.firstVertex = static_cast<int32_t>(vertices.size());
    face.vertexCount = static_cast<int32_t>(corners.size());
    face.firstMeshVertex = static_cast<int32_t>(meshVertices.size());
    // Without offsets the count stays 0, which marks the polygon as a fan.
    face.meshVertexCount = static_cast<int32_t>(meshOffsets.size());
    vertices.insert(vertices.end(), corners.begin(), corners.end());
    meshVertices.insert(meshVertices.end(), meshOffsets.begin(), meshOffsets.end());
    return addFace(face);
}

int32_t BspWriter::addTriangleMesh(const std::vector<BspVertex>& corners, const std::vector<int32_t>& offsets,
                                   int32_t texture)
{
    BspFace face{};
    face.type = faceTriangleMesh;
    face.texture = texture;
    // -1 stands for no lightmap.
    face.lightmap = -1;
    face.firstVertex = static_cast<int32_t>(vertices.size());
    face.vertexCount = static_cast<int32_t>(corners.size());
    face.firstMeshVertex = static_cast<int32_t>(meshVertices.size());
    face.meshVertexCount = static_cast<int32_t>(offsets.size());
    vertices.insert(vertices.end(), corners.begin(), corners.end());
    meshVertices.insert(meshVertices.end(), offsets.begin(), offsets.end());
    return addFace(face);
}

// The grid is given row by row, width points to a row. Nothing here compares its size with width
// times height, so the caller must keep them in step. The texture index stays 0.
int32_t BspWriter::addPatch(const std::vector<BspVertex>& grid, int32_t width, int32_t height)
{
    BspFace face{};
    face.type = facePatch;
    face.lightmap = -1;
    face.firstVertex = static_cast<int32_t>(vertices.size());
    face.vertexCount = static_cast<int32_t>(grid.size());
    face.patchWidth = width;
    face.patchHeight = height;
    vertices.insert(vertices.end(), grid.begin(), grid.end());
    return addFace(face);
}

// No node refers to the new leaf; a test that wants it reached by the tree must also edit nodes.
int32_t BspWriter::addLeaf(const std::vector<int32_t>& faceList, int32_t cluster)
{
    BspLeaf leaf{};
    leaf.cluster = cluster;
    leaves.push_back(leaf);
    int32_t index = static_cast<int32_t>(leaves.size() - 1);
    setLeafFaces(index, faceList);
    return index;
}

// The list is appended as a new run and the leaf is pointed at it. After two faces for leaf 0 and
// two for leaf 1, leaf 1 starts at entry 2. Listing a leaf again leaves its earlier run in
// leafFaces with nothing pointing to it. The leaf must already exist.
void BspWriter::setLeafFaces(int32_t leaf, const std::vector<int32_t>& faceList)
{
    leaves[leaf].firstLeafFace = static_cast<int32_t>(leafFaces.size());
    leaves[leaf].leafFaceCount = static_cast<int32_t>(faceList.size());
    leafFaces.insert(leafFaces.end(), faceList.begin(), faceList.end());
}

void BspWriter::addTexture(const std::string& name, int32_t flags)
{
    BspTexture record{};
    // The record starts zeroed, so a shorter name ends in zeros. A longer one is cut at the
    // field's size, and a name that fills the field has no terminator.
    std::memcpy(record.name, name.data(), std::min(name.size(), sizeof record.name));
    record.flags = flags;
    textures.push_back(record);
}

// Space for the header is reserved first and filled last, because the offsets are known only once
// every lump has been appended.
std::vector<uint8_t> BspWriter::bytes() const
{
    BspHeader header{};
    std::memcpy(header.magic, "IBSP", 4);
    header.version = 46;
    std::vector<uint8_t> file(sizeof header);
    // Lumps that are not appended below keep this entry, an empty range just behind the header,
    // which lies inside the file.
    for (BspLump& lump : header.lumps)
        lump = BspLump{static_cast<int32_t>(sizeof header), 0};
    appendLump(file, header.lumps[lumpTextures], textures);
    appendLump(file, header.lumps[lumpPlanes], planes);
    appendLump(file, header.lumps[lumpNodes], nodes);
    appendLump(file, header.lumps[lumpLeaves], leaves);
    appendLump(file, header.lumps[lumpLeafFaces], leafFaces);
    appendLump(file, header.lumps[lumpVertices], vertices);
    appendLump(file, header.lumps[lumpMeshVertices], meshVertices);
    appendLump(file, header.lumps[lumpFaces], faces);
    appendLump(file, header.lumps[lumpLightmaps], lightmaps);
    appendLump(file, header.lumps[lumpVisibility], visibility);
    // The text is copied into a vector only to fit appendLump(); no terminating zero is added.
    appendLump(file, header.lumps[lumpEntities], std::vector<char>(entities.begin(), entities.end()));
    std::memcpy(file.data(), &header, sizeof header);
    return file;
}

void BspWriter::write(const std::string& path) const
{
    std::vector<uint8_t> data = bytes();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // A failed open also puts the stream in a failed state, so this one test covers opening and
    // writing.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

BspVertex makeVertex(float x, float y, float z, float u, float v, float s, float t)
{
    BspVertex vertex{};
    vertex.position[0] = x;
    vertex.position[1] = y;
    vertex.position[2] = z;
    vertex.texCoord[0] = u;
    vertex.texCoord[1] = v;
    vertex.lightmapCoord[0] = s;
    vertex.lightmapCoord[1] = t;
    vertex.normal[2] = 1.0f;
    vertex.colour = 0xFFFFFFFFu;
    return vertex;
}

// The two numbers go into the head as given, without being compared with the size of rows.
std::vector<uint8_t> visibilityLump(int32_t clusterCount, int32_t bytesPerRow, const std::vector<uint8_t>& rows)
{
    BspVisibilityHeader head{clusterCount, bytesPerRow};
    std::vector<uint8_t> lump(sizeof head + rows.size());
    std::memcpy(lump.data(), &head, sizeof head);
    // An empty vector may return a null pointer, which memcpy must not receive even for zero
    // bytes.
    if (!rows.empty())
        std::memcpy(lump.data() + sizeof head, rows.data(), rows.size());
    return lump;
}

// Whatever an earlier run left under the same name is deleted, so two fixtures must not share a
// name. The name ends up inside single quotes in a shell command and must not contain one itself.
std::string makeDataDirectory(const std::string& name)
{
    std::string directory = "fixture-" + name + "/";
    std::string command = "rm -rf '" + directory + "'";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("cannot clear " + directory);
    mkdir(directory.c_str(), 0755);
    mkdir((directory + "maps").c_str(), 0755);
    mkdir((directory + "scripts").c_str(), 0755);
    return directory;
}

void writeFile(const std::string& path, const std::string& contents)
{
    // Creates the parent folders from the outside in: for "a/b/c.txt" first "a", then "a/b". The
    // result of mkdir is ignored because the folder often exists already; a real failure shows
    // when the file is opened.
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void writeTarga(const std::string& path, int width, int height, uint8_t blue, uint8_t green, uint8_t red)
{
    // The 18-byte header stays zero except for the fields set below.
    std::string data(18, '\0');
    data[2] = 2;  // uncompressed true colour
    // Sizes are stored as 16 bits with the low byte first: a width of 300 becomes 0x2C, 0x01.
    data[12] = static_cast<char>(width & 0xFF);
    data[13] = static_cast<char>(width >> 8);
    data[14] = static_cast<char>(height & 0xFF);
    data[15] = static_cast<char>(height >> 8);
    data[16] = 24;
    // Pixels are stored blue first. Since all are equal, the row order of the format does not
    // matter to the tests.
    for (int i = 0; i < width * height; ++i) {
        data.push_back(static_cast<char>(blue));
        data.push_back(static_cast<char>(green));
        data.push_back(static_cast<char>(red));
    }
    writeFile(path, data);
}
