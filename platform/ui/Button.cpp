/*
 * Keeps per-state maps of title, title colour, image and background image, and resolves the
 * current state through a fallback lookup. Every setter, and every state change reported by
 * Control, goes through refreshContent. That method pushes the resolved values into the title
 * label and image view, then asks for layout and display. layoutSubviews and sizeThatFits measure
 * only the visible subviews. The background image is drawn directly in drawContent rather than
 * through a subview.
 */
#include "platform/ui/Button.h"

#include <algorithm>

#include "platform/ui/AttributeValues.h"

namespace platform {

Button::Button(Rect frame, ButtonType type)
    : Control(frame), type_(type), titleLabel_(std::make_shared<Label>()), imageView_(std::make_shared<ImageView>()) {
    titleLabel_->setFont(Font::systemFontOfSize(15));
    titleLabel_->setLineBreakMode(LineBreakMode::TruncateMiddle);
    titleLabel_->setTextAlignment(TextAlignment::Center);
    // The image view is added first, so the title label sits above it.
    addSubview(imageView_);
    addSubview(titleLabel_);
    // Runs once here so both subviews start hidden while no title or image is set.
    refreshContent();
}

std::shared_ptr<Button> Button::buttonWithType(ButtonType type) { return std::make_shared<Button>(Rect(), type); }

// The order is: the exact state, then Selected if that bit is set, then Normal. For example, state
// 5 (Highlighted|Selected) with only Normal and Selected entries gets the Selected entry. State 2
// (Disabled) with only a Normal entry gets Normal.
template <typename T>
std::optional<T> Button::lookup(const std::map<unsigned, T>& table, unsigned state) {
    if (auto it = table.find(state); it != table.end()) return it->second;
    if (state & ControlStateSelected) {
        if (auto it = table.find(ControlStateSelected); it != table.end()) return it->second;
    }
    if (auto it = table.find(ControlStateNormal); it != table.end()) return it->second;
    return std::nullopt;
}

namespace {

template <typename T>
void store(std::map<unsigned, T>& table, unsigned state, std::optional<T> value) {
    if (value)
        table[state] = std::move(*value);
    else
        table.erase(state);
}

}  // namespace

void Button::setTitle(std::optional<std::string> title, unsigned state) {
    store(titles_, state, std::move(title));
    refreshContent();
}

std::optional<std::string> Button::titleForState(unsigned state) const { return lookup(titles_, state); }

void Button::setTitleColor(std::optional<Color> color, unsigned state) {
    store(titleColors_, state, color);
    refreshContent();
}

std::optional<Color> Button::titleColorForState(unsigned state) const { return lookup(titleColors_, state); }

void Button::setImage(std::shared_ptr<Image> image, unsigned state) {
    // A null image is stored as none, which removes the entry.
    store(images_, state, image ? std::optional(image) : std::nullopt);
    refreshContent();
}

std::shared_ptr<Image> Button::imageForState(unsigned state) const { return lookup(images_, state).value_or(nullptr); }

void Button::setBackgroundImage(std::shared_ptr<Image> image, unsigned state) {
    store(backgroundImages_, state, image ? std::optional(image) : std::nullopt);
    refreshContent();
}

std::shared_ptr<Image> Button::backgroundImageForState(unsigned state) const {
    return lookup(backgroundImages_, state).value_or(nullptr);
}

std::optional<std::string> Button::currentTitle() const { return titleForState(state()); }

Color Button::currentTitleColor() const {
    if (auto c = titleColorForState(state())) return *c;
    // With no colour set for the state, a Custom button uses white. Otherwise an enabled button
    // uses its tint and a disabled one uses grey 0.5 at alpha 0.5.
    if (type_ == ButtonType::Custom) return Color::whiteColor();
    return isEnabled() ? tintColor() : Color::white(0.5f, 0.5f);
}

std::shared_ptr<Image> Button::currentImage() const { return imageForState(state()); }

std::shared_ptr<Image> Button::currentBackgroundImage() const { return backgroundImageForState(state()); }

void Button::stateDidChange() { refreshContent(); }

void Button::refreshContent() {
    auto title = currentTitle();
    titleLabel_->setText(title);
    titleLabel_->setTextColor(currentTitleColor());
    // An empty string hides the label just as a missing title does.
    titleLabel_->setHidden(!title || title->empty());
    auto image = currentImage();
    // System buttons turn Automatic images into template images, so they draw in the tint; images
    // with an explicit rendering mode stay as they are.
    if (image && type_ == ButtonType::System && image->renderingMode() == Image::RenderingMode::Automatic)
        image = image->imageWithRenderingMode(Image::RenderingMode::AlwaysTemplate);
    imageView_->setImage(image);
    imageView_->setHidden(!image);
    // Both calls are needed: a new title or image may change the subviews' sizes, and the
    // background image may change.
    setNeedsLayout();
    setNeedsDisplay();
}

void Button::layoutSubviews() {
    Rect b = bounds();
    Size imageSize = imageView_->isHidden() ? Size{} : imageView_->sizeThatFits({});
    Size titleSize = titleLabel_->isHidden() ? Size{} : titleLabel_->sizeThatFits({});
    // The title is clipped to the width left after the image and never goes below zero. Bounds 100
    // wide with a 20-wide image and a 50-wide title give x = (100 - 20 - 50) / 2 = 15, so the
    // image sits at 15 and the title at 35. A 120-wide title would be clipped to 80, giving x = 0.
    titleSize.width = std::min(titleSize.width, std::max(0.0, b.width() - imageSize.width));
    // Image and title side by side, centred together.
    double x = b.minX() + (b.width() - imageSize.width - titleSize.width) / 2;
    imageView_->setFrame({x, b.minY() + (b.height() - imageSize.height) / 2, imageSize.width, imageSize.height});
    titleLabel_->setFrame(
        {x + imageSize.width, b.minY() + (b.height() - titleSize.height) / 2, titleSize.width, titleSize.height});
}

// The proposed size is ignored. The result is the image and title side by side, enlarged to the
// background image's size when that is bigger.
Size Button::sizeThatFits(Size) const {
    Size imageSize = imageView_->isHidden() ? Size{} : imageView_->sizeThatFits({});
    Size titleSize = titleLabel_->isHidden() ? Size{} : titleLabel_->sizeThatFits({});
    Size size{imageSize.width + titleSize.width, std::max(imageSize.height, titleSize.height)};
    if (auto background = currentBackgroundImage()) {
        size.width = std::max(size.width, background->size().width);
        size.height = std::max(size.height, background->size().height);
    }
    return size;
}

void Button::drawContent(cairo_t* cr) const {
    // The background image is stretched to the full bounds, not drawn at its own size.
    if (auto background = currentBackgroundImage()) background->draw(cr, bounds());
}

void Button::configure(const Value& attributes) {
    const auto& a = attributes;
    // The type is read before Control::configure because that call may change the enabled state.
    // That reaches refreshContent, which uses type_ to pick the title colour and image mode. Any
    // other "type" string gives Custom.
    if (const auto* type = a["type"].text()) type_ = *type == "system" ? ButtonType::System : ButtonType::Custom;
    Control::configure(attributes);
    auto text = [&](const char* key, unsigned state) {
        if (const auto* t = a[key].text()) setTitle(*t, state);
    };
    auto color = [&](const char* key, unsigned state) {
        if (auto c = colorFromValue(a[key])) setTitleColor(*c, state);
    };
    auto image = [&](const char* key, unsigned state, bool background) {
        const auto* name = a[key].text();
        if (!name) return;
        if (background)
            setBackgroundImage(Image::imageNamed(*name), state);
        else
            setImage(Image::imageNamed(*name), state);
    };
    text("title", ControlStateNormal);
    text("selectedTitle", ControlStateSelected);
    color("titleColor", ControlStateNormal);
    color("selectedTitleColor", ControlStateSelected);
    image("image", ControlStateNormal, false);
    image("selectedImage", ControlStateSelected, false);
    image("backgroundImage", ControlStateNormal, true);
    // The font is read over the label's current font, so keys left out keep their present value.
    if (auto f = fontFromValue(a["font"], titleLabel_->font())) titleLabel_->setFont(*f);
    // A final refresh picks up the font change, which none of the setters above triggers.
    refreshContent();
}

}  // namespace platform
