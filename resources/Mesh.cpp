// Construction and release of a mesh, where the types of its bounding sphere and vertex store
// are complete.
#include "resources/Mesh.h"

#include "math/BoundingVolume.h"
#include "raster/VertexBuffer.h"

Mesh::Mesh(Model* owner) : owner(owner) {}

Mesh::~Mesh() = default;
