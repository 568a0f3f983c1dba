// Reads a level file into a Level, one step per lump in a fixed order.
#pragma once

#include <cstdint>
#include <vector>

#include "resources/BspFormat.h"
#include "resources/BspMeshBuilder.h"
#include "resources/File.h"
#include "resources/String.h"

class Level;

// The file is open only while the loader lives; it is closed on every way out. Every
// failed bounds check throws "Corrupt BSP file".
class BspLoader {
public:
    BspLoader(Level& level, const char* baseDirectory);

    // All steps below, in this order.
    void load(const char* mapName);

    // Throws "Could not find BSP file" when baseDirectory + "maps/" + mapName is missing.
    void open(const char* mapName);
    void readTree();  // leaves, planes, nodes
    void readVisibility();
    void allocateFaceArrays();
    void buildMaterials();
    void buildLightmaps();
    void readGeometry();  // vertices (t replaced by 1 - t), faces, mesh vertices, leaf faces
    void buildMeshes();
    void close();

private:
    template <typename Record>
    std::vector<Record> readLump(int index);
    void readBytes(int64_t offset, void* destination, std::size_t bytes);

    Level& level_;
    String baseDirectory_;
    File file_;
    BspHeader header_{};
    int64_t fileSize_ = 0;
    BspGeometry geometry_;
};
