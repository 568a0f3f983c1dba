// Release of a mesh's triangles, bounding sphere and vertex store.
#include "resources/Mesh.h"

#include "math/BoundingVolume.h"
#include "raster/VertexBuffer.h"

Mesh::~Mesh()
{
    delete[] triangles;
    delete boundingSphere;
    delete vertexBuffer;
}
