#pragma once

#include "headset/CCommands.h"
#include "headset/DownloadResult.h"
#include "headset/HeadsetInfo.h"
#include "headset/RecordKeeper.h"
#include "headset/ReleaseManifest.h"
#include "headset/UpdateOutcome.h"
#include "headset/UpdatePhase.h"
#include "headset/UpdatePlan.h"
#include "headset/UpdateRecord.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

class CUSB;
class FirmwareDownload;

// The update of one headset from its first reading to the verdict, the same
// for the windows and the command line: read the headset, decide what is
// due, hold it, download, wait for its restart, read it back, judge. Both
// front ends drive it and only show what it found; the link to the headset
// is this class's own (through CCommands).
//
// It follows one headset by its USB port from the first reading to the
// verdict: the command line binds it to its headset from the start; the
// windows connect to whichever headset is plugged in, and an update binds
// them to it until Conclude, so that a headset plugged in meanwhile is not
// taken for the one restarting.
//
// Lives on one thread (the user-interface thread), which handles the
// headset's arrivals and removals; the download and the reading after it run
// on worker threads of their own, so that this thread goes on handling them.
class HeadsetUpdate : public QObject
{
    Q_OBJECT

public:
    explicit HeadsetUpdate(QObject *parent = nullptr);
    // Waits for the workers, if any run.
    ~HeadsetUpdate() override;

    // Connects to the first headset attached, and takes whichever headset
    // is plugged in later (the windows). 1 when one is open.
    int Connect();
    // A headset attached: its node, and where it is plugged in.
    struct Attached
    {
        QString node;
        QString location;
    };
    // The headsets attached now, in enumeration order.
    static std::vector<Attached> AttachedHeadsets();
    // Connects to HEADSET by its location and follows only that one, on
    // whatever node it comes back (the command line).
    int Connect(const Attached &headset);
    // The same, but the headset is opened by the reading that follows (Read,
    // ReadAll), on its thread: ReadAll opens many headsets at once.
    void Follow(const Attached &headset);
    // Takes LINK, already connected (tests and benchmarks: a link over a
    // stand-in for the host's HID stack).
    void UseLink(std::unique_ptr<CUSB> link);

    // The headset is open and present.
    int Connected() const;
    // The node the headset is on now (it may change across the restart).
    QString Node() const;
    // Its arrivals and removals are told through HeadsetReady and
    // HeadsetMissing while switched on (off when connected). An install
    // switches them off until Conclude.
    void SetNotificationsEnabled(int enabled);

    // Reads the headset (model, serial number, MCU version, both DSP images,
    // in that order; a reading stops at its first unanswered query) and
    // decides what RELEASE would install. 1 when every query answered;
    // otherwise Outcome() says why: Busy, InUse, NotDetected (there was no
    // headset to read), Disconnected (it left while it was read) or
    // CommunicationFailure. TOLD, when given, is called on this thread with
    // 0 once the headset is open and its first query about to go out, then
    // after each query that answered, with the number answered so far.
    int Read(const ReleaseManifest &release, const std::function<void(int answered)> &told = {});
    // Reads each of HEADSETS as Read does, all at once, each on a thread of
    // its own: the whole takes about as long as the slowest headset. Returns
    // when every reading has ended; no signal is emitted meanwhile.
    //
    // A headset given by Follow is opened by its reading, on its thread:
    // many are opened at once.
    //
    // With SERIALS, it returns as soon as each serial number in it has been
    // found on a headset read whole, without waiting out another headset's
    // time-out: the others are waited for until each has told its serial
    // number (one that tells a serial number named is read to its end: two
    // headsets must not pass for one), but a headset that has not told it
    // by twice the time the last one found took to tell its own is not
    // waited for (every headset is open by then). The readings not ended
    // then are stopped and end on their own: those headsets are returned,
    // and are not to be used again but destroyed (which waits for their
    // reading).
    static std::vector<HeadsetUpdate *> ReadAll(const std::vector<HeadsetUpdate *> &headsets,
                                                const ReleaseManifest &release,
                                                const QStringList &serials = QStringList());
    bool Readable() const { return m_bReadable; }
    // How many of the reading's five queries answered, in their order: the
    // fields of Before() that hold what the headset said.
    int Answered() const { return m_nAnswered; }
    // The reading before the install, and the one after it.
    const HeadsetInfo &Before() const { return m_before; }
    const HeadsetInfo &After() const { return m_after; }
    const UpdatePlan &Plan() const { return m_plan; }
    // The install ended in a reading of the headset (After() holds it), and
    // what that reading would install still.
    bool ReadBack() const { return m_bReadBack; }
    const UpdatePlan &PlanAfter() const { return m_planAfter; }
    // Something was sent to the headset by the last install: what was read
    // before it no longer tells what the headset holds.
    bool Sent() const { return m_bSent; }
    // What is known of the headset now, in the order of a reading: the
    // reading after the install when there was one; else the reading before,
    // when nothing was sent since; else only its model and serial number,
    // which an install does not change. NOWANSWERED is set to the number of
    // the reading's fields that hold what the headset says now (0 to 5).
    const HeadsetInfo &Now(int *nowAnswered) const;
    const ReleaseManifest &Release() const { return m_release; }

    // Installs what the reading found due: Finished follows, queued to this
    // thread, also when nothing was due (UpToDate) or the reading failed
    // (its outcome). Until Conclude the transaction holds the headset's
    // notifications back and follows only this headset.
    void Start();
    // From any thread: stops after the packet in flight.
    void Stop();
    bool Running() const { return m_bRunning; }
    // Where the update stands (PhaseChanged tells each change); after
    // Finished, the phase it ended in.
    UpdatePhase Phase() const { return m_phase; }
    // How the last reading or install ended.
    UpdateOutcome Outcome() const { return m_outcome; }
    // After the install: whether it may be run again on the reading before
    // it, as the windows offer after a failure (its steps start over); not
    // after one that succeeded, nor after one whose end is not known
    // (Unconfirmed: the headset may hold the release; it is read first).
    bool MayInstallAgain() const
    {
        return OutcomeTable::Failed(m_outcome) && m_outcome != UpdateOutcome::Unconfirmed;
    }
    // After the outcome has been shown: the headset's notifications are let
    // through again, and a transaction of the windows takes any headset
    // again.
    void Conclude();

    // Keeps a record of every install (every Start) in the update history
    // at HISTORYPATH, as front end FRONTEND ("windows", "command-line"):
    // begun before anything is sent, completed with the outcome, on a
    // thread of its own (see RecordKeeper), and first writes what earlier
    // programs could not put on record. The record is never a precondition:
    // when the history cannot be opened or written, the install goes on,
    // the record is kept to be written later, RecordTrouble tells why (a
    // warning for a person, naming the file and the cause) and
    // RecordProblem() keeps the last one until the next Start; Finished
    // comes once the record is written or kept. A stop does not wait for
    // another program's hold on the history.
    void KeepRecords(const QString &frontEnd, const QString &historyPath = QString());
    QString RecordProblem(Reader reader = Reader::Person) const { return m_recordProblem.Text(reader); }
    // After an install that could not lock the headset's USB port (another
    // user's lock file there, the lock folder closed to this user, ...): why,
    // for a person (CUSB::PortLockProblem); empty otherwise.
    QString PortLockProblem() const;
    // What the person does next after the last outcome: for a port that
    // could not be locked, the one thing that removes what stood in the way
    // ("Add USER to group plugdev (sudo adduser USER plugdev) and log in
    // again."); otherwise the outcome's own (OutcomeTable::NextStep); as
    // READER reads it.
    QString NextStep(Reader reader = Reader::Person) const;

    // Progress of the running install: the download's units, the units
    // done, and the time since Start.
    unsigned StepsDone() const { return m_nSteps; }
    unsigned StepsTotal() const { return m_nRange; }
    qint64 ElapsedMs() const { return m_clock.isValid() ? m_clock.elapsed() : 0; }

    // The command layer, for its turns (the pause after the MCU finish, the
    // bound on the wait for the restart) and the tests.
    CCommands &Commands() { return m_commands; }

Q_SIGNALS:
    void HeadsetReady();
    void HeadsetMissing();
    void RangeSet(unsigned total);
    void Stepped(unsigned steps);
    void PhaseChanged(UpdatePhase phase);
    void Finished(UpdateOutcome outcome);
    // This install's record could not be begun or completed: PROBLEM says
    // why, for a person.
    void RecordTrouble(const QString &problem);

private:
    // Hooks the link's notifications to this object's signals.
    void FollowLink();
    // Opens the headset Follow named; 1 when it is open.
    int OpenFollowed();
    void OnDownloadFinished(DownloadResult result);
    // On the read-back's thread: reads the headset into AFTER, again while
    // it is there and does not answer, until DEADLINE. Installed when it was
    // read, else why not: Stopped, Disconnected or Unconfirmed.
    UpdateOutcome ReadBackUntil(std::chrono::steady_clock::time_point deadline, HeadsetInfo &after);
    // FAILURE: why the reading failed (when OK is 0).
    void OnReadBack(int ok, const HeadsetInfo &after, UpdateOutcome failure);
    void Finish(UpdateOutcome outcome);
    void EnterPhase(UpdatePhase phase);
    // Why a reading failed, from what the link saw; WASCONNECTED: a headset
    // was there when it began.
    UpdateOutcome ReadFailure(bool wasConnected) const;
    // After the record is written: the download.
    void StartDownload();
    // The update history's record of this install, begun and completed on
    // the record keeper's thread; THEN runs on this thread once it is
    // written or has failed.
    void BeginRecord(std::function<void()> then);
    void CompleteRecord(UpdateOutcome outcome, std::function<void()> then);
    void NoteRecordProblem(const Phrase &problem);

    CCommands m_commands;
    // Connected without a location: takes any headset between updates.
    bool m_bAnyHeadset = true;
    // The node the headset was found on, until the link has one open.
    QString m_foundNode;
    // Followed, and to be opened by the next reading.
    bool m_bToOpen = false;
    QString m_foundLocation;
    bool m_bOpenFailed = false;
    ReleaseManifest m_release;
    HeadsetInfo m_before;
    HeadsetInfo m_after;
    UpdatePlan m_plan;
    UpdatePlan m_planAfter;
    bool m_bReadBack = false;
    bool m_bReadable = false;
    bool m_bRunning = false;
    UpdatePhase m_phase = UpdatePhase::Reading;
    bool m_bHolding = false;
    bool m_bNotifiedBefore = false;
    int m_nAnswered = 0;
    UpdateOutcome m_outcome = UpdateOutcome::NotDetected;
    std::unique_ptr<FirmwareDownload> m_download;
    // The reading of ReadAll.
    std::thread m_reader;
    std::thread m_readBack;
    // Something was sent to the headset by this install.
    bool m_bSent = false;
    QString m_frontEnd;
    QString m_historyPath;
    // Declared after the fields its answers touch: it goes first, and waits
    // for the records still to write.
    UpdateRecord m_record;
    bool m_bRecording = false;
    int m_nRecordTicket = 0;
    Phrase m_recordProblem;
    unsigned m_nSteps = 0;
    unsigned m_nRange = 0;
    QElapsedTimer m_clock;
    // Since the headset began its restart (since the read-back began when it
    // did not restart).
    QElapsedTimer m_restartClock;
    std::unique_ptr<RecordKeeper> m_keeper;
};
