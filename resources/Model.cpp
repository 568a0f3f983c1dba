// Model placement, its mesh and material lists, and its own frustum-culled draw.
#include "resources/Model.h"

#include "app/Globals.h"
#include "app/Viewport.h"
#include "math/BoundingVolume.h"
#include "math/Camera.h"
#include "raster/RenderContext.h"
#include "raster/VertexPipeline.h"
#include "resources/Texture.h"
#include "resources/TextureBinding.h"

Model::~Model() { delete boundingVolume; }

Matrix Model::worldMatrix() const { return translation(position) * rotation(angles); }

Mesh* Model::addMesh()
{
    Mesh* mesh = new Mesh(this);
    meshes.append(mesh);
    return mesh;
}

Material* Model::addTexture(const char* path)
{
    Material* material = new Material;
    materials.append(material);
    material->texture = loadTexture(path).release();
    return material;
}

void Model::draw()
{
    if (app::currentViewport == nullptr || app::currentViewport->camera == nullptr)
        throw 0;
    // Without a volume nothing is culled and every plane is clipped against.
    int mask = PlaneMaskAll;
    if (boundingVolume != nullptr) {
        const Camera& camera = *app::currentViewport->camera;
        // (view * world) maps model space into view space, where the planes
        // live; the planes move back by its transpose.
        Matrix modelToView = camera.viewMatrix() * worldMatrix();
        Frustum frustum;
        for (int k = 0; k < Frustum::Count; ++k)
            frustum.planes[k] = transformPlaneByInverse(modelToView, camera.frustum.planes[k]);
        mask = boundingVolume->planeMask(frustum);
        if ((mask & PlaneMaskVisible) == 0)
            return;
    }
    app::renderContext->clipState.planeMask = mask;
    for (int32_t i = 0; i < meshes.size(); ++i)
        drawMesh(*app::renderContext, meshes[i]);
}
