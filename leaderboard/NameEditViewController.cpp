/*
 * Runs the character-name screen. viewDidLoad sets the title and adds the "完成" and back buttons.
 * saveButtonPressed checks the typed name and shows a toast if it is empty or too long. Otherwise
 * it posts the finish notification and then writes the server and nick to user defaults. The text
 * field callbacks only dismiss the keyboard.
 */
#include "leaderboard/NameEditViewController.h"

#include "common/NSStringZentri.h"
#include "common/UIViewToast.h"
#include "leaderboard/BackBarButton.h"
#include "monitor/MonitorNames.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Utf16.h"

NameEditViewController::NameEditViewController() { declareOutlet("userNameTextField", userNameTextField_); }

void NameEditViewController::viewDidLoad() {
    platform::ViewController::viewDidLoad();
    setTitle(std::string("角色名"));
    makeSaveButton();
    setBlackBackButton(*this);
}

void NameEditViewController::makeSaveButton() {
    // Weak capture, so the bar button does not keep the screen alive.
    std::weak_ptr<NameEditViewController> weak = std::static_pointer_cast<NameEditViewController>(shared_from_this());
    auto save = std::make_shared<platform::BarButtonItem>("完成", platform::BarButtonItemStyle::Plain, [weak] {
        if (auto self = weak.lock()) self->saveButtonPressed();
    });
    save->setTintColor(platform::Color::blackColor());
    navigationItem()->setRightBarButtonItem(save);
}

void NameEditViewController::onBackAction() {
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

std::optional<double> NameEditViewController::heightForHeaderInSection(platform::TableView&, long) {
    return kHeaderHeight;
}

bool NameEditViewController::textFieldShouldEndEditing(platform::TextField&) {
    // Asked while the field is already giving up the focus.
    return true;
}

bool NameEditViewController::textFieldShouldReturn(platform::TextField& field) {
    // Return only hides the keyboard; the name is saved by "完成" alone.
    field.resignFirstResponder();
    return true;
}

void NameEditViewController::showToast(const std::string& message) {
    if (auto host = view()) makeToast(*host, message, kToastDuration, std::string("top"));
}

void NameEditViewController::saveButtonPressed() {
    auto field = userNameTextField();
    std::optional<std::string> name;
    // Without a field the name stays empty and fails the check below, so field is never
    // dereferenced while null.
    if (field) name = field->text();
    if (!isValid(name)) {
        showToast("角色名不能为空");
        return;
    }
    // Counted in UTF-16 units: ten Chinese characters pass and eleven fail, and a character
    // outside the Basic Multilingual Plane counts as two.
    if (platform::utf16Length(*name) > kMaxNameLength) {
        showToast("角色名长度不能超过10个字符");
        return;
    }
    // The main screen answers the notification at once, pushing the game screen; the keys
    // follow in the same step.
    auto keepAlive = shared_from_this();
    // keepAlive holds the screen while the notification's handler changes the navigation stack, so
    // the writes below still run on a live object.
    field->resignFirstResponder();
    platform::NotificationCenter::defaultCenter().postNotificationName(kDidFinishSetServerNameNotification);
    auto& defaults = platform::UserDefaults::standard();
    // A missing server string stores an empty platform::Value() under kServerKey.
    defaults.setObject(serverString_ ? platform::Value(*serverString_) : platform::Value(), kServerKey);
    defaults.setObject(platform::Value(*name), kNickKey);
    defaults.synchronize();
}
