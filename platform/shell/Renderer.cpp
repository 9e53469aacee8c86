#include "platform/shell/Renderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/shell/StatusBar.h"
#include "platform/ui/ImageSurface.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

// Below this nothing of a view would show.
constexpr double kInvisibleAlpha = 0.001;

void roundedRectPath(cairo_t* cr, Rect r, double radius) {
    radius = std::min({radius, r.width() / 2, r.height() / 2});
    if (radius <= 0) {
        cairo_rectangle(cr, r.minX(), r.minY(), r.width(), r.height());
        return;
    }
    const double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    cairo_new_sub_path(cr);
    cairo_arc(cr, x1 - radius, y0 + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x1 - radius, y1 - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x0 + radius, y1 - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x0 + radius, y0 + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void setColor(cairo_t* cr, Color c) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha); }

// A transform that cairo cannot invert (a scale of 0) would put the context in an error
// state for good; such a view covers no pixels anyway.
bool isDrawable(const Transform& t) { return std::fabs(t.a * t.d - t.b * t.c) > 1e-9; }

// Whether a rectangle in user space can touch the current clip at all.
bool intersectsClip(cairo_t* cr, Rect r) {
    double cx0, cy0, cx1, cy1;
    cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
    double xs[4] = {r.minX(), r.maxX(), r.maxX(), r.minX()};
    double ys[4] = {r.minY(), r.minY(), r.maxY(), r.maxY()};
    // Clip extents are in user space too, so compare there; a rotation makes both boxes
    // generous, never too small.
    double minX = *std::min_element(xs, xs + 4), maxX = *std::max_element(xs, xs + 4);
    double minY = *std::min_element(ys, ys + 4), maxY = *std::max_element(ys, ys + 4);
    return maxX > cx0 && minX < cx1 && maxY > cy0 && minY < cy1;
}

void drawBackground(cairo_t* cr, const View& view, Rect bounds) {
    auto background = view.presentationBackgroundColor();
    if (!background || background->alpha <= 0) return;
    setColor(cr, *background);
    roundedRectPath(cr, bounds, view.layer().cornerRadius());
    cairo_fill(cr);
}

// The border lies inside the bounds and above the content and the subviews.
void drawBorder(cairo_t* cr, const View& view, Rect bounds) {
    const Layer& layer = view.layer();
    double width = layer.borderWidth();
    if (width <= 0 || layer.borderColor().alpha <= 0) return;
    Rect inner(bounds.minX() + width / 2, bounds.minY() + width / 2, bounds.width() - width, bounds.height() - width);
    if (inner.width() < 0 || inner.height() < 0) return;
    setColor(cr, layer.borderColor());
    cairo_set_line_width(cr, width);
    roundedRectPath(cr, inner, std::max(0.0, layer.cornerRadius() - width / 2));
    cairo_stroke(cr);
}

}  // namespace

Renderer::Renderer(double scale) : scale_(scale) {}

Renderer::~Renderer() {
    if (screen_) cairo_surface_destroy(screen_);
}

void Renderer::drawView(cairo_t* cr, const View& view) {
    if (view.isHidden()) return;
    const double alpha = view.presentationAlpha();
    if (alpha < kInvisibleAlpha) return;
    const Rect bounds = view.presentationBounds();
    const Point center = view.presentationCenter();
    // Includes the keyed layer animations (a spinning icon).
    const Transform transform = view.presentationTransform();
    if (!isDrawable(transform)) return;

    cairo_save(cr);
    cairo_translate(cr, center.x, center.y);
    if (!transform.isIdentity()) {
        cairo_matrix_t m;
        cairo_matrix_init(&m, transform.a, transform.b, transform.c, transform.d, transform.tx, transform.ty);
        cairo_transform(cr, &m);
    }
    cairo_translate(cr, -bounds.width() / 2 - bounds.minX(), -bounds.height() / 2 - bounds.minY());
    // Subviews may stand outside their superview, so only views that clip, and leaves, can be
    // culled here.
    if ((view.layer().masksToBounds() || view.subviews().empty()) && !intersectsClip(cr, bounds)) {
        cairo_restore(cr);
        return;
    }
    const bool group = alpha < 1.0;
    if (group) cairo_push_group(cr);
    drawViewBody(cr, view);
    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, alpha);
    }
    cairo_restore(cr);
}

void Renderer::drawViewBody(cairo_t* cr, const View& view) {
    const Rect bounds = view.presentationBounds();
    drawBackground(cr, view, bounds);
    cairo_save(cr);
    if (view.layer().masksToBounds()) {
        roundedRectPath(cr, bounds, view.layer().cornerRadius());
        cairo_clip(cr);
    }
    cairo_save(cr);
    view.drawContent(cr);
    cairo_restore(cr);
    // Copied: drawing must not be disturbed by a view that changes its subviews meanwhile.
    auto subviews = view.subviews();
    for (const auto& sub : subviews) drawView(cr, *sub);
    cairo_restore(cr);
    drawBorder(cr, view, bounds);
}

cairo_surface_t* Renderer::ensureScreenSurface() {
    Size size = Screen::mainScreen().bounds().size;
    int w = static_cast<int>(std::lround(size.width * scale_));
    int h = static_cast<int>(std::lround(size.height * scale_));
    if (!screen_) screen_ = newImageSurface(w, h);
    // Refused, cairo's own surface in an error state draws nothing and keeps the loop going.
    if (!screen_) screen_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    return screen_;
}

cairo_surface_t* Renderer::renderScreen(Window& window) {
    window.layoutIfNeeded();
    cairo_surface_t* surface = ensureScreenSurface();
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_scale(cr, scale_, scale_);
    drawView(cr, window);
    StatusBar::draw(cr, window, Screen::mainScreen().bounds().width(), RunLoop::main().wallNow());
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return surface;
}

std::shared_ptr<Image> Renderer::snapshotScreen(Window& window) {
    return Image::fromSurface(renderScreen(window), scale_);
}

std::shared_ptr<Image> Renderer::snapshotView(View& view) const {
    view.layoutIfNeeded();
    const Rect bounds = view.presentationBounds();
    int w = std::max(1, static_cast<int>(std::ceil(bounds.width() * scale_)));
    int h = std::max(1, static_cast<int>(std::ceil(bounds.height() * scale_)));
    cairo_surface_t* surface = newImageSurface(w, h);
    if (!surface) return nullptr;
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale_, scale_);
    // Place the view so that its untransformed bounds fill the picture.
    Point center = view.presentationCenter();
    cairo_translate(cr, bounds.width() / 2 - center.x, bounds.height() / 2 - center.y);
    drawView(cr, view);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    auto image = Image::fromSurface(surface, scale_);
    cairo_surface_destroy(surface);
    return image;
}

bool Renderer::writePng(cairo_surface_t* surface, const std::string& path, std::string* error) {
    cairo_status_t status = surface ? cairo_surface_write_to_png(surface, path.c_str()) : CAIRO_STATUS_NULL_POINTER;
    if (status == CAIRO_STATUS_SUCCESS) return true;
    if (error) *error = std::string("cannot write ") + path + ": " + cairo_status_to_string(status);
    return false;
}

}  // namespace platform
