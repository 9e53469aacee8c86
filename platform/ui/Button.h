#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace platform {

enum class ButtonType { Custom, System };

// A button with a title, an image and a background image for each state. A state without its
// own value shows the Selected value (when selected), else the Normal one. The title label and
// the image view are subviews, sized and centred by layoutSubviews (image left of title).
// Storyboard keys: "title", "titleColor", "selectedTitle", "selectedTitleColor", "image",
// "selectedImage", "backgroundImage", "font", "type" ("custom"/"system"), plus Control's.
class Button : public Control {
public:
    explicit Button(Rect frame = {}, ButtonType type = ButtonType::Custom);
    static std::shared_ptr<Button> buttonWithType(ButtonType type);

    ButtonType buttonType() const { return type_; }

    void setTitle(std::optional<std::string> title, unsigned state = ControlStateNormal);
    std::optional<std::string> titleForState(unsigned state) const;
    void setTitleColor(std::optional<Color> color, unsigned state = ControlStateNormal);
    std::optional<Color> titleColorForState(unsigned state) const;
    void setImage(std::shared_ptr<Image> image, unsigned state = ControlStateNormal);
    std::shared_ptr<Image> imageForState(unsigned state) const;
    void setBackgroundImage(std::shared_ptr<Image> image, unsigned state = ControlStateNormal);
    std::shared_ptr<Image> backgroundImageForState(unsigned state) const;

    // What the current state shows.
    std::optional<std::string> currentTitle() const;
    Color currentTitleColor() const;
    std::shared_ptr<Image> currentImage() const;
    std::shared_ptr<Image> currentBackgroundImage() const;

    std::shared_ptr<Label> titleLabel() const { return titleLabel_; }
    std::shared_ptr<ImageView> imageView() const { return imageView_; }

    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override;
    void drawContent(cairo_t* cr) const override;
    std::string displayedText() const override { return currentTitle().value_or(""); }
    std::string className() const override { return "Button"; }
    void configure(const Value& attributes) override;

protected:
    void stateDidChange() override;

private:
    template <typename T>
    static std::optional<T> lookup(const std::map<unsigned, T>& table, unsigned state);
    void refreshContent();

    ButtonType type_;
    std::map<unsigned, std::string> titles_;
    std::map<unsigned, Color> titleColors_;
    std::map<unsigned, std::shared_ptr<Image>> images_;
    std::map<unsigned, std::shared_ptr<Image>> backgroundImages_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
};

}  // namespace platform
