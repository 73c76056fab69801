#include "headset/BuiltInRelease.h"

#include "resources/ReleaseOrigin.h"
#include "resources/ResourceStore.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcBuiltInRelease, "builtinrelease", QtInfoMsg)

namespace {

// Resource TYPE/NUMBER as a part of the release; its bytes are not copied,
// the resource stays for the whole run.
FirmwareRelease::Source Resource(const char *type, int number)
{
    ResourceStore::Status status = ResourceStore::Status::NotFound;
    const QByteArrayView bytes = ResourceStore::Find(type, number, &status);
    switch (status) {
    case ResourceStore::Status::Found:
        return {FirmwareRelease::Status::Loaded, QByteArray::fromRawData(bytes.data(), bytes.size())};
    case ResourceStore::Status::NotLoaded:
        return {FirmwareRelease::Status::NotLoaded, {}};
    case ResourceStore::Status::NotFound:
        break;
    }
    return {};
}

FirmwareRelease Load()
{
    FirmwareRelease release = FirmwareRelease::Read(Resource("INSTRUCTIONS_FILE", 128),
                                                    Resource("DSP_FIRMWARE_IMAGE", 141),
                                                    Resource("MCU_FIRMWARE_IMAGE", 142), ReleaseOrigin::IsStandIn());
    for (const FirmwareRelease::Part *part : {&release.ManifestPart(), &release.Dsp(), &release.Mcu()}) {
        if (!part->problem.isEmpty())
            qCDebug(lcBuiltInRelease).noquote() << QStringLiteral("Load: %1").arg(part->problem);
    }
    return release;
}

} // namespace

const FirmwareRelease &BuiltInRelease::Get()
{
    // Initialised once, by whichever thread comes first; the others wait.
    static const FirmwareRelease release = Load();
    return release;
}
