#pragma once

// What the name screen would tell its owner. It declares nothing: the confirmed name reaches
// the main screen through the notification "didFinishSetServerName".
class NameEditViewControllerDelegate {
public:
    virtual ~NameEditViewControllerDelegate() = default;
};
