#pragma once

#include "headset/CCommands.h"
#include "headset/DownloadResult.h"
#include "headset/HeadsetInfo.h"
#include "headset/ReleaseManifest.h"
#include "headset/UpdatePlan.h"
#include "usb/HidBackend.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <memory>

class FirmwareDownload;

// One attached headset, on a link of its own: read, compared with the
// release, and updated by a download of its own (its own worker thread),
// then read back and checked, as the windows do it.
class HeadsetSession : public QObject
{
    Q_OBJECT

public:
    // How an update of this headset ended.
    enum class Outcome {
        Installed,       // read back holding the release
        UpToDate,        // nothing was due
        DspFailure,      // "DSP firmware upgrade failure."
        McuFailure,      // "MCU firmware upgrade failure."
        Disconnected,    // "Headset disconnected during update."
        NoCommunication, // "Unable to communicate with headset."
        Busy,            // another program was writing to it: nothing sent
        Stopped,         // stopped by the user part way
    };

    HeadsetSession(const HidDeviceInfo &device, const ReleaseManifest &release, QObject *parent = nullptr);
    ~HeadsetSession() override;

    // Opens the link and reads the headset; 1 when every query answered.
    int Read();
    bool Readable() const { return m_bReadable; }
    // Not read because another program's download holds the headset.
    bool Busy() const { return m_bBusy; }
    QString Node() const { return QString::fromStdString(m_device.path); }
    QString Model() const;
    QString Serial() const;
    const HeadsetInfo &Info() const { return m_info; }
    const UpdatePlan &Plan() const { return m_plan; }

    // Starts the update the reading found due; Done follows (at once, queued,
    // when nothing is due or the headset could not be read).
    void StartUpdate();
    // Stops the update after the packet in flight.
    void Stop();
    bool Running() const { return m_bRunning; }
    Outcome Result() const { return m_outcome; }

    // Progress of the running update.
    unsigned StepsDone() const { return m_nSteps; }
    unsigned StepsTotal() const { return m_nRange; }
    qint64 ElapsedMs() const { return m_clock.isValid() ? m_clock.elapsed() : 0; }

    // Turns for the tests: the pause after the MCU finish, the return bound.
    CCommands &Commands() { return m_commands; }

Q_SIGNALS:
    void Progressed();
    void Done();

private:
    void OnDownloadFinished(DownloadResult result);
    void Finish(Outcome outcome);

    HidDeviceInfo m_device;
    ReleaseManifest m_release;
    CCommands m_commands;
    HeadsetInfo m_info;
    UpdatePlan m_plan;
    bool m_bReadable = false;
    bool m_bBusy = false;
    std::unique_ptr<FirmwareDownload> m_download;
    bool m_bRunning = false;
    Outcome m_outcome = Outcome::UpToDate;
    unsigned m_nSteps = 0;
    unsigned m_nRange = 0;
    QElapsedTimer m_clock;
};
