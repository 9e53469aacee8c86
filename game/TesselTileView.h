#pragma once

#include <memory>

#include "game/TesselTileAppearanceProviderProtocol.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

// One tile of the board: a square labelled with the level name of its value, coloured by its
// appearance provider.
class TesselTileView : public platform::View {
public:
    // A tile at a top-left point, showing the value; light grey with black text until it has a
    // provider.
    static std::shared_ptr<TesselTileView> tileForPosition(platform::Point position, double sideLength,
                                                           unsigned long value, double cornerRadius);
    explicit TesselTileView(platform::Rect frame);

    long tileValue() const { return tileValue_; }
    // Shows a new value: its level name and, with a provider, its colours. The font stays.
    void setTileValue(long value);

    std::weak_ptr<TesselTileAppearanceProviderProtocol> delegate() const { return delegate_; }
    // Applies the provider's colours and font.
    void setDelegate(std::weak_ptr<TesselTileAppearanceProviderProtocol> delegate);

    platform::Color defaultBackgroundColor() const { return platform::Color::lightGrayColor(); }
    platform::Color defaultNumberColor() const { return platform::Color::blackColor(); }
    const std::shared_ptr<platform::Label>& numberLabel() const { return numberLabel_; }

    std::string className() const override { return "TesselTileView"; }

private:
    void applyColors(TesselTileAppearanceProviderProtocol& provider);

    long tileValue_ = 0;
    std::weak_ptr<TesselTileAppearanceProviderProtocol> delegate_;
    std::shared_ptr<platform::Label> numberLabel_;
};
