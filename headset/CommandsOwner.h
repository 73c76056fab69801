#pragma once

#include "headset/ReleaseManifest.h"

class QObject;

// What the command layer needs of the window that owns it: where the
// headset notifications go, the release manifest to fill, and the DSP slot
// chosen for a new image.
class CommandsOwner
{
public:
    virtual ~CommandsOwner() = default;
    virtual QObject *NotificationTarget() = 0;
    virtual ReleaseManifest &Manifest() = 0;
    virtual int ReplaceSlot() const = 0;
};
