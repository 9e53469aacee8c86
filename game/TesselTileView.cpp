/*
 * Builds and updates one tile view: the factory places a square at a top-left point, shows the
 * value's level name and sets default colours, while setTileValue and setDelegate apply the
 * provider's colours whenever the provider is still alive, and setDelegate also sets the font.
 */
#include "game/TesselTileView.h"

#include "common/NSStringZentri.h"

std::shared_ptr<TesselTileView> TesselTileView::tileForPosition(platform::Point position, double sideLength,
                                                                unsigned long value, double cornerRadius) {
    auto tile = std::make_shared<TesselTileView>(platform::Rect(position.x, position.y, sideLength, sideLength));
    // No provider is set yet, so this only writes the text; the next two lines then give light
    // grey with black text.
    tile->setTileValue(static_cast<long>(value));
    tile->setBackgroundColor(tile->defaultBackgroundColor());
    tile->numberLabel_->setTextColor(tile->defaultNumberColor());
    tile->layer().setCornerRadius(cornerRadius);
    return tile;
}

TesselTileView::TesselTileView(platform::Rect frame)
    : View(frame),
      numberLabel_(std::make_shared<platform::Label>(platform::Rect(0, 0, frame.width(), frame.height()))) {
    numberLabel_->setTextAlignment(platform::TextAlignment::Center);
    // Shrinking is not switched on, so the factor has no effect.
    numberLabel_->setMinimumScaleFactor(0.5);
    addSubview(numberLabel_);
}

void TesselTileView::setTileValue(long value) {
    tileValue_ = value;
    numberLabel_->setText(getLevelNameBy(value));
    // The provider is held weakly; once it is gone, new values keep the old colours.
    if (auto provider = delegate_.lock()) applyColors(*provider);
}

void TesselTileView::setDelegate(std::weak_ptr<TesselTileAppearanceProviderProtocol> delegate) {
    delegate_ = std::move(delegate);
    auto provider = delegate_.lock();
    // With no live provider the tile keeps its current colours and font.
    if (!provider) return;
    applyColors(*provider);
    numberLabel_->setFont(provider->fontForNumbers());
}

void TesselTileView::applyColors(TesselTileAppearanceProviderProtocol& provider) {
    const auto value = static_cast<unsigned long>(tileValue_);
    setBackgroundColor(provider.tileColorForValue(value));
    numberLabel_->setTextColor(provider.numberColorForValue(value));
}
