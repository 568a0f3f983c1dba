// Where the BSP walk hands each surviving leaf mesh.
#include "scene/LeafDrawing.h"

#include "app/Globals.h"
#include "raster/RenderContext.h"

void (*drawLeafMesh)(Mesh* mesh) = drawMeshThroughPipeline;

void drawMeshThroughPipeline(Mesh* mesh)
{
    app::renderContext->drawMesh(mesh);
}
