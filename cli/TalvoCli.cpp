#include "cli/TalvoCli.h"

#include "cli/CliReport.h"
#include "cli/HistoryReport.h"
#include "cli/InterruptWatcher.h"
#include "headset/BuiltInRelease.h"
#include "headset/DeviceText.h"
#include "headset/MessageText.h"
#include "headset/UpdateHistory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <map>

#ifndef TALVO_UTILITY_VERSION
#define TALVO_UTILITY_VERSION "0"
#endif

namespace {

// No headset found: what to look at next.
const QString kNoHeadsetText = QStringLiteral(
    "no Talvo QZ7 headset is attached: plug it straight into the computer; if it is plugged in, see "
    "TROUBLESHOOTING in talvo-qz7(1) (lsusb, the udev rule, getfacl, replugging)");

constexpr int kRedrawMs = 250;
constexpr qint64 kJsonProgressMs = 1000;

} // namespace

TalvoCli::TalvoCli(const CliOptions &options, const Console &console) : m_options(options), m_console(console)
{
    m_release = BuiltInRelease::Get().Manifest();
}

TalvoCli::~TalvoCli() = default;

int TalvoCli::Run()
{
    switch (m_options.command) {
    case CliOptions::Command::Help: Print(CliOptions::Usage(m_options.helpTopic)); return kOk;
    case CliOptions::Command::Version: return Version();
    case CliOptions::Command::List: return List(false);
    case CliOptions::Command::Check: return List(true);
    case CliOptions::Command::Update: return Update();
    case CliOptions::Command::History: return History();
    }
    return kRefused;
}

void TalvoCli::Print(const QString &text) const
{
    std::fputs(text.toUtf8().constData(), m_console.out);
    std::fflush(m_console.out);
}

void TalvoCli::PrintError(const QString &text) const
{
    std::fputs(QStringLiteral("talvo-qz7: %1\n").arg(text).toUtf8().constData(), m_console.err);
    std::fflush(m_console.err);
}

void TalvoCli::PrintJson(const QJsonObject &object) const
{
    Print(QString::fromUtf8(DeviceText::PrintableJson(QJsonDocument(object).toJson(QJsonDocument::Compact))) +
          QLatin1Char('\n'));
}

int TalvoCli::Version()
{
    const FirmwareRelease &release = BuiltInRelease::Get();
    const bool standIn = release.IsStandIn();
    if (m_options.json) {
        PrintJson(QJsonObject{{QStringLiteral("version"), QStringLiteral(TALVO_UTILITY_VERSION)},
                              {QStringLiteral("release"), CliReport::ReleaseJson(m_release)},
                              {QStringLiteral("images"), CliReport::ImagesJson(release)},
                              {QStringLiteral("stand_in_images"), standIn}});
        return kOk;
    }
    QString slot = m_release.m_szReplaceSlot;
    if (slot.isEmpty() || slot == QLatin1String("0"))
        slot = QStringLiteral("oldest (the slot with the older image)");
    Print(QStringLiteral("talvo-qz7 %1\nMCU firmware: %2\nDSP firmware: %3\nDSP slot: %4\n%5Stand-in images: %6\n")
              .arg(QStringLiteral(TALVO_UTILITY_VERSION), m_release.m_szNewMcuVersion, m_release.m_szNewDspVersion,
                   slot, release.ImageLines(), standIn ? QStringLiteral("yes") : QStringLiteral("no")));
    return kOk;
}

void TalvoCli::ReadAll()
{
    m_headsets.clear();
    for (const HeadsetUpdate::Attached &attached : HeadsetUpdate::AttachedHeadsets()) {
        auto headset = std::make_unique<HeadsetUpdate>();
        headset->KeepRecords(QStringLiteral("command-line"));
        if (m_nRestartPauseMs >= 0)
            headset->Commands().m_nRestartPauseMs = m_nRestartPauseMs;
        headset->Connect(attached);
        headset->Read(m_release);
        m_headsets.push_back(std::move(headset));
    }
}

int TalvoCli::List(bool check)
{
    ReadAll();
    std::vector<CliReport::Row> rows;
    bool unreadable = false, busy = false, due = false;
    for (const auto &headset : m_headsets) {
        rows.push_back(CliReport::RowOf(*headset));
        const bool isBusy = !headset->Readable() && headset->Outcome() == UpdateOutcome::Busy;
        busy = busy || isBusy;
        unreadable = unreadable || (!headset->Readable() && !isBusy);
        due = due || (headset->Readable() && headset->Plan().Due());
    }
    int status = kOk;
    QString verdict;
    if (m_headsets.empty()) {
        status = kNoHeadset;
        verdict = QStringLiteral("no-headset");
    } else if (unreadable) {
        status = kFailed;
        verdict = QStringLiteral("communication-failure");
    } else if (busy) {
        // Read it once the other program is done: not a fault of the headset.
        status = kFailed;
        verdict = QStringLiteral("busy");
    } else if (due) {
        verdict = QStringLiteral("update-due");
        status = check ? kUpdateDue : kOk;
    } else {
        verdict = QStringLiteral("up-to-date");
    }

    if (m_options.json) {
        QJsonArray headsets;
        for (const CliReport::Row &row : rows)
            headsets.append(CliReport::RowJson(row));
        QJsonObject o{{QStringLiteral("release"), CliReport::ReleaseJson(m_release)},
                      {QStringLiteral("headsets"), headsets}};
        if (check)
            o.insert(QStringLiteral("status"), verdict);
        PrintJson(o);
        return status;
    }
    if (m_headsets.empty()) {
        PrintError(kNoHeadsetText);
        return status;
    }
    Print(CliReport::Table(rows));
    for (const auto &headset : m_headsets) {
        if (headset->Readable())
            continue;
        const UpdateOutcome why = headset->Outcome();
        if (why == UpdateOutcome::Busy)
            PrintError(QStringLiteral("the headset on %1 is busy: another program is updating it. Run the command "
                                      "again once it has finished.")
                           .arg(headset->Node()));
        else
            PrintError(QStringLiteral("the headset on %1 could not be read: %2 %3")
                           .arg(headset->Node(), MessageText::Detail(OutcomeTable::Kind(why), OutcomeTable::Reason(why)),
                                OutcomeTable::NextStep(why)));
    }
    if (check) {
        if (verdict == QLatin1String("update-due"))
            Print(QStringLiteral("An update is due (release: MCU %1, DSP %2).\n")
                      .arg(m_release.m_szNewMcuVersion, m_release.m_szNewDspVersion));
        else if (verdict == QLatin1String("up-to-date"))
            Print(QStringLiteral("Every headset is up to date.\n"));
    }
    return status;
}

bool TalvoCli::Confirm(const std::vector<HeadsetUpdate *> &targets) const
{
    QStringList names;
    for (const HeadsetUpdate *h : targets)
        names << QStringLiteral("%1 on %2").arg(DeviceText::Printable(h->Before().Serial()), h->Node());
    Print(QStringLiteral("Install MCU %1 and DSP %2 on %3 headset(s): %4?\n"
                         "Do not unplug a headset or stop this tool until the update is complete. [y/N] ")
              .arg(m_release.m_szNewMcuVersion, m_release.m_szNewDspVersion)
              .arg(targets.size())
              .arg(names.join(QStringLiteral(", "))));
    char line[64] = {};
    if (!std::fgets(line, sizeof line, m_console.in))
        return false;
    const QString answer = QString::fromLocal8Bit(line).trimmed().toLower();
    return answer == QLatin1String("y") || answer == QLatin1String("yes");
}

int TalvoCli::Update()
{
    ReadAll();
    if (m_headsets.empty()) {
        PrintError(kNoHeadsetText);
        return kNoHeadset;
    }
    std::vector<HeadsetUpdate *> targets;
    if (!m_options.serial.isEmpty()) {
        for (const auto &h : m_headsets) {
            if (h->Readable() && h->Before().Serial() == m_options.serial)
                targets.push_back(h.get());
        }
        if (targets.empty()) {
            PrintError(QStringLiteral("no attached headset has the serial number %1")
                           .arg(DeviceText::Printable(m_options.serial)));
            return kNoHeadset;
        }
        // The serial number names one headset or none: two that carry the
        // same one cannot be told apart, and neither is written to.
        if (targets.size() > 1) {
            PrintError(QStringLiteral("%1 attached headsets have the serial number %2: nothing was installed; "
                                      "attach only the one to update")
                           .arg(targets.size())
                           .arg(m_options.serial));
            return kRefused;
        }
    } else if (m_options.all || m_headsets.size() == 1) {
        for (const auto &h : m_headsets)
            targets.push_back(h.get());
    } else {
        PrintError(QStringLiteral("%1 headsets are attached: name one with --serial S, or update all with --all")
                       .arg(m_headsets.size()));
        return kRefused;
    }

    const bool anyDue = std::any_of(targets.begin(), targets.end(),
                                    [](const HeadsetUpdate *h) { return h->Readable() && h->Plan().Due(); });
    if (anyDue && !m_options.yes) {
        if (!m_console.inIsTerminal) {
            PrintError(QStringLiteral("standard input is not a terminal: give --yes to update without asking"));
            return kRefused;
        }
        std::vector<HeadsetUpdate *> due;
        for (HeadsetUpdate *h : targets) {
            if (h->Readable() && h->Plan().Due())
                due.push_back(h);
        }
        if (!Confirm(due)) {
            Print(QStringLiteral("Nothing was installed.\n"));
            return kRefused;
        }
    }

    const bool lines = m_console.outIsTerminal && !m_options.json;
    InterruptWatcher interrupts;
    bool stopped = false;
    QObject::connect(&interrupts, &InterruptWatcher::Interrupted, [&](int count) {
        // What is said here stays on the terminal: the progress lines are
        // drawn again below it.
        m_linesDrawn = 0;
        if (count == 1) {
            PrintError(QStringLiteral("stopping now may leave a headset that needs the update run again; "
                                      "press Ctrl-C again to stop"));
            return;
        }
        if (stopped)
            return;
        stopped = true;
        PrintError(QStringLiteral("stopping after the packet in flight; a headset not finished is left as an "
                                  "unplug would leave it: run the update again"));
        for (HeadsetUpdate *h : targets)
            h->Stop();
    });

    QEventLoop loop;
    int running = 0;
    std::map<const HeadsetUpdate *, qint64> lastJson;
    QElapsedTimer clock;
    clock.start();
    for (HeadsetUpdate *s : targets) {
        ++running;
        QObject::connect(s, &HeadsetUpdate::Finished, &loop, [&, s] {
            if (!lines)
                ShowResult(*s);
            if (--running == 0)
                loop.quit();
        });
        if (!lines) {
            QObject::connect(s, &HeadsetUpdate::Stepped, &loop, [&, s] {
                const qint64 now = clock.elapsed();
                auto it = lastJson.find(s);
                if (it != lastJson.end() && now - it->second < kJsonProgressMs)
                    return;
                lastJson[s] = now;
                const CliReport::Progress p = CliReport::ProgressOf(s->StepsDone(), s->StepsTotal(), s->ElapsedMs());
                PrintJson(QJsonObject{{QStringLiteral("event"), QStringLiteral("progress")},
                                      {QStringLiteral("node"), s->Node()},
                                      {QStringLiteral("serial"), s->Before().Serial()},
                                      {QStringLiteral("percent"), p.percent},
                                      {QStringLiteral("packets_per_second"), p.packetsPerSecond},
                                      {QStringLiteral("seconds_left"), p.secondsLeft}});
            });
        }
    }
    QTimer redraw;
    if (lines) {
        QObject::connect(&redraw, &QTimer::timeout, [&] { ShowProgress(targets, false); });
        redraw.start(kRedrawMs);
        ShowProgress(targets, false);
    }
    for (HeadsetUpdate *h : targets)
        h->Start();
    // The record is never a precondition: the update goes on, the user is
    // told once where the history is and what to do.
    for (HeadsetUpdate *h : targets) {
        if (!h->RecordProblem().isEmpty()) {
            PrintError(QStringLiteral("warning: %1").arg(h->RecordProblem()));
            m_linesDrawn = 0;
            break;
        }
    }
    if (running > 0)
        loop.exec();
    redraw.stop();
    if (lines)
        ShowProgress(targets, true);
    for (HeadsetUpdate *h : targets)
        h->Conclude();

    int installed = 0, upToDate = 0, failed = 0;
    bool anyStopped = false;
    QJsonArray results;
    for (const HeadsetUpdate *h : targets) {
        const UpdateOutcome outcome = h->Outcome();
        installed += outcome == UpdateOutcome::Installed;
        upToDate += outcome == UpdateOutcome::UpToDate;
        failed += OutcomeTable::Failed(outcome);
        anyStopped = anyStopped || outcome == UpdateOutcome::Stopped;
    }
    if (lines) {
        Print(QStringLiteral("%1 installed, %2 up to date, %3 failed.\n").arg(installed).arg(upToDate).arg(failed));
    } else {
        PrintJson(QJsonObject{{QStringLiteral("event"), QStringLiteral("summary")},
                              {QStringLiteral("installed"), installed},
                              {QStringLiteral("up_to_date"), upToDate},
                              {QStringLiteral("failed"), failed}});
    }
    if (anyStopped)
        return kStopped;
    return failed ? kFailed : kOk;
}

void TalvoCli::ShowResult(const HeadsetUpdate &headset) const
{
    // The headset as it is now: its node after the restart, its MCU as read
    // back when it was.
    const HeadsetInfo &now = headset.ReadBack() ? headset.After() : headset.Before();
    PrintJson(QJsonObject{{QStringLiteral("event"), QStringLiteral("result")},
                          {QStringLiteral("node"), headset.Node()},
                          {QStringLiteral("serial"), headset.Before().Serial()},
                          {QStringLiteral("result"), OutcomeTable::Name(headset.Outcome())},
                          {QStringLiteral("message"), OutcomeTable::Text(headset.Outcome())},
                          {QStringLiteral("mcu"), headset.Readable() ? now.mcuVersion.Text() : QString()}});
}

void TalvoCli::ShowProgress(const std::vector<HeadsetUpdate *> &targets, bool final)
{
    QString text;
    if (m_linesDrawn > 0)
        text += QStringLiteral("\033[%1A").arg(m_linesDrawn);
    for (const HeadsetUpdate *h : targets) {
        QString line;
        const QString serial =
            h->Readable() ? DeviceText::Printable(h->Before().Serial()) : QStringLiteral("(unreadable)");
        if (h->Running() || (!final && h->StepsTotal() == 0 && h->ElapsedMs() == 0)) {
            line = CliReport::ProgressLine(serial, h->Node(),
                                           CliReport::ProgressOf(h->StepsDone(), h->StepsTotal(), h->ElapsedMs()));
        } else {
            line = QStringLiteral("%1 %2  %3").arg(serial, h->Node(), OutcomeTable::Text(h->Outcome()));
            if (!OutcomeTable::NextStep(h->Outcome()).isEmpty())
                line += QLatin1Char(' ') + OutcomeTable::NextStep(h->Outcome());
        }
        text += QStringLiteral("\r\033[2K") + line + QLatin1Char('\n');
    }
    m_linesDrawn = int(targets.size());
    Print(text);
}

int TalvoCli::History()
{
    // Reading makes no file and writes none; a file that cannot be read as
    // the history is an error, left as it is.
    UpdateHistory history;
    std::vector<UpdateRecord> records;
    if (!history.Open(UpdateHistory::OpenMode::Existing) ||
        !history.Query(m_options.serial, m_options.since, &records)) {
        PrintError(history.Problem());
        return kFailed;
    }
    if (m_options.json)
        PrintJson(HistoryReport::Json(records));
    else if (m_options.csv)
        Print(HistoryReport::Csv(records));
    else if (records.empty())
        Print(QStringLiteral("No update on record in %1.\n").arg(DeviceText::Printable(history.Path())));
    else
        Print(HistoryReport::Table(records));
    return kOk;
}
