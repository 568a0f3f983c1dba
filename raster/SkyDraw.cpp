// Sky faces: each clipped sky polygon is cut along the edges of a box around the eye, and each piece
// is drawn once with the image of its box face, or with the first cloud layer, cut finer, where there
// is no box image. The cloud layers that follow, and all of them where the box has an image, are
// drawn over that in their stages' blends and in stage order: the face is cut as finely as the
// clouds are and each cell drawn once per layer at the same depth. The pieces keep the screen
// position and depth of the sky face itself, so the sky hides what lies behind its faces and nothing
// in front of them; only their texture coordinates and reciprocal w come from the box, which puts the
// images at infinite distance.
#include "raster/SkyDraw.h"

#include <cmath>

#include "raster/Clipper.h"
#include "raster/Rasterizer.h"
#include "raster/RenderContext.h"
#include "raster/SurfacePasses.h"
#include "raster/VertexPipeline.h"
#include "resources/Material.h"
#include "resources/ShaderDefinition.h"
#include "resources/SkyBox.h"

namespace {

// A convex polygon while it is cut; a triangle clipped by the frustum has at most nine corners and
// each cut adds at most one.
const int polygonCapacity = 32;

struct Polygon {
    ScreenVertex corners[polygonCapacity];
    int count = 0;
};

// Direction from the eye, carried in u, v, s.
float along(const ScreenVertex& p, const float plane[3]) { return plane[0] * p.u + plane[1] * p.v + plane[2] * p.s; }

bool before(const ScreenVertex& p, const ScreenVertex& q)
{
    if (p.u != q.u)
        return p.u < q.u;
    if (p.v != q.v)
        return p.v < q.v;
    return p.s < q.s;
}

// Where the edge p q meets the plane, computed from the same end whichever polygon asks, so that
// neighbouring pieces share bit-identical corners and no pixel falls between them.
ScreenVertex crossing(const ScreenVertex& p, const ScreenVertex& q, float dp, float dq)
{
    if (before(q, p))
        return interpolate(q, p, dq / (dq - dp));
    return interpolate(p, q, dp / (dp - dq));
}

// The part of the polygon on the side where along(plane) >= 0 (its sign negated when flipped).
void keepSide(const Polygon& in, const float plane[3], bool flipped, Polygon& out)
{
    out.count = 0;
    float sign = flipped ? -1.0f : 1.0f;
    for (int i = 0; i < in.count && out.count + 2 <= polygonCapacity; ++i) {
        const ScreenVertex& p = in.corners[i];
        const ScreenVertex& q = in.corners[(i + 1) % in.count];
        float dp = sign * along(p, plane);
        float dq = sign * along(q, plane);
        if (dp >= 0)
            out.corners[out.count++] = p;
        if ((dp >= 0) != (dq >= 0))
            out.corners[out.count++] = crossing(p, q, dp, dq);
    }
}

// How a box face's (s, t) in -1..1 come from a direction d: m = sign * d[major],
// s = sSign * d[sAxis] / m, t = tSign * d[tAxis] / m. t grows upwards on the side faces.
struct FaceAxes {
    int major;
    float sign;
    int sAxis;
    float sSign;
    int tAxis;
    float tSign;
};

const FaceAxes faceAxes[SkyBox::FACE_COUNT] = {
    {0, 1, 1, -1, 2, 1},   // +x, _rt
    {0, -1, 1, 1, 2, 1},   // -x, _lf
    {1, 1, 0, 1, 2, 1},    // +y, _bk
    {1, -1, 0, -1, 2, 1},  // -y, _ft
    {2, 1, 1, -1, 0, -1},  // +z, _up
    {2, -1, 1, -1, 0, 1},  // -z, _dn
};

float component(const ScreenVertex& p, int axis) { return axis == 0 ? p.u : axis == 1 ? p.v : p.s; }

// The piece of the polygon whose directions go through the given box face: four cuts, each of
// the last one's result, the last into piece.
void cutToFace(const Polygon& polygon, const FaceAxes& face, Polygon& piece)
{
    Polygon scratch;
    Polygon* const into[4] = {&scratch, &piece, &scratch, &piece};
    const Polygon* from = &polygon;
    int cut = 0;
    for (int other : {face.sAxis, face.tAxis})
        for (float side : {1.0f, -1.0f}) {
            float plane[3] = {0, 0, 0};
            plane[face.major] = face.sign;
            plane[other] = -side;
            keepSide(*from, plane, false, *into[cut]);
            from = into[cut++];
        }
}

// The plane of the face's coordinate line axis = c (axis 0: s, 1: t).
void gridLine(const FaceAxes& face, int axis, float c, float plane[3])
{
    plane[0] = plane[1] = plane[2] = 0;
    plane[axis == 0 ? face.sAxis : face.tAxis] = axis == 0 ? face.sSign : face.tSign;
    plane[face.major] -= c * face.sign;
}

// Radius of the world under the cloud dome; the dome's top lies cloudHeight above the eye.
const float worldRadius = 4096.0f;
// Cloud layers are cut into this many strips each way per box face, so that the curved dome
// mapping is close to linear over each piece.
const int cloudStrips = 8;

// A cloud layer as this polygon draws it: opaque when it is the first thing drawn in a direction,
// else over what the same cell drew before, in its stage's blend.
struct CloudLayer {
    const Material* material;
    SurfacePass over;
    bool drawnOver;  // false: the source does not draw its pass, and it shows only where it is opaque
};

// A sky shader has at most eight stages.
const int mostCloudLayers = 8;

struct SkyDrawing {
    Rasterizer& rasterizer;
    const Viewport& viewport;
    const SkyBox* sky;
    CloudLayer layers[mostCloudLayers];
    int layerCount = 0;

    // over: the pass it is drawn in over what the same piece drew before; null draws it opaque.
    void drawPiece(const Polygon& piece, const FaceAxes& face, const Material& material, bool boxImage,
                   const SurfacePass* over = nullptr)
    {
        if (piece.count < 3)
            return;
        ScreenVertex screen[polygonCapacity];
        for (int i = 0; i < piece.count; ++i) {
            const ScreenVertex& p = piece.corners[i];
            float m = face.sign * component(p, face.major);
            ScreenVertex& q = screen[i];
            q = p;
            mapToScreen(q, viewport);
            q.w *= m;  // 1 / w of the point on the unit box in the same direction
            if (boxImage) {
                q.u = 0.5f * (face.sSign * component(p, face.sAxis) / m + 1.0f);
                q.v = 0.5f * (face.tSign * component(p, face.tAxis) / m + 1.0f);
            } else {
                cloudCoordinates(p, material.motion, q);
            }
            q.s = q.t = 0;
        }
        rasterizer.material = &material;
        rasterizer.lightmap = nullptr;
        rasterizer.shading = Rasterizer::NONE;
        int addressing = rasterizer.addressing;
        const ShaderStage* stage = material.stage();
        rasterizer.addressing = boxImage || (stage && stage->clamp) ? Rasterizer::CLAMP : Rasterizer::WRAP;
        if (over)
            setPassModes(rasterizer, *over, Rasterizer::NONE);
        rasterizer.drawPolygon(screen, piece.count);
        if (over)
            resetPassModes(rasterizer, Rasterizer::NONE);
        rasterizer.addressing = addressing;
    }

    // The point where the direction meets a sphere around the world below the eye, seen from above:
    // one texture across the dome, then the layer's own motion.
    void cloudCoordinates(const ScreenVertex& p, const TextureMotionNow& motion, ScreenVertex& q) const
    {
        float height = sky ? sky->cloudHeight : 128.0f;
        float length = std::sqrt(p.u * p.u + p.v * p.v + p.s * p.s);
        float dz = p.s / length;
        float radius = worldRadius + height;
        float distance = -worldRadius * dz +
                         std::sqrt(worldRadius * worldRadius * dz * dz + radius * radius - worldRadius * worldRadius);
        float scale = distance / length / (2.0f * std::sqrt(height * (2.0f * worldRadius + height)));
        float s = p.u * scale;
        float t = p.v * scale;
        q.u = motion.matrix[0] * s + motion.matrix[1] * t + motion.matrix[2];
        q.v = motion.matrix[3] * s + motion.matrix[4] * t + motion.matrix[5];
    }

    // One cell: the box image, or else the first cloud layer, opaque, then the layers over it in
    // stage order, all at the same depth at every pixel.
    void drawCell(const Polygon& cell, const FaceAxes& face, const Material* box)
    {
        int next = 0;
        if (box)
            drawPiece(cell, face, *box, true);
        else
            drawPiece(cell, face, *layers[next++].material, false);
        for (; next < layerCount; ++next)
            if (layers[next].drawnOver)
                drawPiece(cell, face, *layers[next].material, false, &layers[next].over);
    }

    // The piece cut into cells, each drawn by drawCell. Each cut leaves what is beyond the line
    // for the next in the other of two buffers.
    void drawClouds(const Polygon& piece, const FaceAxes& face, const Material* box)
    {
        Polygon strip, cell, rests[2], rowRests[2];
        const Polygon* rest = &piece;
        for (int i = 1; i <= cloudStrips; ++i) {
            float plane[3];
            gridLine(face, 0, -1.0f + 2.0f * float(i) / cloudStrips, plane);
            const Polygon* cutStrip = rest;
            if (i < cloudStrips) {
                keepSide(*rest, plane, true, strip);
                Polygon& beyond = rests[i % 2];
                keepSide(*rest, plane, false, beyond);
                rest = &beyond;
                cutStrip = &strip;
            }
            const Polygon* rowRest = cutStrip;
            for (int k = 1; k <= cloudStrips && rowRest->count >= 3; ++k) {
                float line[3];
                gridLine(face, 1, -1.0f + 2.0f * float(k) / cloudStrips, line);
                const Polygon* drawn = rowRest;
                if (k < cloudStrips) {
                    keepSide(*rowRest, line, true, cell);
                    Polygon& beyond = rowRests[k % 2];
                    keepSide(*rowRest, line, false, beyond);
                    rowRest = &beyond;
                    drawn = &cell;
                }
                drawCell(*drawn, face, box);
            }
            if (rest->count < 3)
                break;
        }
    }

    // Some layer is drawn over the box.
    bool cloudsOverBox() const
    {
        for (int k = 0; k < layerCount; ++k)
            if (layers[k].drawnOver)
                return true;
        return false;
    }

    void draw(const Polygon& polygon)
    {
        const bool overBox = cloudsOverBox();
        Polygon piece;
        for (int f = 0; f < SkyBox::FACE_COUNT; ++f) {
            cutToFace(polygon, faceAxes[f], piece);
            if (piece.count < 3)
                continue;
            const Material* image = sky ? sky->faces[f].get() : nullptr;
            if (image && !overBox)
                drawPiece(piece, faceAxes[f], *image, true);
            else
                drawClouds(piece, faceAxes[f], image);
        }
    }
};

}  // namespace

void drawSkyPolygon(Rasterizer& rasterizer, const Viewport& viewport, const Material& material,
                    const ScreenVertex* corners, int count)
{
    if (count < 3)
        return;
    Polygon polygon;
    polygon.count = count < polygonCapacity ? count : polygonCapacity;
    for (int i = 0; i < polygon.count; ++i)
        polygon.corners[i] = corners[i];
    const SkyBox* sky = material.sky.get();
    SkyDrawing drawing{rasterizer, viewport, sky, {}, 0};
    // Each layer's look is that of its stage in the sky shader, which the sky's material keeps.
    if (sky)
        for (const std::unique_ptr<Material>& clouds : sky->cloudLayers) {
            if (drawing.layerCount == mostCloudLayers)
                break;
            CloudLayer& layer = drawing.layers[drawing.layerCount++];
            layer.material = clouds.get();
            const int stage = clouds->drawnStage;
            layer.drawnOver = stage >= 0 && std::size_t(stage) < material.looks.size() &&
                              overPass(material.looks[std::size_t(stage)], rasterizer.surfaceSeconds,
                                       rasterizer.providedStateBits, layer.over);
        }
    // A sky without cloud layers shows its own image where the box has none.
    if (drawing.layerCount == 0)
        drawing.layers[drawing.layerCount++] = CloudLayer{&material, SurfacePass(), false};
    drawing.draw(polygon);
}
