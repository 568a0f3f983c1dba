// Release of a material's texture, and the stage it draws.
#include "resources/Material.h"

#include "resources/ShaderDefinition.h"
#include "resources/SkyBox.h"
#include "resources/Texture.h"

// Keeps exactly one texture current and decides who frees it. The raw pointer is owned by the
// material unless it equals sharedTexture_.
Material::Material() = default;

Material::~Material()
{
    if (texture != sharedTexture_.get())
        delete texture;
}

void Material::shareTexture(std::shared_ptr<Texture> shared)
{
    if (texture != sharedTexture_.get())
        delete texture;
    sharedTexture_ = std::move(shared);
    texture = sharedTexture_.get();
}

void Material::setFrames(std::vector<std::unique_ptr<Texture>> others)
{
    // Frame 0 goes back into texture first; otherwise clearing the slots would free it and leave a
    // later frame in its place.
    if (shown_ != 0)
        showFrame(0);
    frames_.clear();
    present_.clear();
    frames_.emplace_back();
    present_.push_back(true);
    for (std::unique_ptr<Texture>& frame : others) {
        // Recorded apart from the slot, because the shown frame's slot is empty too.
        present_.push_back(frame != nullptr);
        frames_.push_back(std::move(frame));
    }
}

void Material::showFrame(int k)
{
    if (k == shown_ || k < 0 || k >= frameCount() || !present_[std::size_t(k)])
        return;
    // The outgoing texture returns to its own slot before the new one is taken out, so every frame
    // keeps one owner.
    frames_[std::size_t(shown_)].reset(texture);
    texture = frames_[std::size_t(k)].release();
    shown_ = k;
}

const ShaderStage* Material::stage() const
{
    if (!shader || drawnStage < 0 || std::size_t(drawnStage) >= shader->stages.size())
        return nullptr;
    return &shader->stages[std::size_t(drawnStage)];
}
