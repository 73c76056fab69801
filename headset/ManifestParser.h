#pragma once

#include "headset/ReleaseManifest.h"

#include <QByteArrayView>

// Reads the release manifest text: lines of single-byte characters with the
// keys "MCU=nn.nn.nn", "DSP=nn.nn.nn.nn" and "replace=d", each counted only
// where it stands before the first '%' of its line.
class ManifestParser
{
public:
    // Writes every key taken into manifest (a later line overrides an
    // earlier one) and returns how many keys were taken.
    static int Parse(QByteArrayView text, ReleaseManifest &manifest);
};
