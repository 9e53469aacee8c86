/*
 * Implements a table row view whose content view leaves room on the right for an accessory. Text,
 * detail and image views are created lazily and laid out by the cell style. Drawing fills a
 * highlight, then draws a bottom separator and the accessory with cairo. Touches go to the
 * TableView that is the cell's direct superview, and storyboard attributes are applied through
 * configure.
 */
#include "platform/ui/TableViewCell.h"

#include <cairo.h>

#include <algorithm>
#include <map>

#include "platform/ui/AttributeValues.h"
#include "platform/ui/TableView.h"

namespace platform {

namespace {

// Looks up the value's text in the name map. It yields nullopt when the value has no text or the
// name is not in the map, so configure leaves that property unchanged.
template <typename E>
std::optional<E> enumNamed(const Value& value, const std::map<std::string, E>& names) {
    if (auto text = value.text()) {
        auto it = names.find(*text);
        if (it != names.end()) return it->second;
    }
    return std::nullopt;
}

const std::map<std::string, TableViewCellStyle> kStyles = {{"default", TableViewCellStyle::Default},
                                                           {"value1", TableViewCellStyle::Value1},
                                                           {"value2", TableViewCellStyle::Value2},
                                                           {"subtitle", TableViewCellStyle::Subtitle}};
const std::map<std::string, TableViewCellAccessoryType> kAccessories = {
    {"none", TableViewCellAccessoryType::None},
    {"disclosureIndicator", TableViewCellAccessoryType::DisclosureIndicator},
    {"detailDisclosureButton", TableViewCellAccessoryType::DetailDisclosureButton},
    {"checkmark", TableViewCellAccessoryType::Checkmark},
    {"detailButton", TableViewCellAccessoryType::DetailButton}};
const std::map<std::string, TableViewCellSelectionStyle> kSelectionStyles = {
    {"none", TableViewCellSelectionStyle::None},
    {"blue", TableViewCellSelectionStyle::Blue},
    {"gray", TableViewCellSelectionStyle::Gray},
    {"default", TableViewCellSelectionStyle::Default}};

// Passes the color's components to cairo unchanged as an RGBA source.
void setSource(cairo_t* cr, Color c) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha); }

}  // namespace

// The cell starts at 320×44 so the content view, made from these bounds, has a real size. Its
// flexible width and height then make it follow later frame changes.
TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect(0, 0, 320, 44)), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    setBackgroundColor(Color::whiteColor());
    contentView_ = std::make_shared<View>(bounds());
    contentView_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    addSubview(contentView_);
}

// Switching to Default drops the detail label, because detailTextLabel gives none in that style.
// Other switches keep an existing detail label with the font or alignment it was created with.
void TableViewCell::setStyle(TableViewCellStyle style) {
    style_ = style;
    if (style_ == TableViewCellStyle::Default && detailTextLabel_) {
        detailTextLabel_->removeFromSuperview();
        detailTextLabel_.reset();
    }
    setNeedsLayout();
}

// Created and added to the content view on first access. Because it is created late, layout is
// requested so the new label gets a frame.
std::shared_ptr<Label> TableViewCell::textLabel() {
    if (!textLabel_) {
        textLabel_ = std::make_shared<Label>();
        textLabel_->setBackgroundColor(Color::clearColor());
        contentView_->addSubview(textLabel_);
        setNeedsLayout();
    }
    return textLabel_;
}

// Default has no detail label and returns null. Otherwise the style current at creation fixes the
// look: Subtitle uses a 12-point font, while Value1 and Value2 use gray, right-aligned text.
std::shared_ptr<Label> TableViewCell::detailTextLabel() {
    if (style_ == TableViewCellStyle::Default) return nullptr;
    if (!detailTextLabel_) {
        detailTextLabel_ = std::make_shared<Label>();
        detailTextLabel_->setBackgroundColor(Color::clearColor());
        if (style_ == TableViewCellStyle::Subtitle) {
            detailTextLabel_->setFont(Font::systemFontOfSize(12));
        } else {
            detailTextLabel_->setTextColor(Color::rgba(0.56f, 0.56f, 0.58f));
            detailTextLabel_->setTextAlignment(TextAlignment::Right);
        }
        contentView_->addSubview(detailTextLabel_);
        setNeedsLayout();
    }
    return detailTextLabel_;
}

std::shared_ptr<ImageView> TableViewCell::imageView() {
    if (!imageView_) {
        imageView_ = std::make_shared<ImageView>();
        contentView_->addSubview(imageView_);
        setNeedsLayout();
    }
    return imageView_;
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type) {
    accessoryType_ = type;
    setNeedsLayout();
    setNeedsDisplay();
}

void TableViewCell::setSelected(bool selected, bool animated) {
    selected_ = selected;
    setNeedsDisplay();
}

void TableViewCell::setHighlighted(bool highlighted, bool animated) {
    highlighted_ = highlighted;
    setNeedsDisplay();
}

void TableViewCell::setSeparator(bool shown, Color color) {
    separatorShown_ = shown;
    separatorColor_ = color;
    setNeedsDisplay();
}

// Non-null only while the direct superview is a TableView. A detached or pooled cell gets null, so
// its touches are ignored.
TableView* TableViewCell::tableView() const { return dynamic_cast<TableView*>(superview()); }

double TableViewCell::accessoryWidth() const {
    return accessoryType_ == TableViewCellAccessoryType::None ? 0 : kAccessoryWidth;
}

// The content view width is the bounds width minus the accessory width, clamped at 0. An image, if
// it has one, sits at kTextIndent, vertically centered, with its height capped at the cell height.
// Text then starts after the image plus another indent.
void TableViewCell::layoutSubviews() {
    Rect b = bounds();
    contentView_->setFrame(Rect(0, 0, std::max(0.0, b.width() - accessoryWidth()), b.height()));
    const double width = contentView_->bounds().width();
    const double height = b.height();
    double x = kTextIndent;
    if (imageView_ && imageView_->image()) {
        Size s = imageView_->image()->size();
        s.height = std::min(s.height, height);
        imageView_->setFrame(Rect(x, (height - s.height) / 2, s.width, s.height));
        x += s.width + kTextIndent;
    }
    // Text width leaves one indent at the right edge and never goes below 0.
    const double textWidth = std::max(0.0, width - x - kTextIndent);
    switch (style_) {
    case TableViewCellStyle::Default:
        if (textLabel_) textLabel_->setFrame(Rect(x, 0, textWidth, height));
        break;
    // Subtitle splits the height 55/45: a 44-high cell gives the text 24.2 and the detail 19.8
    // below it.
    case TableViewCellStyle::Subtitle:
        if (textLabel_) textLabel_->setFrame(Rect(x, 0, textWidth, height * 0.55));
        if (detailTextLabel_) detailTextLabel_->setFrame(Rect(x, height * 0.55, textWidth, height * 0.45));
        break;
    // Value1 and Value2 lay out the same way: the text gets the left half of the text width and
    // the detail gets the right half.
    case TableViewCellStyle::Value1:
    case TableViewCellStyle::Value2:
        if (textLabel_) textLabel_->setFrame(Rect(x, 0, textWidth / 2, height));
        if (detailTextLabel_) detailTextLabel_->setFrame(Rect(x + textWidth / 2, 0, textWidth / 2, height));
        break;
    }
}

// The highlight is filled first so the separator and accessory paint over it. A selection style of
// None draws no highlight even when selected.
void TableViewCell::drawContent(cairo_t* cr) const {
    Rect b = bounds();
    if ((selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None) {
        setSource(cr, Color::white(0.85f));
        cairo_rectangle(cr, b.minX(), b.minY(), b.width(), b.height());
        cairo_fill(cr);
    }
    // The separator is a 0.5-high strip along the bottom edge, shortened by the left and right
    // insets. It is skipped when the insets leave no width.
    if (separatorShown_) {
        setSource(cr, separatorColor_);
        double left = b.minX() + separatorInset_.left;
        double right = b.maxX() - separatorInset_.right;
        if (right > left) {
            cairo_rectangle(cr, left, b.maxY() - 0.5, right - left, 0.5);
            cairo_fill(cr);
        }
    }
    drawAccessory(cr);
}

// The accessory is centered in the rightmost kAccessoryWidth strip. save and restore keep the line
// settings from reaching later drawing.
void TableViewCell::drawAccessory(cairo_t* cr) const {
    if (accessoryType_ == TableViewCellAccessoryType::None) return;
    Rect b = bounds();
    const double cx = b.maxX() - kAccessoryWidth / 2, cy = b.midY();
    cairo_save(cr);
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    switch (accessoryType_) {
    case TableViewCellAccessoryType::Checkmark:
        setSource(cr, tintColor());
        cairo_move_to(cr, cx - 6, cy);
        cairo_line_to(cr, cx - 2, cy + 4);
        cairo_line_to(cr, cx + 6, cy - 5);
        cairo_stroke(cr);
        break;
    case TableViewCellAccessoryType::DisclosureIndicator:
        setSource(cr, Color::rgba(0.78f, 0.78f, 0.8f));
        cairo_move_to(cr, cx - 2, cy - 6);
        cairo_line_to(cr, cx + 3, cy);
        cairo_line_to(cr, cx - 2, cy + 6);
        cairo_stroke(cr);
        break;
    // DetailDisclosureButton and DetailButton both reach this branch and are drawn as the same
    // radius-8 circle.
    default:
        setSource(cr, tintColor());
        cairo_arc(cr, cx, cy, 8, 0, 6.283185307179586);
        cairo_stroke(cr);
        break;
    }
    cairo_restore(cr);
}

// Only the begin, end and cancel phases reach the table, since touchesMoved does nothing. The
// table decides selection from these calls.
void TableViewCell::touchesBegan(const Touch& touch) {
    if (auto table = tableView()) table->cellTouchBegan(*this);
}

void TableViewCell::touchesMoved(const Touch& touch) {}

void TableViewCell::touchesEnded(const Touch& touch) {
    if (auto table = tableView()) table->cellTouchEnded(*this, touch);
}

void TableViewCell::touchesCancelled(const Touch& touch) {
    if (auto table = tableView()) table->cellTouchCancelled(*this);
}

// Empty when there is no text label or the label holds no text.
std::string TableViewCell::displayedText() const {
    return textLabel_ ? textLabel_->text().value_or("") : std::string();
}

// The style is applied first so detailText below gets a detail label of the final style. Under
// Default, detailText is ignored. text and textColor create the text label if needed. Base View
// attributes are applied last.
void TableViewCell::configure(const Value& attributes) {
    if (auto style = enumNamed(attributes["style"], kStyles)) setStyle(*style);
    if (auto id = attributes["reuseIdentifier"].text()) setReuseIdentifier(*id);
    if (auto text = attributes["text"].stringValue()) textLabel()->setText(*text);
    if (auto color = colorFromValue(attributes["textColor"])) textLabel()->setTextColor(*color);
    if (auto detail = attributes["detailText"].stringValue()) {
        if (auto label = detailTextLabel()) label->setText(*detail);
    }
    if (auto image = attributes["image"].text()) imageView()->setImage(Image::imageNamed(*image));
    if (auto type = enumNamed(attributes["accessoryType"], kAccessories)) setAccessoryType(*type);
    if (auto style = enumNamed(attributes["selectionStyle"], kSelectionStyles)) setSelectionStyle(*style);
    // Applied only when the array has exactly four entries, in top, left, bottom, right order.
    if (auto m = attributes["layoutMargins"].array(); m && m->size() == 4) {
        setLayoutMargins({(*m)[0].doubleValue(), (*m)[1].doubleValue(), (*m)[2].doubleValue(), (*m)[3].doubleValue()});
    }
    View::configure(attributes);
}

}  // namespace platform
