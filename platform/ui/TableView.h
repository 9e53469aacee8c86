#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/IndexPath.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"

namespace platform {

enum class TableViewStyle { Plain, Grouped };
enum class TableViewCellSeparatorStyle { None, SingleLine };

// A section of a static table: its cells are given once (by the storyboard) instead of by a
// data source.
struct TableStaticSection {
    std::optional<std::string> headerTitle;
    std::optional<double> headerHeight;
    std::vector<std::shared_ptr<TableViewCell>> cells;
};

// Rows in sections, one below the other, each section under its optional header. Only the
// rows inside the visible part are views; a row that scrolls out goes into the reuse pool of
// its identifier. The table loads its data on first layout or on reloadData.
// Section headers: a header height of 0 (the default) means no header; with a height the
// delegate's viewForHeaderInSection is asked for the view, and a static section's title gets a
// plain label.
// Storyboard keys: "style" ("plain", "grouped"), "rowHeight", "sectionHeaderHeight",
// "separatorStyle" ("none", "singleLine"), "separatorInset" [top, left, bottom, right],
// "separatorColor", "layoutMargins" [top, left, bottom, right], plus ScrollView's.
class TableView : public ScrollView {
public:
    using CellFactory = std::function<std::shared_ptr<TableViewCell>()>;

    explicit TableView(Rect frame = {}, TableViewStyle style = TableViewStyle::Plain);

    TableViewStyle style() const { return style_; }
    void setStyle(TableViewStyle style) { style_ = style; }

    std::weak_ptr<TableViewDataSource> dataSource() const { return dataSource_; }
    void setDataSource(std::weak_ptr<TableViewDataSource> dataSource);
    std::weak_ptr<TableViewDelegate> delegate() const { return tableDelegate_; }
    void setDelegate(std::weak_ptr<TableViewDelegate> delegate);

    // Static content (static tables of the storyboard); it stands in for the data source.
    void setStaticSections(std::vector<TableStaticSection> sections);
    const std::vector<TableStaticSection>& staticSections() const { return staticSections_; }
    bool isStatic() const { return !staticSections_.empty(); }

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height) { rowHeight_ = height; }
    double sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(double height) { sectionHeaderHeight_ = height; }

    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewCellSeparatorStyle style);
    EdgeInsets separatorInset() const { return separatorInset_; }
    void setSeparatorInset(EdgeInsets inset);
    Color separatorColor() const { return separatorColor_; }
    void setSeparatorColor(Color color);
    EdgeInsets layoutMargins() const { return layoutMargins_; }
    void setLayoutMargins(EdgeInsets margins) { layoutMargins_ = margins; }

    // Reuse: a pooled cell of the identifier, else a new one from the prototype registered
    // under it, else none.
    void registerPrototype(const std::string& identifier, CellFactory factory);
    bool hasPrototype(const std::string& identifier) const { return prototypes_.count(identifier) > 0; }
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);

    // Asks the data source and the delegate again and lays out the visible rows. Main thread only.
    void reloadData();

    long numberOfSections();
    long numberOfRowsInSection(long section);
    Rect rectForRowAtIndexPath(const IndexPath& indexPath);
    Rect rectForHeaderInSection(long section);
    // The visible cell of a row, or none.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& indexPath);
    std::vector<std::shared_ptr<TableViewCell>> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleRows();
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
    std::optional<IndexPath> indexPathForRowAtPoint(Point pointInSelf);
    // The header view shown for a section, or none.
    std::shared_ptr<View> headerViewForSection(long section);

    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    void selectRowAtIndexPath(const IndexPath& indexPath, bool animated);
    void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);

    // A tap on a row, as the window delivers it through the cell: the row is selected and the
    // delegate told, as when the player lifts the finger on it.
    void cellTouchBegan(TableViewCell& cell);
    void cellTouchEnded(TableViewCell& cell, const Touch& touch);
    void cellTouchCancelled(TableViewCell& cell);

    void layoutSubviews() override;
    std::shared_ptr<View> hitTest(Point pointInSelf) override;
    void didMoveToWindow() override;
    std::string className() const override { return "TableView"; }
    void configure(const Value& attributes) override;

    static constexpr double kDefaultRowHeight = 44;
    static constexpr double kStaticHeaderHeight = 28;

protected:
    void visibleRectDidChange() override;
    void frameDidChange() override;

private:
    struct SectionGeometry {
        double headerY = 0;
        double headerHeight = 0;
        std::vector<double> rowY;
        std::vector<double> rowHeight;
    };

    void ensureLoaded();
    void computeGeometry();
    void layoutVisibleRows(bool reframe);
    void recycleCell(const std::shared_ptr<TableViewCell>& cell);
    void clearVisible();
    std::shared_ptr<TableViewCell> makeCell(const IndexPath& indexPath);
    std::shared_ptr<View> makeHeader(long section);
    void applySeparator(TableViewCell& cell);
    void placeCell(const std::shared_ptr<TableViewCell>& cell, const IndexPath& indexPath);
    // The run [first, end) of a section's rows that may reach into the visible part.
    std::pair<long, long> visibleRows(const SectionGeometry& g) const;
    bool isVisible(double y, double height) const;

    TableViewStyle style_;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> tableDelegate_;
    std::vector<TableStaticSection> staticSections_;
    double rowHeight_ = kDefaultRowHeight;
    double sectionHeaderHeight_ = 0;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    EdgeInsets separatorInset_{0, 15, 0, 0};
    Color separatorColor_ = Color::rgba(0.78f, 0.78f, 0.8f);
    EdgeInsets layoutMargins_{8, 8, 8, 8};

    std::map<std::string, CellFactory> prototypes_;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reusePool_;

    bool loaded_ = false;
    bool laying_ = false;
    std::vector<SectionGeometry> geometry_;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visibleCells_;
    std::map<long, std::shared_ptr<View>> headers_;
    std::optional<IndexPath> selected_;
    std::weak_ptr<TableViewCell> touchedCell_;
};

}  // namespace platform
