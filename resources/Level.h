// A level loaded from a BSP file: the tree, the visibility rows and one mesh per leaf.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "resources/BspFormat.h"
#include "resources/Model.h"
#include "resources/VisibilityData.h"

class Level : public Model {
public:
    Level() = default;
    ~Level() override;

    // Reads baseDirectory + "maps/" + mapName. Throws "Could not find BSP file" when it is
    // missing and corruptBspFile (BspValidation.h) when its contents cannot be trusted.
    void load(const char* baseDirectory, const char* mapName);
    void load(const char* mapName) override;

    std::vector<BspNode> nodes;
    std::vector<BspPlane> planes;
    std::vector<BspLeaf> leaves;  // leaf i owns mesh i
    std::unique_ptr<VisibilityData> visibility;
    // One element per face of the file: frame of the last complete drawing (initially -1) and
    // triangles handed on in the current frame (initially 0). Triangles point into them, so
    // they are sized once at load and never resized.
    std::vector<int32_t> faceStamps;
    std::vector<int32_t> faceCounters;

private:
    // A level is drawn by the tree walk (scene/LevelDraw.h), not by the model's own culling.
    using Model::draw;
};
