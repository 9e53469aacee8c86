#pragma once

#include <memory>
#include <string>

#include "platform/ui/CairoTypes.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

namespace platform {

class Window;

// Draws view trees with cairo at a pixel scale, from presentation values: geometry and
// transforms (keyed layer rotations included), alpha, background colours, corner radii,
// borders, clipping; each view then draws its own content. Hidden views are skipped.
class Renderer {
public:
    // The screen's scale unless told otherwise.
    explicit Renderer(double scale = Screen::mainScreen().scale());
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    double scale() const { return scale_; }

    // The whole screen: the window's tree on black (alerts and sheets are its front views),
    // the status bar over it. Drawn into a surface the renderer keeps (valid until the next
    // call).
    cairo_surface_t* renderScreen(Window& window);
    // A picture of the screen, for screenshots.
    std::shared_ptr<Image> snapshotScreen(Window& window);
    // A picture of a view and its subviews, its bounds at the origin, transparent where
    // nothing is drawn. Lays the tree out first, as the display does.
    std::shared_ptr<Image> snapshotView(View& view) const;

    // Writes a surface as PNG; false with a reason when that fails.
    static bool writePng(cairo_surface_t* surface, const std::string& path, std::string* error = nullptr);

    // Draws a view (`cr` in its superview's bounds coordinates) and its subviews.
    static void drawView(cairo_t* cr, const View& view);
    // Draws a view's own layer and content and its subviews in the view's bounds coordinates.
    static void drawViewBody(cairo_t* cr, const View& view);

private:
    cairo_surface_t* ensureScreenSurface();

    double scale_;
    cairo_surface_t* screen_ = nullptr;
};

}  // namespace platform
