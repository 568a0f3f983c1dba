// Reads a level file into a Level, one step per lump in a fixed order.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "resources/BspFormat.h"
#include "resources/BspMeshBuilder.h"
#include "resources/DataFiles.h"
#include "resources/DataMount.h"
#include "resources/File.h"
#include "resources/String.h"

class Level;

// The file is open only while the loader lives; it is closed on every way out. Every
// failed bounds check throws corruptBspFile (BspValidation.h). Unless the base directory
// already lies under a mounted data directory, the loader mounts it for its own life, so that
// every file of the level is found in any letter case and in the directory's archives.
class BspLoader {
public:
    BspLoader(Level& level, const char* baseDirectory);

    // The threads buildMaterials and buildLightmaps build textures on; 0, the default, is
    // TextureJobs::defaultThreads().
    void setTextureThreads(int threads) { textureThreads_ = threads; }

    // All steps below, in this order.
    void load(const char* mapName);

    // Throws "Could not find BSP file" when baseDirectory + "maps/" + mapName is no file.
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
    std::unique_ptr<DataFiles> dataFiles_;
    std::unique_ptr<DataMount> dataMount_;
    File file_;
    BspHeader header_{};
    int64_t fileSize_ = 0;
    BspGeometry geometry_;
    int textureThreads_ = 0;
};
