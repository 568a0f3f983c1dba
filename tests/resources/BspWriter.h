// Writes small level files for the loader tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "resources/BspFormat.h"

// Records per lump; the lumps follow the header in directory order. Lumps left empty get
// length 0. A fresh writer holds one node splitting the plane x = 0 into leaves 0 (front)
// and 1 (back), both without faces.
class BspWriter {
public:
    BspWriter();

    // Appends a face and returns its index.
    int32_t addFace(const BspFace& face);
    // A polygon; with meshOffsets (corner numbers, three per triangle) it is triangulated
    // through its mesh vertices instead of as a fan.
    int32_t addPolygon(const std::vector<BspVertex>& corners, int32_t texture = 0, int32_t lightmap = -1,
                       const std::vector<int32_t>& meshOffsets = {});
    int32_t addTriangleMesh(const std::vector<BspVertex>& corners, const std::vector<int32_t>& offsets,
                            int32_t texture = 0);
    int32_t addPatch(const std::vector<BspVertex>& grid, int32_t width, int32_t height);
    // Appends a leaf listing the faces and returns its index.
    int32_t addLeaf(const std::vector<int32_t>& faces, int32_t cluster = 0);
    // Lists the faces in an existing leaf.
    void setLeafFaces(int32_t leaf, const std::vector<int32_t>& faces);
    // A texture record; flags are the compiler's surface flags (bspSurface...).
    void addTexture(const std::string& name, int32_t flags = 0);

    std::vector<uint8_t> bytes() const;
    void write(const std::string& path) const;

    std::vector<BspTexture> textures;
    std::vector<BspPlane> planes;
    std::vector<BspNode> nodes;
    std::vector<BspLeaf> leaves;
    std::vector<int32_t> leafFaces;
    std::vector<BspVertex> vertices;
    std::vector<int32_t> meshVertices;
    std::vector<BspFace> faces;
    std::vector<BspLightmap> lightmaps;
    std::vector<uint8_t> visibility;  // the raw lump
    std::string entities;             // the entity text, written as it is
};

// A vertex with the given position and coordinates, normal (0, 0, 1), colour 0xFFFFFFFF.
BspVertex makeVertex(float x, float y, float z, float u = 0.0f, float v = 0.0f, float s = 0.0f, float t = 0.0f);

// The raw visibility lump: clusterCount rows of bytesPerRow bytes.
std::vector<uint8_t> visibilityLump(int32_t clusterCount, int32_t bytesPerRow, const std::vector<uint8_t>& rows);

// A fresh directory below the working directory, with a "maps/" folder; returns it with a
// trailing "/".
std::string makeDataDirectory(const std::string& name);

void writeFile(const std::string& path, const std::string& contents);

// An uncompressed 24-bit Targa picture of width x height pixels of one colour.
void writeTarga(const std::string& path, int width, int height, uint8_t blue, uint8_t green, uint8_t red);
