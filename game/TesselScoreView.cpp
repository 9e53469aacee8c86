/*
 * Builds and updates the score box: the factory sizes it to kWidth by kHeight, rounds its corners
 * and applies the optional colours and font, while setScore keeps the stored score and the label's
 * text in step.
 */
#include "game/TesselScoreView.h"

#include "platform/foundation/Format.h"

std::shared_ptr<TesselScoreView> TesselScoreView::scoreViewWithCornerRadius(
    double radius, std::optional<platform::Color> backgroundColor, std::optional<platform::Color> textColor,
    std::optional<platform::Font> textFont) {
    auto view = std::make_shared<TesselScoreView>(platform::Rect(0, 0, kWidth, kHeight));
    // Sets the score before returning so the label already reads "总分: 0"; the constructor leaves
    // it without text.
    view->setScore(0);
    view->layer().setCornerRadius(radius);
    view->setBackgroundColor(backgroundColor.value_or(platform::Color::whiteColor()));
    // No action of its own; it only takes the touches that land on it.
    view->setUserInteractionEnabled(true);
    if (textColor) view->scoreLabel_->setTextColor(*textColor);
    if (textFont) view->scoreLabel_->setFont(*textFont);
    return view;
}

TesselScoreView::TesselScoreView(platform::Rect frame)
    : View(frame), scoreLabel_(std::make_shared<platform::Label>(platform::Rect(0, 0, frame.width(), frame.height()))) {
    scoreLabel_->setTextAlignment(platform::TextAlignment::Center);
    addSubview(scoreLabel_);
}

void TesselScoreView::setScore(long score) {
    score_ = score;
    scoreLabel_->setText(platform::format("总分: %ld", score));
}
