// Construction and release of a mesh, where the types of its bounding sphere, vertex store and
// deformed faces are complete.
#include "resources/Mesh.h"

#include "math/BoundingVolume.h"
#include "raster/VertexBuffer.h"
#include "resources/MeshDeforms.h"

Mesh::Mesh(Model* owner) : owner(owner) {}

Mesh::~Mesh() = default;
