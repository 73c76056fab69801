#pragma once

#include "headset/FirmwareRelease.h"
#include "headset/HeadsetUpdate.h"
#include "headset/UpdateRecord.h"
#include "headset/UpdatePhase.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <vector>

// What talvo-qz7 prints, as plain text for a terminal and as JSON for
// scripts: the headsets read, the outcome of each update, the progress
// lines. No device and no terminal here: values in, text out.
class CliReport
{
    Q_DECLARE_TR_FUNCTIONS(CliReport)

public:
    // The version of the JSON's shape, in every JSON object the tool
    // prints ("schema"); what stays stable under it is in talvo-qz7(1).
    static constexpr int kJsonSchema = 1;

    // One headset as last read: before an update, or as read back after it.
    struct Row
    {
        QString node;
        // Where it is plugged in, as the kernel names it
        // ("usb-0000:00:14.0-3/input0"); empty when the host does not tell.
        QString port;
        bool readable = false;
        bool busy = false;    // not read: another program is updating it
        bool reading = false; // busy: another program kept reading it
        // How many of the reading's queries answered (model, serial, MCU,
        // DSP 1, DSP 2): what is known of a headset that could not be read
        // whole.
        int answered = 0;
        QString model;
        QString serial;
        QString mcu;
        QString dsp[2];    // "nn.nn.nn.nn", empty for an invalid image
        bool dspValid[2] = {false, false};
        bool updateMcu = false;
        bool updateDsp = false;
        int replaceSlot = 0;
        // Its reading failed, and why (Busy, InUse, Disconnected,
        // CommunicationFailure, ...): not set for a headset read whole, nor
        // for one an install left unread.
        bool readFailed = false;
        UpdateOutcome readFailure = UpdateOutcome::CommunicationFailure;
    };
    // PORT: where HEADSET was found plugged in (HeadsetUpdate::Attached).
    static Row RowOf(const HeadsetUpdate &headset, const QString &port = QString());

    // A port as people read it: "usb-0000:00:14.0-10.1/input0" is
    // "00:14.0-10.1", the USB controller as lspci names it and the ports from
    // it (10.1: port 1 of the hub in port 10). Anything else stays as it is.
    static QString ShortPort(const QString &port);
    // The order headsets are shown in: by port, a number in it read as a
    // number (port 9 before port 10); ports not known last.
    static bool PortBefore(const QString &a, const QString &b);

    // Why a reading failed in OUTCOME, as a person reads it after "the
    // headset on port ... " ("could not be read: Unable to communicate with
    // headset.", "is busy: another program is updating it.", "was unplugged
    // while it was read."), and what to do next.
    struct NotRead
    {
        QString state;
        QString next;
    };
    static NotRead NotReadText(UpdateOutcome outcome, Reader reader = Reader::Person);

    // "up to date", "MCU", "DSP slot 2", "MCU, DSP slot 2", "unreadable",
    // "busy (another program is updating it)".
    static QString DueText(const Row &row);

    // The headsets of a reading, counted as check tells them: due, up to
    // date, unreadable, busy (each headset in one of them); and apart, the
    // headsets not attached that an update left unfinished
    // (UnfinishedUpdates).
    struct Counts
    {
        int due = 0;
        int upToDate = 0;
        int unreadable = 0;
        int busy = 0;
        int unfinished = 0;
        // The headsets attached.
        int Total() const { return due + upToDate + unreadable + busy; }
    };
    static Counts CountOf(const std::vector<Row> &rows);
    // check's verdict, for scripts: "update-due" when one is due or one not
    // attached was left unfinished, whatever the others; then "no-headset"
    // when none is attached; "communication-failure" when one could not be
    // read, "busy" when one is being updated by another program;
    // "up-to-date".
    static QString Verdict(const Counts &counts);
    // "7 due, 1 up to date, 1 unreadable, 1 busy.", and "; 1 left unfinished,
    // not attached." in place of the full stop when there is one.
    static QString CountsText(const Counts &counts);
    // A headset the update history says was left unfinished
    // (UnfinishedUpdates::Find), as a person reads it: "QZ7-00042 on port
    // 00:14.0-3, left unfinished on 2026-12-17 21:49 UTC (disconnected
    // during update): plug it in to finish.", the serial number made
    // printable (DeviceText).
    static QString UnfinishedText(const UpdateRecord &record, Reader reader = Reader::Person);
    // The same for scripts: serial and model (exact), port (and
    // port_short), when it began (started_utc), its outcome, and that
    // sentence as "message".
    static QJsonObject UnfinishedJson(const UpdateRecord &record);
    // The table of LIST: a header and a row per headset (its short port
    // first), columns aligned; model and serial made printable (DeviceText).
    // With WIDTH, fitted as Columns does: NODE left out first, then MODEL,
    // then DUE wrapped.
    static QString Table(const std::vector<Row> &rows, int width = 0);
    // LINES (a header first) as columns two spaces apart, one a line, each
    // column as wide as its longest value. With WIDTH (columns), the columns
    // DROP names (by index, the first named left out first) are left out
    // until every line is shorter than WIDTH; then the last column's text is
    // wrapped at spaces, its next lines indented to that column (or, where
    // that leaves too little room, on lines of its own below the others,
    // indented a little). A line of one cell stands apart: it sets no
    // column's width, and is wrapped.
    static QString Columns(const std::vector<QStringList> &lines, int width = 0, const std::vector<int> &drop = {});
    // TEXT in lines shorter than WIDTH + 1, broken at spaces (a word longer
    // than that is cut); 0 or less: TEXT as it is.
    static QStringList Wrap(const QString &text, int width);
    // TEXT as a paragraph for a terminal WIDTH columns wide: each of its
    // lines broken at spaces into lines shorter than WIDTH, those after the
    // first indented by INDENT spaces; every line ends in a line break. 0 or
    // less: TEXT as it is, with a line break.
    static QString Paragraph(const QString &text, int width, int indent = 2);
    // A headset in every command's JSON, always with every key: null for
    // what is not known. With why its reading failed ("reason", the
    // outcome's name, "message" and "next_step"), null when it did not.
    static QJsonObject RowJson(const Row &row);
    // PORT in its short form (ShortPort) as a JSON value, null when not
    // known: "port_short" beside "port" in every object that has one.
    static QJsonValue PortShortJson(const QString &port);
    // The release; its replace rule as a number (0 for the older image's
    // slot, 1 or 2), null when it has none.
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
    // "QZ7-00042 00:14.0-3  DSP  41 %    880 packets/s  0:12 left", or
    // the wait for the restart, or the reading back; the serial made
    // printable; PORT is the port (or the node). With WIDTH (columns), the
    // line leaves out what it must to stay shorter than that: the rate,
    // the port, then the serial's end.
    static QString ProgressLine(const QString &serial, const QString &port, UpdatePhase phase,
                                const Progress &progress, int width = 0);
    // What the tool says of an update that ended in OUTCOME, in PHASE: the
    // outcome's sentence, or for one stopped while the headset restarts,
    // that it was left restarting.
    static QString ResultText(UpdateOutcome outcome, UpdatePhase phase, Reader reader = Reader::Person);
    // What to do after an update that ended in OUTCOME, in PHASE: the
    // outcome's next step; for one stopped, to run it again, or to check the
    // headset once it is back from its restart. Empty when nothing is to do.
    static QString NextStepText(UpdateOutcome outcome, UpdatePhase phase, Reader reader = Reader::Person);
    // A headset's line once its update has ended, among the progress lines:
    // "QZ7-00042 00:14.0-3  installed", "... failed (dsp-failure)"; the
    // sentence is for the results (Results). Fitted to WIDTH as ProgressLine
    // is.
    static QString EndedLine(const QString &serial, const QString &port, UpdateOutcome outcome, int width = 0);

    // One headset's end, for Results: its serial number as read (empty when
    // not known) and its port as people read it.
    struct Result
    {
        QString serial;
        QString port;
        UpdateOutcome outcome = UpdateOutcome::Installed;
        UpdatePhase phase = UpdatePhase::Reading;
        // What to do next, where the headset's update names it
        // (HeadsetUpdate::NextStep); empty: the outcome's, by its phase.
        QString next;
    };
    // The results of an update once every headset has ended, each once: a
    // row per headset (serial, port, the outcome's sentence), the count of
    // installed, up to date and failed, and last the failed ones again with
    // what to do. Columns aligned to the longest value; fitted to WIDTH by
    // wrapping the sentences.
    static QString Results(const std::vector<Result> &results, int width = 0);
    // The first of VARIANTS shorter than WIDTH, else the last one cut to
    // fit; 0 takes the first.
    static QString Fit(const QStringList &variants, int width);
};
