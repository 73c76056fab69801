#include "cli/TalvoCli.h"

#include "cli/CliReport.h"
#include "cli/HistoryReport.h"
#include "headset/BuiltInRelease.h"
#include "headset/DeviceText.h"
#include "headset/InterruptWatcher.h"
#include "headset/MessageText.h"
#include "headset/PendingRecords.h"
#include "headset/UnfinishedUpdates.h"
#include "headset/UpdateHistory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <algorithm>
#include <map>
#include <sys/ioctl.h>
#include <syslog.h>
#include <unistd.h>

#ifndef TALVO_UTILITY_VERSION
#define TALVO_UTILITY_VERSION "0"
#endif

namespace {

// No headset found: what to look at next.
QString NoHeadsetText()
{
    return QCoreApplication::translate("TalvoCli",
                                       "no Talvo QZ7 headset is attached: plug it straight into the computer; if it "
                                       "is plugged in, see TROUBLESHOOTING in talvo-qz7(1) (lsusb, the udev rule, "
                                       "getfacl, replugging)");
}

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
    if (m_outClosed || m_hungUp)
        return;
    const QByteArray bytes = text.toUtf8();
    if (std::fputs(bytes.constData(), m_console.out) < 0 || std::fflush(m_console.out) != 0)
        m_outClosed = true; // a reader gone: the work goes on, unseen
}

void TalvoCli::PrintError(const QString &text) const
{
    if (m_errClosed || m_hungUp)
        return;
    // Broken at spaces on a terminal, never within a word.
    const QByteArray bytes =
        CliReport::Paragraph(QStringLiteral("talvo-qz7: %1").arg(text), WidthOf(fileno(m_console.err))).toUtf8();
    if (std::fputs(bytes.constData(), m_console.err) < 0 || std::fflush(m_console.err) != 0)
        m_errClosed = true;
}

void TalvoCli::PrintJson(QJsonObject object) const
{
    object.insert(QStringLiteral("schema"), CliReport::kJsonSchema);
    Print(QString::fromUtf8(DeviceText::PrintableJson(QJsonDocument(object).toJson(QJsonDocument::Compact))) +
          QLatin1Char('\n'));
}

namespace {

// The size of the terminal on standard output; zeros when it is none.
winsize TerminalSize(const TalvoCli::Console &console)
{
    winsize size = {};
    if (!console.outIsTerminal || ::ioctl(fileno(console.out), TIOCGWINSZ, &size) != 0)
        size = {};
    return size;
}

} // namespace

int TalvoCli::WidthOf(int fd) const
{
    if (m_console.columns > 0)
        return m_console.columns;
    winsize size = {};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    // A pipe or a file: one record a line, unless $COLUMNS asks for lines
    // that fit.
    return ::isatty(fd) == 1 ? 0 : m_console.pipeColumns;
}

int TalvoCli::Height() const
{
    return m_console.rows > 0 ? m_console.rows : TerminalSize(m_console).ws_row;
}

bool TalvoCli::CanRedraw(int lines) const
{
    // A row for each and one to spare: else the cursor could not go back up
    // to the first.
    const int rows = Height();
    return m_console.cursor && (rows <= 0 || lines < rows - 1);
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
        slot = tr("oldest (the slot with the older image)");
    Print(QStringLiteral("talvo-qz7 %1\n").arg(QStringLiteral(TALVO_UTILITY_VERSION)) +
          tr("MCU firmware: %1").arg(m_release.m_szNewMcuVersion) + QLatin1Char('\n') +
          tr("DSP firmware: %1").arg(m_release.m_szNewDspVersion) + QLatin1Char('\n') +
          tr("DSP slot: %1").arg(slot) + QLatin1Char('\n') + release.ImageLines() +
          (standIn ? tr("Stand-in images: yes") : tr("Stand-in images: no")) + QLatin1Char('\n'));
    return kOk;
}

void TalvoCli::ReadAll(bool tell, const QStringList &serials)
{
    m_headsets.clear();
    m_ports.clear();
    std::vector<HeadsetUpdate::Attached> found = HeadsetUpdate::AttachedHeadsets();
    // By port, which stays the same across a replug into the same socket;
    // the nodes, in the order the host lists them, do not.
    std::stable_sort(found.begin(), found.end(), [](const HeadsetUpdate::Attached &a, const HeadsetUpdate::Attached &b) {
        if (a.location != b.location)
            return CliReport::PortBefore(a.location, b.location);
        return CliReport::PortBefore(a.node, b.node);
    });
    std::vector<HeadsetUpdate *> all;
    for (const HeadsetUpdate::Attached &attached : found) {
        auto headset = std::make_unique<HeadsetUpdate>();
        m_ports[headset.get()] = attached.location;
        headset->KeepRecords(QStringLiteral("command-line"));
        if (m_nRestartPauseMs >= 0)
            headset->Commands().m_nRestartPauseMs = m_nRestartPauseMs;
        if (m_nReturnTimeoutMs >= 0)
            headset->Commands().m_nReturnTimeoutMs = m_nReturnTimeoutMs;
        // Opened by its reading, each on a thread of its own.
        headset->Follow(attached);
        all.push_back(headset.get());
        m_headsets.push_back(std::move(headset));
    }
    if (tell) {
        for (const HeadsetUpdate *headset : all)
            PrintJson(ProgressJson(*headset));
    }
    // A silent headset keeps the reading for its time-out: the terminal
    // says what goes on meanwhile, on a line taken back afterwards where
    // it can be.
    const bool say = !m_options.json && m_console.outIsTerminal && !all.empty();
    const bool takeBack = say && CanRedraw(int(all.size()));
    if (say)
        Print((all.size() == 1 ? tr("Reading the headset...") : tr("Reading %1 headsets...").arg(all.size())) +
              (takeBack ? QString() : QStringLiteral("\n")));
    // A silent headset costs its time-out once, not once per headset
    // before it; none at all once the headsets named have answered.
    for (HeadsetUpdate *unread : HeadsetUpdate::ReadAll(all, m_release, serials)) {
        const auto it = std::find_if(m_headsets.begin(), m_headsets.end(),
                                     [unread](const auto &h) { return h.get() == unread; });
        m_ports.erase(unread);
        m_unread.push_back(std::move(*it));
        m_headsets.erase(it);
    }
    if (takeBack)
        Print(QStringLiteral("\r\033[2K"));
}

void TalvoCli::KeepNamed()
{
    // The headsets read that carry a serial number named; when one is not
    // among them, also those that could not be read: it may be one of them.
    QStringList missing = m_options.serials;
    for (const auto &h : m_headsets) {
        if (h->Readable())
            missing.removeAll(h->Before().Serial());
    }
    std::vector<std::unique_ptr<HeadsetUpdate>> named;
    for (auto &h : m_headsets) {
        if (h->Readable() ? m_options.serials.contains(h->Before().Serial()) : !missing.isEmpty())
            named.push_back(std::move(h));
        else
            m_ports.erase(h.get());
    }
    m_headsets = std::move(named);
    if (!m_options.json) {
        for (const QString &serial : missing)
            PrintError(tr("no attached headset has the serial number %1").arg(DeviceText::Printable(serial)));
    }
}

bool TalvoCli::Unfinished(std::vector<UpdateRecord> *found) const
{
    found->clear();
    UpdateHistory history;
    std::vector<UpdateRecord> records;
    const bool open = history.Open(UpdateHistory::OpenMode::Existing);
    // The records earlier programs kept for the history go in first, as for
    // talvo-qz7 history: one of them may be the one that names a headset.
    if (open && QFileInfo::exists(history.Path()))
        PendingRecords::WriteLeftBehind(history);
    if (!open || !history.Query(QString(), QDateTime(), &records)) {
        PrintError(tr("warning: %1 Headsets an update left unfinished cannot be named.").arg(history.Problem()));
        return false;
    }
    std::vector<UnfinishedUpdates::Attached> attached;
    for (const auto &headset : m_headsets) {
        const bool serialRead = headset->Answered() >= 2;
        const QString port = Port(*headset);
        attached.push_back({serialRead, serialRead ? headset->Before().Serial() : QString(),
                            port.isEmpty() ? headset->Node() : port});
    }
    *found = UnfinishedUpdates::Find(records, attached);
    return true;
}

QString TalvoCli::NotReadLine(const HeadsetUpdate &headset) const
{
    const CliReport::NotRead why = CliReport::NotReadText(headset.Outcome());
    return tr("the headset on %1 %2 %3").arg(Where(headset, true), why.state, why.next).trimmed();
}

void TalvoCli::NameNotRead() const
{
    for (const auto &headset : m_headsets) {
        if (!headset->Readable())
            PrintError(NotReadLine(*headset));
    }
}

int TalvoCli::List(bool check)
{
    ReadAll(false, m_options.serials);
    const bool attached = !m_headsets.empty() || !m_unread.empty();
    if (!m_options.serials.isEmpty())
        KeepNamed();
    std::vector<CliReport::Row> rows;
    for (const auto &headset : m_headsets)
        rows.push_back(CliReport::RowOf(*headset, Port(*headset)));
    // What is not attached is named too: a headset an update left
    // unfinished is due as much as one plugged in.
    std::vector<UpdateRecord> unfinished;
    const bool historyRead = Unfinished(&unfinished);
    // With --serial, only the headsets named: the others were read, or
    // left, and are not told of.
    if (!m_options.serials.isEmpty()) {
        std::erase_if(unfinished, [this](const UpdateRecord &r) { return !m_options.serials.contains(r.serial); });
    }
    CliReport::Counts counts = CliReport::CountOf(rows);
    counts.unfinished = int(unfinished.size());
    const QString verdict = CliReport::Verdict(counts);
    int status = kOk;
    if (check && verdict == QLatin1String("update-due"))
        status = kUpdateDue; // whatever the others: a script's cue to update
    else if (m_headsets.empty())
        status = kNoHeadset;
    else if (counts.unreadable > 0 || counts.busy > 0)
        status = kFailed;

    if (m_options.json) {
        QJsonArray headsets;
        for (const CliReport::Row &row : rows)
            headsets.append(CliReport::RowJson(row));
        QJsonArray left;
        for (const UpdateRecord &r : unfinished)
            left.append(CliReport::UnfinishedJson(r));
        QJsonObject o{{QStringLiteral("release"), CliReport::ReleaseJson(m_release)},
                      {QStringLiteral("headsets"), headsets},
                      {QStringLiteral("unfinished"), historyRead ? QJsonValue(left) : QJsonValue(QJsonValue::Null)}};
        if (check) {
            o.insert(QStringLiteral("status"), verdict);
            o.insert(QStringLiteral("counts"), QJsonObject{{QStringLiteral("due"), counts.due},
                                                           {QStringLiteral("up_to_date"), counts.upToDate},
                                                           {QStringLiteral("unreadable"), counts.unreadable},
                                                           {QStringLiteral("busy"), counts.busy},
                                                           {QStringLiteral("unfinished"), counts.unfinished}});
        }
        PrintJson(o);
        return status;
    }
    if (m_headsets.empty()) {
        if (!attached)
            PrintError(NoHeadsetText());
    } else {
        Print(CliReport::Table(rows, Width()));
        NameNotRead();
    }
    for (const UpdateRecord &r : unfinished)
        PrintError(CliReport::UnfinishedText(r));
    if (check && (!m_headsets.empty() || !unfinished.empty())) {
        Print(CliReport::CountsText(counts) + QLatin1Char('\n'));
        if (counts.due > 0)
            Print(tr("An update is due (release: MCU %1, DSP %2).")
                      .arg(m_release.m_szNewMcuVersion, m_release.m_szNewDspVersion) +
                  QLatin1Char('\n'));
        else if (verdict == QLatin1String("up-to-date"))
            Print(tr("Every attached headset is up to date.") + QLatin1Char('\n'));
    }
    return status;
}

bool TalvoCli::Confirm(const std::vector<HeadsetUpdate *> &targets, const std::vector<HeadsetUpdate *> &notRead) const
{
    // Asked and answered on the terminal itself: standard output may be a
    // file or a pipe that must hold only what was asked for. One headset a
    // line, serial numbers and ports aligned; first those that could not be
    // read, with why, so that the count asked about is the whole story.
    std::vector<QStringList> lines;
    if (!notRead.empty()) {
        lines.push_back({notRead.size() == 1
                             ? tr("1 headset could not be read and will not be updated:")
                             : tr("%1 headsets could not be read and will not be updated:").arg(notRead.size())});
        for (const HeadsetUpdate *h : notRead) {
            const CliReport::NotRead why = CliReport::NotReadText(h->Outcome());
            lines.push_back({QStringLiteral("  ") + SerialText(*h), Where(*h), (why.state + QLatin1Char(' ') + why.next).trimmed()});
        }
    }
    lines.push_back({tr("Install MCU %1 and DSP %2 on %3:")
                         .arg(m_release.m_szNewMcuVersion, m_release.m_szNewDspVersion,
                              targets.size() == 1 ? tr("1 headset") : tr("%1 headsets").arg(targets.size()))});
    for (const HeadsetUpdate *h : targets)
        lines.push_back({QStringLiteral("  ") + SerialText(*h), Where(*h)});
    // The question's terminal is standard input's (it is asked only on one),
    // whose descriptor the program got; the one opened on /dev/tty is used
    // only to talk.
    const int width = WidthOf(STDIN_FILENO);
    // The answer is typed after the last line.
    const QString question =
        CliReport::Columns(lines, width) +
        //: The answers the question takes are "yes" and "y" and their translations below.
        CliReport::Paragraph(tr("Do not unplug a headset or stop this tool until the update is complete. [y/N]"),
                             width)
            .chopped(1) +
        QLatin1Char(' ');
    std::fputs(question.toUtf8().constData(), m_console.ttyOut);
    std::fflush(m_console.ttyOut);
    char line[64] = {};
    if (!std::fgets(line, sizeof line, m_console.ttyIn))
        return false;
    const QString answer = QString::fromLocal8Bit(line).trimmed().toLower();
    // Yes in the user's language, and in English, which a script may send.
    //: The answer "yes" to the question of the update, in lower case.
    const QString yes = tr("yes");
    //: The short answer "y" to the question of the update, in lower case.
    const QString y = tr("y");
    return answer == QLatin1String("y") || answer == QLatin1String("yes") || answer == yes || answer == y;
}

int TalvoCli::Update()
{
    // JSON when asked for, whatever standard output is: a pipe or a file
    // gets the lines a terminal would, without cursor movements.
    const bool json = m_options.json;
    ReadAll(json, m_options.serial.isEmpty() ? QStringList() : QStringList{m_options.serial});
    if (m_headsets.empty())
        return Refuse(kNoHeadset, "no-headset", NoHeadsetText());
    std::vector<HeadsetUpdate *> targets;
    if (!m_options.serial.isEmpty()) {
        for (const auto &h : m_headsets) {
            if (h->Readable() && h->Before().Serial() == m_options.serial)
                targets.push_back(h.get());
        }
        if (targets.empty()) {
            // A headset that could not be read may be the one: busy when
            // another program holds one, unreadable otherwise; each named
            // with its port and why.
            std::vector<const HeadsetUpdate *> busy, unreadable;
            for (const auto &h : m_headsets) {
                if (h->Readable())
                    continue;
                const bool held = h->Outcome() == UpdateOutcome::Busy || h->Outcome() == UpdateOutcome::InUse;
                (held ? busy : unreadable).push_back(h.get());
            }
            const auto refuseNaming = [&](const std::vector<const HeadsetUpdate *> &named, const char *reason,
                                          const QString &message) {
                PrintError(message);
                for (const HeadsetUpdate *h : named)
                    PrintError(NotReadLine(*h));
                if (m_options.json)
                    PrintSummary(0, 0, 0, reason);
                return kFailed;
            };
            if (!busy.empty())
                return refuseNaming(busy, "busy",
                                    tr("no headset that could be read has the serial number %1, and %n attached "
                                       "headset(s) are busy: another program is using them, and one may be it. "
                                       "Nothing was installed: run the update again once it has finished.",
                                       nullptr, int(busy.size()))
                                        .arg(DeviceText::Printable(m_options.serial)));
            if (!unreadable.empty())
                return refuseNaming(unreadable, "unreadable",
                                    tr("no headset that could be read has the serial number %1, and %n attached "
                                       "headset(s) could not be read: one may be it. Nothing was installed.",
                                       nullptr, int(unreadable.size()))
                                        .arg(DeviceText::Printable(m_options.serial)));
            return Refuse(kNoHeadset, "no-such-serial",
                          tr("no attached headset has the serial number %1")
                              .arg(DeviceText::Printable(m_options.serial)));
        }
        // The serial number names one headset or none: two that carry the
        // same one cannot be told apart, and neither is written to.
        if (targets.size() > 1)
            return Refuse(kRefused, "serial-not-unique",
                          tr("%1 attached headsets have the serial number %2: nothing was installed; attach only "
                             "the one to update")
                              .arg(QString::number(targets.size()), DeviceText::Printable(m_options.serial)));
    } else if (m_options.all || m_headsets.size() == 1) {
        for (const auto &h : m_headsets)
            targets.push_back(h.get());
    } else {
        return Refuse(kRefused, "several-headsets",
                      tr("%1 headsets are attached: name one with --serial S, or update all with --all")
                          .arg(m_headsets.size()));
    }

    const bool anyDue = std::any_of(targets.begin(), targets.end(),
                                    [](const HeadsetUpdate *h) { return h->Readable() && h->Plan().Due(); });
    if (anyDue && !m_options.yes) {
        if (!m_console.inIsTerminal || !m_console.ttyIn || !m_console.ttyOut)
            return Refuse(kRefused, "no-terminal",
                          tr("standard input is not a terminal: give --yes to update without asking"));
        std::vector<HeadsetUpdate *> due, notRead;
        for (HeadsetUpdate *h : targets) {
            if (!h->Readable())
                notRead.push_back(h);
            else if (h->Plan().Due())
                due.push_back(h);
        }
        if (!Confirm(due, notRead)) {
            std::fputs((tr("Nothing was installed.") + QLatin1Char('\n')).toUtf8().constData(), m_console.ttyOut);
            std::fflush(m_console.ttyOut);
            if (json)
                PrintSummary(0, 0, 0, "declined");
            return kDeclined;
        }
    }

    const bool lines = !json;
    // Lines drawn again in place on a terminal that moves the cursor and has
    // a row for each; otherwise a line at each step.
    m_inPlace = lines && CanRedraw(int(targets.size()));
    InterruptWatcher interrupts;
    bool stopped = false, terminated = false;
    const auto stop = [&] {
        if (stopped)
            return;
        stopped = true;
        PrintError(tr("stopping after the packet in flight; a headset not finished is left as an unplug would "
                      "leave it: run the update again"));
        NameUnfinished(targets);
        for (HeadsetUpdate *h : targets)
            h->Stop();
    };
    QObject::connect(&interrupts, &InterruptWatcher::Interrupted, [&](int count) {
        // What is said here stays on the terminal: the progress lines are
        // drawn again below it.
        m_linesDrawn = 0;
        if (count == 1) {
            PrintError(tr("stopping now may leave a headset that needs the update run again; press Ctrl-C again to "
                          "stop"));
            return;
        }
        stop();
    });
    QObject::connect(&interrupts, &InterruptWatcher::Terminated, [&] {
        m_linesDrawn = 0;
        terminated = true;
        stop();
    });
    QObject::connect(&interrupts, &InterruptWatcher::HungUp, [&] {
        // The terminal is gone, not the user's wish: every headset goes on
        // to its end, told to the system log and the update history.
        m_hungUp = true;
        openlog("talvo-qz7", LOG_PID, LOG_USER);
        syslog(LOG_NOTICE, "the terminal hung up; the update of %zu headset(s) goes on", targets.size());
    });

    QEventLoop loop;
    int running = 0;
    std::map<const HeadsetUpdate *, qint64> lastJson;
    QElapsedTimer clock;
    clock.start();
    for (HeadsetUpdate *s : targets) {
        ++running;
        QObject::connect(s, &HeadsetUpdate::Finished, &loop, [&, s] {
            m_finished.insert(s);
            Journal(*s);
            if (json)
                ShowResult(*s);
            else if (!m_inPlace)
                ShowProgress(targets);
            if (--running == 0)
                loop.quit();
        });
        if (json) {
            QObject::connect(s, &HeadsetUpdate::PhaseChanged, &loop, [&, s] {
                lastJson[s] = clock.elapsed();
                ShowPhase(*s);
            });
            QObject::connect(s, &HeadsetUpdate::Stepped, &loop, [&, s] {
                const qint64 now = clock.elapsed();
                auto it = lastJson.find(s);
                if (it != lastJson.end() && now - it->second < kJsonProgressMs)
                    return;
                lastJson[s] = now;
                ShowPhase(*s);
            });
        }
    }
    QTimer redraw;
    if (lines) {
        QObject::connect(&redraw, &QTimer::timeout, [&] { ShowProgress(targets); });
        redraw.start(kRedrawMs);
        ShowProgress(targets);
    }
    // The record is never a precondition: the update goes on, and each
    // problem with the history is told once, whichever headsets meet it.
    std::set<QString> recordProblems;
    for (HeadsetUpdate *h : targets) {
        QObject::connect(h, &HeadsetUpdate::RecordTrouble, &loop, [&, h](const QString &problem) {
            if (!recordProblems.insert(problem).second)
                return;
            // The system log is read as the trace is: in English.
            if (m_hungUp)
                syslog(LOG_WARNING, "%s", h->RecordProblem(Reader::Program).toUtf8().constData());
            PrintError(tr("warning: %1").arg(problem));
            m_linesDrawn = 0;
        });
    }
    for (HeadsetUpdate *h : targets)
        h->Start();
    if (running > 0)
        loop.exec();
    redraw.stop();
    if (lines)
        ShowResults(targets);
    // A headset's port that could not be locked: what stood in the way.
    for (const HeadsetUpdate *h : targets) {
        if (!h->PortLockProblem().isEmpty())
            PrintError(QStringLiteral("%1: %2").arg(Where(*h), h->PortLockProblem()));
    }
    for (HeadsetUpdate *h : targets)
        h->Conclude();

    int installed = 0, upToDate = 0, failed = 0;
    bool anyStopped = false;
    for (const HeadsetUpdate *h : targets) {
        const UpdateOutcome outcome = h->Outcome();
        installed += outcome == UpdateOutcome::Installed;
        upToDate += outcome == UpdateOutcome::UpToDate;
        failed += OutcomeTable::Failed(outcome);
        anyStopped = anyStopped || outcome == UpdateOutcome::Stopped;
    }
    if (!lines)
        PrintSummary(installed, upToDate, failed, nullptr);
    if (anyStopped)
        return terminated ? kTerminated : kStopped;
    return failed ? kFailed : kOk;
}

int TalvoCli::Refuse(int status, const char *reason, const QString &message) const
{
    PrintError(message);
    if (m_options.json)
        PrintSummary(0, 0, 0, reason);
    return status;
}

void TalvoCli::PrintSummary(int installed, int upToDate, int failed, const char *reason) const
{
    PrintJson(QJsonObject{{QStringLiteral("event"), QStringLiteral("summary")},
                          {QStringLiteral("installed"), installed},
                          {QStringLiteral("up_to_date"), upToDate},
                          {QStringLiteral("failed"), failed},
                          {QStringLiteral("reason"), reason ? QJsonValue(QLatin1String(reason))
                                                            : QJsonValue(QJsonValue::Null)}});
}

void TalvoCli::NameUnfinished(const std::vector<HeadsetUpdate *> &targets) const
{
    for (const HeadsetUpdate *h : targets) {
        if (!h->Running())
            continue;
        const QString where = Where(*h);
        const QString who = h->Answered() >= 2 ? tr("%1 on %2").arg(DeviceText::Printable(h->Before().Serial()), where)
                                               : tr("the headset on %1").arg(where);
        switch (h->Phase()) {
        case UpdatePhase::Restart:
            PrintError(tr("%1 is left restarting: it finishes the restart on its own; run talvo-qz7 check once it "
                          "is back")
                           .arg(who));
            break;
        case UpdatePhase::Verify:
            PrintError(tr("%1 is installed but not read back: run talvo-qz7 check").arg(who));
            break;
        case UpdatePhase::Reading:
        case UpdatePhase::Dsp:
        case UpdatePhase::Mcu:
            PrintError(tr("%1 is not finished (%2 firmware, %3 %): run the update again")
                           .arg(who, h->Phase() == UpdatePhase::Mcu ? QStringLiteral("MCU") : QStringLiteral("DSP"),
                                QString::number(
                                    CliReport::ProgressOf(h->StepsDone(), h->StepsTotal(), h->ElapsedMs()).percent)));
            break;
        }
    }
}

void TalvoCli::Journal(const HeadsetUpdate &headset) const
{
    if (!m_hungUp)
        return;
    // The system log is read as the trace is: in English.
    const QString line =
        QStringLiteral("%1 on %2: %3: %4")
            .arg(headset.Answered() >= 2 ? DeviceText::Printable(headset.Before().Serial()) : QStringLiteral("headset"),
                 Where(headset, true, Reader::Program), OutcomeTable::Name(headset.Outcome()),
                 CliReport::ResultText(headset.Outcome(), headset.Phase(), Reader::Program));
    syslog(OutcomeTable::Failed(headset.Outcome()) ? LOG_ERR : LOG_NOTICE, "%s", line.toUtf8().constData());
}

QJsonObject TalvoCli::ProgressJson(const HeadsetUpdate &headset) const
{
    const CliReport::Progress p = CliReport::ProgressOf(headset.StepsDone(), headset.StepsTotal(), headset.ElapsedMs());
    const auto known = [](int value) { return value < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(value); };
    const QString port = Port(headset);
    return QJsonObject{{QStringLiteral("event"), QStringLiteral("progress")},
                       {QStringLiteral("node"), headset.Node()},
                       {QStringLiteral("port"), port.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(port)},
                       {QStringLiteral("port_short"), CliReport::PortShortJson(port)},
                       {QStringLiteral("serial"), headset.Answered() >= 2 ? QJsonValue(headset.Before().Serial())
                                                                          : QJsonValue(QJsonValue::Null)},
                       {QStringLiteral("phase"), QLatin1String(UpdatePhaseName(headset.Phase()))},
                       {QStringLiteral("percent"), p.percent},
                       {QStringLiteral("packets_per_second"), known(p.packetsPerSecond)},
                       {QStringLiteral("seconds_left"), known(p.secondsLeft)}};
}

QString TalvoCli::Port(const HeadsetUpdate &headset) const
{
    const auto it = m_ports.find(&headset);
    return it == m_ports.end() ? QString() : it->second;
}

QString TalvoCli::PortText(const HeadsetUpdate &headset) const
{
    const QString port = Port(headset);
    return port.isEmpty() ? headset.Node() : CliReport::ShortPort(port);
}

QString TalvoCli::Where(const HeadsetUpdate &headset, bool node, Reader reader) const
{
    const QString port = Port(headset);
    if (port.isEmpty())
        return headset.Node();
    const QString where =
        TextFor(reader, "TalvoCli", QT_TRANSLATE_NOOP("TalvoCli", "port %1")).arg(CliReport::ShortPort(port));
    return node ? QStringLiteral("%1 (%2)").arg(where, headset.Node()) : where;
}

void TalvoCli::ShowPhase(const HeadsetUpdate &headset) const
{
    PrintJson(ProgressJson(headset));
}

void TalvoCli::ShowResult(const HeadsetUpdate &headset) const
{
    // The headset as it is now: its node after the restart, and the reading
    // after the install when there was one.
    const CliReport::Row now = CliReport::RowOf(headset, Port(headset));
    const QJsonObject shape = CliReport::RowJson(now);
    // What to do next, as the result line on a terminal says it; a stop
    // says it in its message already.
    const UpdateOutcome outcome = headset.Outcome();
    const QString next = outcome == UpdateOutcome::Stopped ? QString() : headset.NextStep(Reader::Program);
    PrintJson(QJsonObject{{QStringLiteral("event"), QStringLiteral("result")},
                          {QStringLiteral("node"), headset.Node()},
                          {QStringLiteral("port"), shape.value(QStringLiteral("port"))},
                          {QStringLiteral("port_short"), shape.value(QStringLiteral("port_short"))},
                          {QStringLiteral("serial"), shape.value(QStringLiteral("serial"))},
                          {QStringLiteral("result"), OutcomeTable::Name(outcome)},
                          {QStringLiteral("message"), CliReport::ResultText(outcome, headset.Phase(), Reader::Program)},
                          {QStringLiteral("next_step"), next.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(next)},
                          {QStringLiteral("mcu"), shape.value(QStringLiteral("mcu"))},
                          {QStringLiteral("headset"), shape}});
}

QString TalvoCli::SerialText(const HeadsetUpdate &headset) const
{
    return headset.Answered() >= 2 ? DeviceText::Printable(headset.Before().Serial()) : tr("(not read)");
}

void TalvoCli::ShowProgress(const std::vector<HeadsetUpdate *> &targets)
{
    const int width = Width();
    // Serial numbers and ports padded to the longest: the columns stay put
    // from one headset to the next.
    qsizetype serialWidth = 0, portWidth = 0;
    for (const HeadsetUpdate *h : targets) {
        serialWidth = std::max(serialWidth, SerialText(*h).size());
        portWidth = std::max(portWidth, PortText(*h).size());
    }
    const auto lineOf = [&](const HeadsetUpdate *h) {
        const QString serial = SerialText(*h).leftJustified(serialWidth);
        const QString port = PortText(*h).leftJustified(portWidth);
        // The sentence of its end is for the results, said once.
        if (m_finished.count(h))
            return CliReport::EndedLine(serial, port, h->Outcome(), width);
        // Not started yet: the transfer it begins with.
        const UpdatePhase phase = h->Running() ? h->Phase() : h->Plan().updateDsp ? UpdatePhase::Dsp : UpdatePhase::Mcu;
        return CliReport::ProgressLine(serial, port, phase,
                                       CliReport::ProgressOf(h->StepsDone(), h->StepsTotal(), h->ElapsedMs()), width);
    };
    if (!m_inPlace) {
        // No cursor movements: a line when a headset enters a phase, passes
        // a tenth of a transfer, or ends.
        for (const HeadsetUpdate *h : targets) {
            QString key = QStringLiteral("done");
            if (!m_finished.count(h)) {
                if (!h->Running())
                    continue;
                key = QLatin1String(UpdatePhaseName(h->Phase()));
                if (h->Phase() == UpdatePhase::Dsp || h->Phase() == UpdatePhase::Mcu)
                    key += QString::number(
                        CliReport::ProgressOf(h->StepsDone(), h->StepsTotal(), h->ElapsedMs()).percent / 10);
            }
            if (m_said[h] == key)
                continue;
            m_said[h] = key;
            Print(lineOf(h) + QLatin1Char('\n'));
        }
        return;
    }
    QString text;
    if (m_linesDrawn > 0)
        text += QStringLiteral("\033[%1A").arg(m_linesDrawn);
    // Each line within one row, so that the rows drawn over are the rows
    // that were drawn.
    for (const HeadsetUpdate *h : targets)
        text += QStringLiteral("\r\033[2K") + lineOf(h) + QLatin1Char('\n');
    m_linesDrawn = int(targets.size());
    Print(text);
}

void TalvoCli::ShowResults(const std::vector<HeadsetUpdate *> &targets)
{
    std::vector<CliReport::Result> results;
    for (const HeadsetUpdate *h : targets) {
        results.push_back({h->Answered() >= 2 ? h->Before().Serial() : QString(), PortText(*h), h->Outcome(),
                           h->Phase(), h->Outcome() == UpdateOutcome::Stopped ? QString() : h->NextStep()});
    }
    QString text = CliReport::Results(results, Width());
    // The lines drawn in place give way to the results, written over them
    // line by line (they are more): each headset's result once, the failed
    // ones last with what to do.
    if (m_inPlace && m_linesDrawn > 0) {
        text.replace(QLatin1Char('\n'), QStringLiteral("\n\r\033[2K"));
        text = QStringLiteral("\033[%1A\r\033[2K").arg(m_linesDrawn) + text.chopped(5);
    }
    m_linesDrawn = 0;
    Print(text);
}

int TalvoCli::History()
{
    // Reading makes no file, and writes into one only the records kept for
    // it; a file that cannot be read as the history is an error, left as it
    // is.
    UpdateHistory history;
    std::vector<UpdateRecord> records;
    const bool open = history.Open(UpdateHistory::OpenMode::Existing);
    // Records that earlier programs could not write, and kept, are put in
    // the history first (into a file that is there; none is made).
    if (open && QFileInfo::exists(history.Path()))
        PendingRecords::WriteLeftBehind(history);
    if (!open || !history.Query(m_options.serial, m_options.since, &records)) {
        PrintError(history.Problem());
        return kFailed;
    }
    HistoryReport::Order(&records);
    if (m_options.json)
        PrintJson(HistoryReport::Json(records));
    else if (m_options.csv)
        Print(HistoryReport::Csv(records));
    else if (records.empty())
        Print(tr("No update on record in %1.").arg(DeviceText::Printable(history.Path())) + QLatin1Char('\n'));
    else
        Print(HistoryReport::Table(records, Width()));
    return kOk;
}
