#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/OutletOwner.h"
#include "platform/ui/View.h"

namespace platform {

class TableView;

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellAccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark, DetailButton };
enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };

// One row of a table. Custom rows put their views into the content view (the storyboard does
// that with a prototype's subviews); the standard ones use the text label, the detail label
// (absent in the default style) and the image view, made on first use. A cell is the owner of
// the outlets and actions inside its prototype.
// Storyboard keys: "style" ("default", "value1", "value2", "subtitle"), "text", "detailText",
// "image", "accessoryType" ("none", "disclosureIndicator", "detailDisclosureButton",
// "checkmark", "detailButton"), "selectionStyle" ("none", "blue", "gray", "default"),
// "reuseIdentifier", "layoutMargins" [top, left, bottom, right], "textColor", plus View's.
class TableViewCell : public View, public OutletOwner {
public:
    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = {});

    TableViewCellStyle style() const { return style_; }
    // Changes the standard layout; for cells made from storyboard elements.
    void setStyle(TableViewCellStyle style);
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    void setReuseIdentifier(std::string identifier) { reuseIdentifier_ = std::move(identifier); }

    std::shared_ptr<View> contentView() const { return contentView_; }
    std::shared_ptr<Label> textLabel();
    // None in the default style.
    std::shared_ptr<Label> detailTextLabel();
    std::shared_ptr<ImageView> imageView();

    TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(TableViewCellAccessoryType type);
    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle style) {
        selectionStyle_ = style;
        setNeedsDisplay();
    }

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted, bool animated = false);

    EdgeInsets layoutMargins() const { return layoutMargins_; }
    void setLayoutMargins(EdgeInsets margins) {
        layoutMargins_ = margins;
        setNeedsLayout();
    }
    // The separator under the row, set by the table from its own style and inset.
    EdgeInsets separatorInset() const { return separatorInset_; }
    void setSeparatorInset(EdgeInsets inset) {
        separatorInset_ = inset;
        setNeedsDisplay();
    }
    void setSeparator(bool shown, Color color);

    // Before a cell comes out of the reuse pool.
    virtual void prepareForReuse() {}

    // The table this cell is a row of, when it is one.
    TableView* tableView() const;

    void layoutSubviews() override;
    void drawContent(cairo_t* cr) const override;
    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;
    std::string displayedText() const override;
    std::string className() const override { return "TableViewCell"; }
    std::string ownerName() const override { return className(); }
    void configure(const Value& attributes) override;

    // Width the accessory takes at the right edge.
    static constexpr double kAccessoryWidth = 38;
    // Indent of the standard labels and image.
    static constexpr double kTextIndent = 15;

private:
    double accessoryWidth() const;
    void drawAccessory(cairo_t* cr) const;

    TableViewCellStyle style_;
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<Label> detailTextLabel_;
    std::shared_ptr<ImageView> imageView_;
    TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Default;
    bool selected_ = false;
    bool highlighted_ = false;
    EdgeInsets layoutMargins_{0, 15, 0, 15};
    EdgeInsets separatorInset_{0, 15, 0, 0};
    bool separatorShown_ = false;
    Color separatorColor_ = Color::rgba(0.78f, 0.78f, 0.8f);
};

}  // namespace platform
