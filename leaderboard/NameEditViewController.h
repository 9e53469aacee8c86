#pragma once

#include <memory>
#include <optional>
#include <string>

#include "leaderboard/NameEditViewControllerDelegate.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
// The platform's ViewController.h shares its name with the main screen's; this brings it in.
#include "platform/ui/NavigationController.h"

// The name screen, "角色名": the character name in a text field, confirmed with "完成". A valid
// name (1 to 10 UTF-16 units, not one of the texts that count as missing) is announced with
// "didFinishSetServerName" and then stored with the chosen region and server.
class NameEditViewController : public platform::ViewController,
                               public platform::TableViewDelegate,
                               public platform::TextFieldDelegate {
public:
    NameEditViewController();

    const std::optional<std::string>& serverString() const { return serverString_; }
    // "region server"; set before the screen is shown.
    void setServerString(std::optional<std::string> text) { serverString_ = std::move(text); }
    std::weak_ptr<NameEditViewControllerDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<NameEditViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<platform::TextField> userNameTextField() const { return userNameTextField_.lock(); }

    void viewDidLoad() override;
    std::string className() const override { return "NameEditViewController"; }

    // Checks the typed name and, when it is valid, stores the identity.
    void saveButtonPressed();
    void onBackAction();

    // The rows are the scene's static ones.
    std::optional<double> heightForHeaderInSection(platform::TableView& tableView, long section) override;

    bool textFieldShouldEndEditing(platform::TextField& field) override;
    bool textFieldShouldReturn(platform::TextField& field) override;

    static constexpr std::size_t kMaxNameLength = 10;
    static constexpr double kHeaderHeight = 20;
    static constexpr double kToastDuration = 5.0;

private:
    void makeSaveButton();
    void showToast(const std::string& message);

    std::optional<std::string> serverString_;
    std::weak_ptr<NameEditViewControllerDelegate> delegate_;
    std::weak_ptr<platform::TextField> userNameTextField_;
};
