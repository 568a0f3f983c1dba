// Where the BSP walk hands each surviving leaf mesh: the vertex pipeline, or a recorder in tests.
#pragma once

class Mesh;

// Called with the render context's clip mask already set to the leaf's plane mask.
extern void (*drawLeafMesh)(Mesh* mesh);

// The default: the render context's drawMesh.
void drawMeshThroughPipeline(Mesh* mesh);
