#include "platform/shell/StatusBar.h"

#include <cairo.h>

#include <ctime>

#include "platform/ui/TextLayout.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

std::string clockText(double wallNow) {
    std::time_t t = static_cast<std::time_t>(wallNow);
    std::tm local{};
    localtime_r(&t, &local);
    char text[8];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

void drawBattery(cairo_t* cr, double right, Color color) {
    const double w = 22, h = 10, x = right - w - 3, y = (StatusBar::kHeight - h) / 2;
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, x + 0.5, y + 0.5, w - 1, h - 1);
    cairo_stroke(cr);
    cairo_rectangle(cr, x + 2, y + 2, w - 4, h - 4);
    cairo_fill(cr);
    cairo_rectangle(cr, x + w, y + 3, 2, h - 6);
    cairo_fill(cr);
}

}  // namespace

StatusBarStyle StatusBar::styleFor(const Window& window) {
    auto front = window.rootViewController();
    if (!front) return Application::sharedApplication().statusBarStyle();
    // A screen still sliding up leaves the status bar to the one it slides over.
    while (front->presentedViewController() && !front->isPresentedSlidingIn()) front = front->presentedViewController();
    // As on the platform, a navigation controller answers for its screens from its own (light)
    // bar, so dark text stays readable over it whatever the screen inside asks for; with the
    // bar hidden, the screen inside covers the top and answers itself.
    while (auto child = front->childViewControllerForStatusBarStyle()) front = child;
    return front->preferredStatusBarStyle();
}

void StatusBar::draw(cairo_t* cr, const Window& window, double width, double wallNow) {
    draw(cr, styleFor(window), width, wallNow);
}

void StatusBar::draw(cairo_t* cr, StatusBarStyle style, double width, double wallNow) {
    Color color = style == StatusBarStyle::LightContent ? Color::whiteColor() : Color::blackColor();
    cairo_save(cr);
    TextLayout::Options options;
    options.width = width;
    options.numberOfLines = 1;
    options.alignment = TextAlignment::Center;
    Font font = Font::boldSystemFontOfSize(12);
    double y = (kHeight - font.lineHeight()) / 2;
    TextLayout::draw(cr, clockText(wallNow), font, color, Rect(0, y, width, font.lineHeight()), options);
    drawBattery(cr, width, color);
    cairo_restore(cr);
}

}  // namespace platform
