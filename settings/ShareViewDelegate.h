#pragma once

class UIShareView;

// The owner of a share panel: told when the player chooses the text-message target.
class ShareViewDelegate {
public:
    virtual ~ShareViewDelegate() = default;
    virtual void didSelectAtIndex(UIShareView& shareView, long index) = 0;
};
