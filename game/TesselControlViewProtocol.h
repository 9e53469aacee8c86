/*
 * Declares the interface a button panel's delegate implements, with one pure call per panel
 * button. Copying is deleted, so an implementer is used only through references or pointers.
 */
#pragma once

// What the move-button panel asks of its owner.
class TesselControlViewProtocol {
public:
    TesselControlViewProtocol() = default;
    // The destructor is virtual, so deleting an implementer through this base type runs the
    // implementer's own destructor.
    virtual ~TesselControlViewProtocol();
    TesselControlViewProtocol(const TesselControlViewProtocol&) = delete;
    TesselControlViewProtocol& operator=(const TesselControlViewProtocol&) = delete;

    virtual void upButtonTapped() = 0;
    virtual void downButtonTapped() = 0;
    virtual void leftButtonTapped() = 0;
    virtual void rightButtonTapped() = 0;
    virtual void resetButtonTapped() = 0;
    virtual void exitButtonTapped() = 0;
};
