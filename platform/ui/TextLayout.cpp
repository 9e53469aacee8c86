/*
 * Lays out, measures and draws text with Pango on one shared context behind one mutex. layOut
 * decides how many lines are kept by count and height, and lays the text out again with a Pango
 * height when an ellipsis must end the last kept line. measure, lines and draw each call it under
 * the lock and read only the kept lines, so all three agree.
 */
#include "platform/ui/TextLayout.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/DispatchQueue.h"

// Fontconfig keeps its font lists for the life of the process and never frees them; the leak
// checker of the sanitizer build is told so, in every program that lays out text.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_LEAK_CHECKER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(VELMORA_LEAK_CHECKER)
// The leak checker reads the suppressions returned here at start; the single entry matches leaks
// inside the fontconfig library.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace platform {

namespace {

// Each public function holds it for its whole Pango use, since one context is shared by every
// thread that lays out text.
std::mutex pangoMutex;

// One context for all text: unhinted metrics and unrounded glyph positions, so sizes do not
// depend on the scale the window draws at.
PangoContext* sharedContext() {
    // Made once and never released. The context keeps its own reference to the font map, so
    // dropping ours here leaves the map alive with it.
    static PangoContext* context = [] {
        PangoFontMap* map = pango_cairo_font_map_new();
        PangoContext* ctx = pango_font_map_create_context(map);
        g_object_unref(map);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(ctx, options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(ctx, FALSE);
        return ctx;
    }();
    return context;
}

struct LayoutDeleter {
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;

double toPoints(int units) { return static_cast<double>(units) / PANGO_SCALE; }

struct LineBox {
    double width;
    double bottom;
};

// One box per line of the whole layout: the line's own logical width, and its bottom measured from
// the layout's top, in points.
std::vector<LineBox> lineBoxes(PangoLayout* layout) {
    std::vector<LineBox> boxes;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        PangoRectangle lineLogical;
        pango_layout_line_get_extents(line, nullptr, &lineLogical);
        boxes.push_back({toPoints(lineLogical.width), toPoints(logical.y + logical.height)});
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return boxes;
}

PangoEllipsizeMode ellipsizeFor(LineBreakMode mode) {
    switch (mode) {
    case LineBreakMode::TruncateHead: return PANGO_ELLIPSIZE_START;
    case LineBreakMode::TruncateMiddle: return PANGO_ELLIPSIZE_MIDDLE;
    case LineBreakMode::TruncateTail: return PANGO_ELLIPSIZE_END;
    default: return PANGO_ELLIPSIZE_NONE;
    }
}

PangoAlignment alignmentFor(TextAlignment alignment) {
    switch (alignment) {
    case TextAlignment::Center: return PANGO_ALIGN_CENTER;
    case TextAlignment::Right: return PANGO_ALIGN_RIGHT;
    default: return PANGO_ALIGN_LEFT;
    }
}

// A laid-out text with the number of lines that are kept.
struct Laid {
    LayoutPtr layout;
    size_t keptLines = 0;
    Size size;
};

Laid layOut(const std::string& text, const Font& font, const TextLayout::Options& o) {
    Laid laid;
    laid.layout.reset(pango_layout_new(sharedContext()));
    PangoLayout* layout = laid.layout.get();
    PangoFontDescription* desc = font.newPangoDescription();
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    // A word broken across lines shows as it is: no hyphen is added at the break (Pango adds
    // one by default, which would put a "-" into a link).
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
    pango_layout_set_alignment(layout, alignmentFor(o.alignment));
    // Without a positive width Pango does not wrap; with one, CharWrap breaks anywhere and the
    // other modes break at words, falling back to characters inside a word too long for a line.
    if (o.width > 0) {
        pango_layout_set_width(layout, static_cast<int>(o.width * PANGO_SCALE));
        pango_layout_set_wrap(layout,
                              o.lineBreakMode == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    }
    PangoEllipsizeMode ellipsize = ellipsizeFor(o.lineBreakMode);
    pango_layout_set_ellipsize(layout, ellipsize);
    // With ellipsizing on, Pango's default height of -1 would cut each paragraph to one line; a
    // huge negative line count lets every paragraph wrap, and the limit is applied below instead.
    if (ellipsize != PANGO_ELLIPSIZE_NONE) pango_layout_set_height(layout, -INT_MAX);

    auto boxes = lineBoxes(layout);
    size_t limit = o.numberOfLines > 0 ? static_cast<size_t>(o.numberOfLines) : boxes.size();
    // Counts lines whose bottom fits in the height, with a small tolerance, keeping at least one.
    // Bottoms 20, 40, 60 with height 45 keep 2; height 10 still keeps 1.
    if (o.height > 0) {
        size_t fit = 0;
        while (fit < boxes.size() && boxes[fit].bottom <= o.height + 0.01) ++fit;
        limit = std::min(limit, std::max<size_t>(fit, 1));
    }
    // Ellipsizing modes lay the text out again with its height ending at the last kept line, so
    // Pango places the ellipsis there; other modes leave the extra lines in the layout and callers
    // stop at keptLines.
    if (limit < boxes.size() && ellipsize != PANGO_ELLIPSIZE_NONE) {
        // A height in units limits the whole text, not each paragraph.
        pango_layout_set_height(layout, static_cast<int>(boxes[limit - 1].bottom * PANGO_SCALE));
        boxes = lineBoxes(layout);
    }
    // limit can exceed the line count, as when numberOfLines is larger than the text needs.
    laid.keptLines = std::min(limit, boxes.size());
    double width = 0;
    for (size_t i = 0; i < laid.keptLines; ++i) width = std::max(width, boxes[i].width);
    // Width is the widest kept line; height runs to the bottom of the last kept line.
    laid.size = {width, laid.keptLines ? boxes[laid.keptLines - 1].bottom : 0};
    return laid;
}

}  // namespace

Size TextLayout::measure(const std::string& text, const Font& font, const Options& options) {
    // Empty text returns zero without taking the lock or touching Pango.
    if (text.empty()) return {0, 0};
    std::lock_guard lock(pangoMutex);
    return layOut(text, font, options).size;
}

Size TextLayout::measure(const std::string& text, const Font& font, double width) {
    Options options;
    options.width = width;
    return measure(text, font, options);
}

std::vector<TextLayout::Line> TextLayout::lines(const std::string& text, const Font& font, const Options& options) {
    std::vector<Line> result;
    if (text.empty()) return result;
    std::lock_guard lock(pangoMutex);
    Laid laid = layOut(text, font, options);
    PangoLayoutIter* iter = pango_layout_get_iter(laid.layout.get());
    const char* base = pango_layout_get_text(laid.layout.get());
    do {
        if (result.size() >= laid.keptLines) break;
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        PangoRectangle logical;
        pango_layout_line_get_extents(line, nullptr, &logical);
        Line entry;
        // The bytes Pango assigned to this line; for an ellipsized line that is the whole part the
        // ellipsis stands for.
        entry.text.assign(base + line->start_index, static_cast<size_t>(line->length));
        entry.width = toPoints(logical.width);
        for (GSList* run = line->runs; run; run = run->next) {
            const auto* item = static_cast<PangoGlyphItem*>(run->data)->item;
            if (item->analysis.flags & PANGO_ANALYSIS_FLAG_NEED_HYPHEN) entry.hyphenated = true;
        }
        result.push_back(std::move(entry));
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return result;
}

void TextLayout::loadFontsInBackground() {
    // Started once; waited for at exit, so the process never ends inside fontconfig.
    static auto* fonts = new DispatchQueue("velmora-fonts");  // lives as long as the process
    static const struct Loading {
        Loading() {
            // Measuring a sample in the system font makes the fonts load; the shared mutex makes
            // other layouts wait until it finishes.
            fonts->async([] { measure("Velmora 设置 0123", Font::systemFontOfSize(17)); });
        }
        Loading(const Loading&) = delete;
        Loading& operator=(const Loading&) = delete;
        ~Loading() { fonts->waitUntilIdle(); }
    } loading;
}

double TextLayout::lineHeight(const Font& font) {
    std::lock_guard lock(pangoMutex);
    PangoFontDescription* desc = font.newPangoDescription();
    PangoFontMetrics* metrics = pango_context_get_metrics(sharedContext(), desc, nullptr);
    double height = toPoints(pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics));
    pango_font_metrics_unref(metrics);
    pango_font_description_free(desc);
    return height;
}

void TextLayout::draw(cairo_t* cr, const std::string& text, const Font& font, Color color, Rect rect,
                      const Options& options) {
    if (text.empty() || !cr) return;
    std::lock_guard lock(pangoMutex);
    Options o = options;
    // Without a width the text wraps to the rect's width.
    if (o.width <= 0) o.width = rect.width();
    Laid laid = layOut(text, font, o);
    cairo_save(cr);
    // Clips sideways to the rect but never cuts kept lines: the clip is at least as tall as the
    // laid-out text.
    cairo_rectangle(cr, rect.minX(), rect.minY(), rect.width(), std::max(laid.size.height, rect.height()));
    cairo_clip(cr);
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
    PangoLayoutIter* iter = pango_layout_get_iter(laid.layout.get());
    size_t index = 0;
    do {
        if (index++ >= laid.keptLines) break;
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        int baseline = pango_layout_iter_get_baseline(iter);
        // Each line starts at its alignment offset within the layout and is placed by its baseline
        // from the layout's top.
        cairo_move_to(cr, rect.minX() + toPoints(logical.x), rect.minY() + toPoints(baseline));
        pango_cairo_show_layout_line(cr, pango_layout_iter_get_line_readonly(iter));
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    cairo_restore(cr);
}

}  // namespace platform
