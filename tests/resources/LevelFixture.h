// A data directory of its own per test and a level loaded from a written file.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BspWriter.h"
#include "math/Vector.h"
#include "raster/GammaTables.h"
#include "raster/VertexBuffer.h"
#include "resources/Level.h"

// Names the data directory after the suite and the test, so different tests do not write over each
// other's maps. The level is a member and lives until the test ends, as do the meshes taken from
// it.
class LevelFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Lightmaps pass through gammaTable during a load, so the tables have to be filled first.
        initialiseGammaTables();
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        directory = makeDataDirectory(std::string(test->test_suite_name()) + "-" + test->name());
    }

    // Returns the fixture's own level; tests that load several maps in a loop create a new Level
    // for each.
    Level& load(const BspWriter& writer)
    {
        writer.write(directory + "maps/test.bsp");
        level.load(directory.c_str(), "test.bsp");
        return level;
    }

    static Vector position(const Mesh& mesh, int32_t i)
    {
        const VertexBuffer& buffer = *mesh.vertexBuffer;
        return {buffer.x[i], buffer.y[i], buffer.z[i]};
    }

    static Vector normal(const Mesh& mesh, int32_t i)
    {
        const VertexBuffer& buffer = *mesh.vertexBuffer;
        return {buffer.nx[i], buffer.ny[i], buffer.nz[i]};
    }

    std::string directory;
    Level level;
};

// The three vertex indices, printable by the test macros.
inline std::vector<int32_t> corners(const MeshTriangle& triangle)
{
    return {triangle.vertexIndices[0], triangle.vertexIndices[1], triangle.vertexIndices[2]};
}
