// A Display whose back buffer is plain memory: for tests and benchmarks, never
// shown on a screen.
#pragma once

#include <cstdint>
#include <vector>

#include "devices/SurfaceDisplay.h"

class HeadlessDisplay : public SurfaceDisplay {
public:
    // A width x height buffer, 32 bits per pixel, pitch = width, initialised
    // as ready; pixels() is null until lock().
    HeadlessDisplay(int width, int height);

    void lock() override;
    void unlock() override;
    void initialise(SDL_Window* window, bool fullscreen, int width, int height, int bitsPerPixel) override;
    void setMode(int width, int height, int bitsPerPixel) override;
    void present() override;
    void clear(std::uint32_t colour) override;
    void goFullscreen() override;
    void goWindowed() override;

    int presentCount() const { return presents; }
    // The back buffer, readable whether locked or not.
    const std::vector<std::uint32_t>& memory() const { return buffer; }
    std::uint32_t pixelAt(int x, int y) const { return buffer[y * surface.width + x]; }

private:
    std::vector<std::uint32_t> buffer;
    int presents = 0;
};
