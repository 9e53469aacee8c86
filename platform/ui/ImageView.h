#pragma once

#include <memory>

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace platform {

// Shows one picture, placed by the content mode. Touches are off by default.
// Storyboard keys: "image" (resource name), plus View's.
class ImageView : public View {
public:
    explicit ImageView(Rect frame = {});
    // Sized to the picture.
    explicit ImageView(std::shared_ptr<Image> image);

    std::shared_ptr<Image> image() const { return image_; }
    void setImage(std::shared_ptr<Image> image);

    // Where a picture of `content` size goes inside `bounds` for a content mode.
    static Rect contentRect(Size content, Rect bounds, ContentMode mode);

    Size sizeThatFits(Size size) const override;
    void drawContent(cairo_t* cr) const override;
    std::string className() const override { return "ImageView"; }
    void configure(const Value& attributes) override;

private:
    std::shared_ptr<Image> image_;
};

}  // namespace platform
