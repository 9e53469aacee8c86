#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game/TesselControlViewProtocol.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"

// A panel of move buttons, "RESET" and "EXIT" that report to a delegate. The application
// never creates one: only a game screen made with button controls shows it.
class TesselControlView : public platform::View {
public:
    // 230 wide; 140 high with move buttons, 30 without. A missing colour gives dark grey.
    static std::shared_ptr<TesselControlView> controlViewWithCornerRadius(
        double radius, std::optional<platform::Color> backgroundColor, bool movementButtons, bool exitButton,
        std::weak_ptr<TesselControlViewProtocol> delegate);
    explicit TesselControlView(platform::Rect frame);

    bool moveButtonsEnabled() const { return moveButtonsEnabled_; }
    bool exitButtonEnabled() const { return exitButtonEnabled_; }
    std::weak_ptr<TesselControlViewProtocol> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<TesselControlViewProtocol> delegate) { delegate_ = std::move(delegate); }

    void upButtonTapped();
    void downButtonTapped();
    void leftButtonTapped();
    void rightButtonTapped();
    void resetButtonTapped();
    void exitButtonTapped();

    std::string className() const override { return "TesselControlView"; }

    static constexpr double kWidth = 230;
    static constexpr double kHeightWithMoveButtons = 140;
    static constexpr double kHeightWithoutMoveButtons = 30;

private:
    void setupSubviews();
    void addButton(const std::shared_ptr<platform::Button>& button, void (TesselControlView::*action)());
    void tell(void (TesselControlViewProtocol::*call)());

    bool moveButtonsEnabled_ = false;
    bool exitButtonEnabled_ = false;
    std::weak_ptr<TesselControlViewProtocol> delegate_;
};
