#pragma once

#include <memory>
#include <optional>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

// The score box: 140 x 40, "总分: N" in the middle.
class TesselScoreView : public platform::View {
public:
    // Missing colours and font: a white box with the platform's default text colour and font.
    static std::shared_ptr<TesselScoreView> scoreViewWithCornerRadius(double radius,
                                                                      std::optional<platform::Color> backgroundColor,
                                                                      std::optional<platform::Color> textColor,
                                                                      std::optional<platform::Font> textFont);
    explicit TesselScoreView(platform::Rect frame);

    long score() const { return score_; }
    void setScore(long score);
    const std::shared_ptr<platform::Label>& scoreLabel() const { return scoreLabel_; }

    std::string className() const override { return "TesselScoreView"; }

    static constexpr double kWidth = 140;
    static constexpr double kHeight = 40;

private:
    long score_ = 0;
    std::shared_ptr<platform::Label> scoreLabel_;
};
