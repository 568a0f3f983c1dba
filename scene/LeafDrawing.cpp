// Where the BSP walk hands each surviving leaf mesh.
#include "scene/LeafDrawing.h"

#include "app/Globals.h"
#include "raster/RenderContext.h"
#include "raster/VertexPipeline.h"

void (*drawLeafMesh)(Mesh* mesh) = drawMeshThroughPipeline;

void drawMeshThroughPipeline(Mesh* mesh) { drawMesh(*app::renderContext, mesh); }
