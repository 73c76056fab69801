#pragma once

#include "headset/FirmwareRelease.h"
#include "headset/HeadsetUpdate.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <vector>

// What talvo-qz7 prints, as plain text for a terminal and as JSON for
// scripts: the headsets read, the outcome of each update, the progress
// lines. No device and no terminal here: values in, text out.
class CliReport
{
public:
    // One headset as read.
    struct Row
    {
        QString node;
        bool readable = false;
        bool busy = false; // not read: another program is updating it
        QString model;
        QString serial;
        QString mcu;
        QString dsp[2];    // "nn.nn.nn.nn", empty for an invalid image
        bool dspValid[2] = {false, false};
        bool updateMcu = false;
        bool updateDsp = false;
        int replaceSlot = 0;
    };
    static Row RowOf(const HeadsetUpdate &headset);

    // "up to date", "MCU", "DSP slot 2", "MCU, DSP slot 2", "unreadable",
    // "busy (another program is updating it)".
    static QString DueText(const Row &row);
    // The table of LIST: a header and a row per headset, columns aligned;
    // model and serial made printable (DeviceText).
    static QString Table(const std::vector<Row> &rows);
    // LINES (a header first) as columns two spaces apart, one a line.
    static QString Columns(const std::vector<QStringList> &lines);
    static QJsonObject RowJson(const Row &row);
    static QJsonObject ReleaseJson(const ReleaseManifest &release);
    // {"mcu": IMAGE, "dsp": IMAGE}, each image {"bytes": N, "sha256": "..."},
    // null when the release has none.
    static QJsonObject ImagesJson(const FirmwareRelease &release);

    // Percent, packets per second and time left of STEPS of TOTAL done in
    // ELAPSEDMS; RATE and LEFT are -1 until they can be told.
    struct Progress
    {
        int percent = 0;
        int packetsPerSecond = -1;
        int secondsLeft = -1;
    };
    static Progress ProgressOf(unsigned steps, unsigned total, qint64 elapsedMs);
    // "QZ7-00042 /dev/hidraw0   41 %   880 packets/s   0:12 left", the
    // serial made printable.
    static QString ProgressLine(const QString &serial, const QString &node, const Progress &progress);
};
