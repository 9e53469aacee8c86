/*
 * Implements a table that lays out only the rows and section headers reaching into its visible
 * part. Rows come from a data source or from fixed static sections; computeGeometry records every
 * header and row position once per reload, and layoutVisibleRows, reached on each offset change
 * through visibleRectDidChange, recycles cells that scrolled away and places newly visible ones.
 * Loading is lazy: setters mark the table unloaded, and the first query, layout, hit test or move
 * into a window reloads it. A laying_ flag keeps layout from reentering and turns reloads asked
 * for during it into one reload afterwards.
 */
#include "platform/ui/TableView.h"

#include <algorithm>

#include "platform/foundation/Check.h"
#include "platform/foundation/DebugConsole.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AttributeValues.h"

namespace platform {

namespace {

std::optional<EdgeInsets> insetsFromValue(const Value& value) {
    // Needs exactly four numbers, in the order top, left, bottom, right; anything else answers
    // nothing, so the setting is left alone.
    auto a = value.array();
    if (!a || a->size() != 4) return std::nullopt;
    return EdgeInsets{(*a)[0].doubleValue(), (*a)[1].doubleValue(), (*a)[2].doubleValue(), (*a)[3].doubleValue()};
}

// The first row of [from, to) for which `before` fails, by bisection; it holds for a leading run.
template <typename Before>
long firstRowNot(long from, long to, Before before) {
    while (from < to) {
        const long middle = from + (to - from) / 2;
        if (before(middle))
            from = middle + 1;
        else
            to = middle;
    }
    // Example: rows ending at 44, 88 and 132 with top 50 hold for row 0 only, giving 1; when every
    // row holds the answer is to.
    return from;
}

}  // namespace

TableView::TableView(Rect frame, TableViewStyle style) : ScrollView(frame), style_(style) {
    setBackgroundColor(Color::whiteColor());
}

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource) {
    dataSource_ = std::move(dataSource);
    // Only marks the table stale; the reload happens at the next layout or query through
    // ensureLoaded.
    loaded_ = false;
    setNeedsLayout();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate) {
    // A TableViewDelegate is also a ScrollViewDelegate, so the same object becomes the scroll
    // delegate; an already expired delegate leaves the scroll delegate empty.
    std::weak_ptr<ScrollViewDelegate> scrollDelegate = delegate.lock();
    ScrollView::setDelegate(scrollDelegate);
    tableDelegate_ = std::move(delegate);
    loaded_ = false;
    setNeedsLayout();
}

void TableView::setStaticSections(std::vector<TableStaticSection> sections) {
    // Visible cells are the old static cells, so they leave before the sections that own them are
    // replaced.
    clearVisible();
    staticSections_ = std::move(sections);
    loaded_ = false;
    setNeedsLayout();
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style) {
    separatorStyle_ = style;
    // Visible cells change now; cells placed later get the style in placeCell.
    for (auto& [ip, cell] : visibleCells_) applySeparator(*cell);
}

void TableView::setSeparatorInset(EdgeInsets inset) {
    separatorInset_ = inset;
    for (auto& [ip, cell] : visibleCells_) applySeparator(*cell);
}

void TableView::setSeparatorColor(Color color) {
    separatorColor_ = color;
    for (auto& [ip, cell] : visibleCells_) applySeparator(*cell);
}

void TableView::registerPrototype(const std::string& identifier, CellFactory factory) {
    prototypes_[identifier] = std::move(factory);
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto& pool = reusePool_[identifier];
    if (!pool.empty()) {
        // Last in, first out; prepareForReuse runs only on cells taken from the pool.
        auto cell = pool.back();
        pool.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    auto it = prototypes_.find(identifier);
    // Null when the identifier has neither pooled cells nor a prototype.
    if (it == prototypes_.end() || !it->second) return nullptr;
    auto cell = it->second();
    // Stamped so recycleCell returns it to this pool later.
    if (cell) cell->setReuseIdentifier(identifier);
    return cell;
}

void TableView::reloadData() {
    VELMORA_CHECK(RunLoop::isMainThread());
    if (laying_) {
        // Asked from inside a row's display: redo the whole pass once it has finished.
        loaded_ = false;
        return;
    }
    clearVisible();
    // The selection does not survive a reload.
    selected_.reset();
    // Geometry comes before marking loaded, so layoutVisibleRows, which refuses an unloaded table,
    // sees fresh positions.
    computeGeometry();
    loaded_ = true;
    layoutVisibleRows(true);
}

void TableView::ensureLoaded() {
    // Never reloads from inside a layout pass; layoutVisibleRows handles a stale table once it
    // finishes.
    if (!loaded_ && !laying_) reloadData();
}

void TableView::computeGeometry() {
    geometry_.clear();
    auto source = dataSource_.lock();
    auto delegate = tableDelegate_.lock();
    long sections = 0;
    if (isStatic())
        sections = static_cast<long>(staticSections_.size());
    else if (source)
        sections = std::max(0L, source->numberOfSectionsInTableView(*this));
    geometry_.reserve(static_cast<size_t>(sections));
    double y = 0;
    for (long s = 0; s < sections; ++s) {
        SectionGeometry g;
        g.headerY = y;
        std::optional<double> header = delegate ? delegate->heightForHeaderInSection(*this, s) : std::nullopt;
        if (!header && isStatic()) {
            const auto& section = staticSections_[s];
            // Header height, first to last choice: the delegate, the static section's
            // headerHeight, kStaticHeaderHeight for a titled static section, then
            // sectionHeaderHeight_.
            header = section.headerHeight
                         ? section.headerHeight
                         : std::optional<double>(section.headerTitle ? kStaticHeaderHeight : sectionHeaderHeight_);
        }
        g.headerHeight = std::max(0.0, header.value_or(sectionHeaderHeight_));
        y += g.headerHeight;
        long rows = 0;
        if (isStatic())
            rows = static_cast<long>(staticSections_[s].cells.size());
        else if (source)
            rows = std::max(0L, source->numberOfRowsInSection(*this, s));
        g.rowY.reserve(static_cast<size_t>(rows));
        g.rowHeight.reserve(static_cast<size_t>(rows));
        for (long r = 0; r < rows; ++r) {
            IndexPath ip = IndexPath::indexPathForRow(r, s);
            std::optional<double> h = delegate ? delegate->heightForRowAtIndexPath(*this, ip) : std::nullopt;
            if (!h && isStatic()) {
                const auto& cell = staticSections_[s].cells[r];
                // Row height, first to last choice: the delegate, a static cell's own positive
                // frame height, then rowHeight_; negatives become 0.
                if (cell && cell->frame().height() > 0) h = cell->frame().height();
            }
            double height = std::max(0.0, h.value_or(rowHeight_));
            // Example: a 28-point header and three 44-point rows put the rows at 28, 72 and 116
            // and the next section's header at 160.
            g.rowY.push_back(y);
            g.rowHeight.push_back(height);
            y += height;
        }
        geometry_.push_back(std::move(g));
    }
    // Content width follows the view; setContentSize reports the new size to observers only when
    // it differs.
    setContentSize({bounds().width(), y});
}

// Rows lie one below the other, each starting where the one before ends, so those that reach
// into the visible part are one run, found by bisection rather than by walking all rows (100,000
// on a long leaderboard) at every scroll step. Rows of no height inside the run are left to
// isVisible.
std::pair<long, long> TableView::visibleRows(const SectionGeometry& g) const {
    // Answers the half-open run [first, end): first is the first row ending below the top, end the
    // first starting at or below the bottom.
    const double top = contentOffset().y, bottom = top + bounds().height();
    const long rows = static_cast<long>(g.rowY.size());
    const long first = firstRowNot(0, rows, [&g, top](long r) { return g.rowY[r] + g.rowHeight[r] <= top; });
    return {first, firstRowNot(first, rows, [&g, bottom](long r) { return g.rowY[r] < bottom; })};
}

bool TableView::isVisible(double y, double height) const {
    Point offset = contentOffset();
    // Strict edges and positive height: a row ending exactly at the top, or one of no height, is
    // not visible.
    return height > 0 && y + height > offset.y && y < offset.y + bounds().height();
}

void TableView::layoutVisibleRows(bool reframe) {
    // Guards against reentry from the data source, willDisplayCell or cell layout called during
    // the pass.
    if (!loaded_ || laying_) return;
    laying_ = true;
    // Keeps the table alive if a delegate or data source call drops its last owner.
    auto self = weak_from_this().lock();
    // Rows and headers that left the visible part go first, so their cells can be reused.
    for (auto it = visibleCells_.begin(); it != visibleCells_.end();) {
        // After a reload shrinks the table, a stale index path gives an empty rect, so its cell is
        // recycled here.
        Rect r = rectForRowAtIndexPath(it->first);
        if (isVisible(r.minY(), r.height())) {
            ++it;
            continue;
        }
        recycleCell(it->second);
        it = visibleCells_.erase(it);
    }
    for (auto it = headers_.begin(); it != headers_.end();) {
        Rect r = rectForHeaderInSection(it->first);
        if (isVisible(r.minY(), r.height())) {
            ++it;
            continue;
        }
        it->second->removeFromSuperview();
        it = headers_.erase(it);
    }
    auto delegate = tableDelegate_.lock();
    for (long s = 0; s < static_cast<long>(geometry_.size()); ++s) {
        const auto& g = geometry_[s];
        const auto [first, end] = visibleRows(g);
        for (long r = first; r < end; ++r) {
            if (!isVisible(g.rowY[r], g.rowHeight[r])) continue;
            IndexPath ip = IndexPath::indexPathForRow(r, s);
            auto found = visibleCells_.find(ip);
            if (found != visibleCells_.end()) {
                // Cells already shown keep their instance and are only moved and restyled.
                if (reframe) placeCell(found->second, ip);
                continue;
            }
            auto cell = makeCell(ip);
            placeCell(cell, ip);
            if (delegate) delegate->willDisplayCell(*this, *cell, ip);
            // Cells go in at index 0, the back; headers go at the index equal to the visible-cell
            // count, above cells inserted this way.
            insertSubview(cell, 0);
            visibleCells_[ip] = cell;
        }
        // Checked after the section's rows, so a header that is visible while none of its rows is
        // still gets shown.
        if (!isVisible(g.headerY, g.headerHeight)) continue;
        Rect headerRect = rectForHeaderInSection(s);
        if (auto found = headers_.find(s); found != headers_.end()) {
            if (reframe) found->second->setFrame(headerRect);
            continue;
        }
        // A section may have no header view; its height stays reserved in the geometry.
        if (auto header = makeHeader(s)) {
            header->setFrame(headerRect);
            insertSubview(header, visibleCells_.size());
            headers_[s] = header;
        }
    }
    laying_ = false;
    // A reload asked for while rows were being shown.
    if (!loaded_) reloadData();
}

void TableView::placeCell(const std::shared_ptr<TableViewCell>& cell, const IndexPath& indexPath) {
    cell->setFrame(rectForRowAtIndexPath(indexPath));
    // Restores the selection on cells scrolled back in, since selected_ outlives the cell that
    // showed it.
    cell->setSelected(selected_ == indexPath);
    applySeparator(*cell);
    cell->setNeedsLayout();
    // Lays the cell out now, so willDisplayCell and later hit tests see its final layout.
    cell->layoutIfNeeded();
}

void TableView::applySeparator(TableViewCell& cell) {
    cell.setSeparatorInset(separatorInset_);
    cell.setSeparator(separatorStyle_ == TableViewCellSeparatorStyle::SingleLine, separatorColor_);
}

std::shared_ptr<TableViewCell> TableView::makeCell(const IndexPath& ip) {
    std::shared_ptr<TableViewCell> cell;
    if (isStatic()) {
        // Static tables show the very cell objects stored in their sections.
        cell = staticSections_[ip.section].cells[ip.row];
    } else if (auto source = dataSource_.lock()) {
        cell = source->cellForRowAtIndexPath(*this, ip);
    }
    if (!cell) {
        DebugConsole::log(
            format("TableView: no cell for section %ld row %ld; showing an empty row", ip.section, ip.row));
        // A placeholder keeps every visible index path mapped to a cell.
        cell = std::make_shared<TableViewCell>();
    }
    return cell;
}

std::shared_ptr<View> TableView::makeHeader(long section) {
    if (auto delegate = tableDelegate_.lock()) {
        // A delegate's header view takes precedence in both kinds of table; without one, a dynamic
        // table shows no header.
        if (auto view = delegate->viewForHeaderInSection(*this, section)) return view;
    }
    if (!isStatic()) return nullptr;
    VELMORA_CHECK(section >= 0 && section < static_cast<long>(staticSections_.size()));
    if (!staticSections_[section].headerTitle) return nullptr;
    auto header = std::make_shared<View>();
    header->setBackgroundColor(Color::white(0.94f));
    auto label =
        std::make_shared<Label>(Rect(TableViewCell::kTextIndent, 0, bounds().width() - 2 * TableViewCell::kTextIndent,
                                     rectForHeaderInSection(section).height()));
    label->setText(*staticSections_[section].headerTitle);
    label->setFont(Font::systemFontOfSize(14));
    label->setTextColor(Color::rgba(0.43f, 0.43f, 0.45f));
    label->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    header->addSubview(label);
    return header;
}

void TableView::recycleCell(const std::shared_ptr<TableViewCell>& cell) {
    cell->removeFromSuperview();
    cell->setHighlighted(false);
    cell->setSelected(false);
    // Static cells and cells without a reuse identifier are not pooled.
    if (!isStatic() && !cell->reuseIdentifier().empty()) reusePool_[cell->reuseIdentifier()].push_back(cell);
}

void TableView::clearVisible() {
    for (auto& [ip, cell] : visibleCells_) recycleCell(cell);
    visibleCells_.clear();
    for (auto& [s, header] : headers_) header->removeFromSuperview();
    headers_.clear();
}

long TableView::numberOfSections() {
    ensureLoaded();
    return static_cast<long>(geometry_.size());
}

long TableView::numberOfRowsInSection(long section) {
    ensureLoaded();
    if (section < 0 || section >= static_cast<long>(geometry_.size())) return 0;
    return static_cast<long>(geometry_[section].rowY.size());
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& ip) {
    // No ensureLoaded here, so before a load every index path gives an empty rect, as does any
    // out-of-range one.
    if (ip.section < 0 || ip.section >= static_cast<long>(geometry_.size())) return {};
    const auto& g = geometry_[ip.section];
    if (ip.row < 0 || ip.row >= static_cast<long>(g.rowY.size())) return {};
    return Rect(0, g.rowY[ip.row], bounds().width(), g.rowHeight[ip.row]);
}

Rect TableView::rectForHeaderInSection(long section) {
    if (section < 0 || section >= static_cast<long>(geometry_.size())) return {};
    const auto& g = geometry_[section];
    return Rect(0, g.headerY, bounds().width(), g.headerHeight);
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& indexPath) {
    ensureLoaded();
    auto it = visibleCells_.find(indexPath);
    return it == visibleCells_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() {
    ensureLoaded();
    std::vector<std::shared_ptr<TableViewCell>> cells;
    for (auto& [ip, cell] : visibleCells_) cells.push_back(cell);
    return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
    ensureLoaded();
    std::vector<IndexPath> paths;
    for (auto& [ip, cell] : visibleCells_) paths.push_back(ip);
    return paths;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
    // Only visible cells are found, by a linear scan comparing identity.
    for (const auto& [ip, visible] : visibleCells_) {
        if (visible.get() == &cell) return ip;
    }
    return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point) {
    ensureLoaded();
    for (long s = 0; s < static_cast<long>(geometry_.size()); ++s) {
        const auto& g = geometry_[s];
        // The first row that ends below the point is the one under it, if any is.
        const long r = firstRowNot(0, static_cast<long>(g.rowY.size()),
                                   [&g, &point](long row) { return g.rowY[row] + g.rowHeight[row] <= point.y; });
        // The point is in content coordinates; example: rows at 28 and 72, each 44 high, and point
        // y 50 give row 0, while y 20 lies in the header, so the next section is tried.
        if (r < static_cast<long>(g.rowY.size()) && point.y >= g.rowY[r]) return IndexPath::indexPathForRow(r, s);
    }
    return std::nullopt;
}

std::shared_ptr<View> TableView::headerViewForSection(long section) {
    ensureLoaded();
    auto it = headers_.find(section);
    return it == headers_.end() ? nullptr : it->second;
}

void TableView::selectRowAtIndexPath(const IndexPath& indexPath, bool animated) {
    if (selected_ && *selected_ != indexPath) {
        // Only a visible old cell needs clearing; a hidden one gets its state from selected_ when
        // placed.
        if (auto old = cellForRowAtIndexPath(*selected_)) old->setSelected(false, animated);
    }
    // Kept even when the row is not visible, so placeCell shows it once it scrolls in.
    selected_ = indexPath;
    if (auto cell = cellForRowAtIndexPath(indexPath)) cell->setSelected(true, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& indexPath, bool animated) {
    if (selected_ == indexPath) selected_.reset();
    if (auto cell = cellForRowAtIndexPath(indexPath)) cell->setSelected(false, animated);
}

void TableView::cellTouchBegan(TableViewCell& cell) {
    // Touches that begin during a drag neither highlight nor select.
    if (isDragging()) return;
    touchedCell_ = std::static_pointer_cast<TableViewCell>(cell.shared_from_this());
    if (cell.selectionStyle() != TableViewCellSelectionStyle::None) cell.setHighlighted(true);
}

void TableView::cellTouchEnded(TableViewCell& cell, const Touch& touch) {
    bool same = touchedCell_.lock().get() == &cell;
    touchedCell_.reset();
    cell.setHighlighted(false);
    // Selects only when the touch ends inside the cell it began on; a cell touched during a drag
    // never matches.
    if (!same || !cell.pointInside(cell.convertPointFrom(touch.locationInWindow, nullptr))) return;
    auto ip = indexPathForCell(cell);
    if (!ip) return;
    // The delegate may drop the table's last owner while handling the selection.
    auto self = weak_from_this().lock();
    selectRowAtIndexPath(*ip, false);
    if (auto delegate = tableDelegate_.lock()) delegate->didSelectRowAtIndexPath(*this, *ip);
}

void TableView::cellTouchCancelled(TableViewCell& cell) {
    touchedCell_.reset();
    cell.setHighlighted(false);
}

void TableView::layoutSubviews() {
    ensureLoaded();
    layoutVisibleRows(true);
}

std::shared_ptr<View> TableView::hitTest(Point pointInSelf) {
    ensureLoaded();
    // Loads first, so a tap on a table never laid out still finds its cells.
    return ScrollView::hitTest(pointInSelf);
}

void TableView::didMoveToWindow() {
    ScrollView::didMoveToWindow();
    // Joining a window loads the table, and the reload lays out its rows without waiting for a
    // layout pass.
    if (window()) ensureLoaded();
}

void TableView::visibleRectDidChange() { layoutVisibleRows(true); }

void TableView::frameDidChange() {
    // Row heights are not recomputed; only the content width and the rows' widths follow the new
    // frame.
    if (!loaded_) return;
    setContentSize({bounds().width(), contentSize().height});
    layoutVisibleRows(true);
}

void TableView::configure(const Value& attributes) {
    // Any style other than "grouped" is Plain; below, any separator style other than "none" is
    // single line.
    if (auto style = attributes["style"].text())
        setStyle(*style == "grouped" ? TableViewStyle::Grouped : TableViewStyle::Plain);
    if (attributes["rowHeight"].isNumber()) setRowHeight(attributes["rowHeight"].doubleValue());
    if (attributes["sectionHeaderHeight"].isNumber())
        setSectionHeaderHeight(attributes["sectionHeaderHeight"].doubleValue());
    if (auto style = attributes["separatorStyle"].text()) {
        setSeparatorStyle(*style == "none" ? TableViewCellSeparatorStyle::None
                                           : TableViewCellSeparatorStyle::SingleLine);
    }
    if (auto inset = insetsFromValue(attributes["separatorInset"])) setSeparatorInset(*inset);
    if (auto color = colorFromValue(attributes["separatorColor"])) setSeparatorColor(*color);
    if (auto margins = insetsFromValue(attributes["layoutMargins"])) setLayoutMargins(*margins);
    ScrollView::configure(attributes);
}

}  // namespace platform
