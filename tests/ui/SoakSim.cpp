// ui_soak_sim: installs in a row from the main window against the simulated
// headset (run inside qz7-sim: make soak), each with random faults and, at a
// random moment, the headset unplugged and plugged in again (on the same or
// another node), sometimes with a second HID device coming and going, or
// with one of two hand movements: before the install, an up-to-date headset
// comes and is unplugged while the message of its arrival is open, then the
// headset to update is plugged in; or the headset is unplugged while the
// install warning is open and plugged in again before OK. After each
// install:
//  - the message shown agrees with what the headset holds: never "Firmware
//    Upgrade Successful." unless the written DSP slot holds the embedded
//    image (its SHA-256) with the new version and the MCU runs "01.01.06"
//    from the embedded HEX records; an MCU failure only after the DSP slot
//    was written whole;
//  - the DSP slot not being written is exactly as before;
//  - no descriptor, thread or memory is left over: /proc/self/fd and
//    /proc/self/task are back at their counts after the first round, and the
//    resident memory stays within 16 MB of its size then (built with
//    AddressSanitizer: LeakSanitizer at the end instead).
// A round that takes too long is a hang. The seed is printed first; --seed
// repeats a run. Not part of `make test`: it takes minutes.
//
//   ui_soak_sim [--rounds N] [--seed S]
#include "headset/CCommands.h"
#include "resources/ResourceStore.h"
#include "tests/support/ModalAnswerer.h"
#include "tests/support/ProcStatus.h"
#include "tests/support/SimControl.h"
#include "tests/support/WaitFor.h"
#include "ui/CCustomBitmapButton.h"
#include "ui/CFirmwareUpdateDlg.h"
#include "ui/DialogLook.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const QString kSuccess = QStringLiteral("Firmware Upgrade Successful.");
const QString kFailure = QStringLiteral("Firmware Upgrade Failure.");
const QString kNotDetected = QStringLiteral("Talvo QZ7 headset not detected.");
const QString kUpToDate = QStringLiteral("Your Firmware is Up-To-Date.");
const QString kMcuFailure = QStringLiteral("MCU firmware upgrade failure.");
const QString kRelease = QStringLiteral("01.01.00.06");
constexpr int kRoundLimitS = 240;
constexpr double kRssGrowthLimitMb = 16.0;
#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer holds freed memory back in quarantine, so the resident
// size says nothing there; LeakSanitizer checks at the end instead.
constexpr bool kCheckResidentMemory = false;
#else
constexpr bool kCheckResidentMemory = true;
#endif

QString Sha256(const char *type, int number)
{
    return QString::fromLatin1(QCryptographicHash::hash(ResourceStore::Find(type, number), QCryptographicHash::Sha256).toHex());
}

int Count(const char *dir)
{
    return static_cast<int>(QDir(QString::fromLatin1(dir)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}

// The open descriptors, each with what it refers to.
std::map<std::string, std::string> Descriptors()
{
    std::map<std::string, std::string> fds;
    const QString dir = QStringLiteral("/proc/self/fd");
    for (const QString &fd : QDir(dir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System))
        fds[fd.toStdString()] = QFile::symLinkTarget(dir + u'/' + fd).toStdString();
    return fds;
}

QJsonObject Slot(const QJsonObject &state, int slot)
{
    return state.value("dsp").toArray().at(slot - 1).toObject();
}

// What a person does besides clicking Install.
enum class HandMove
{
    None,
    UnplugUnderArrivalMessage, // before the install
    UnplugUnderWarning,
};

// What one round does to the headset.
struct Plan
{
    HandMove hand = HandMove::None;
    int holdMs = 0;                 // how long the message stays open after the unplug
    bool slot1Older = false;        // slot 1 holds the older image, so it is replaced
    unsigned rebootMs = 500;
    std::vector<std::string> faults;
    int unplugAtMs = -1;            // after the click; -1: no unplug
    int plugAfterMs = 0;
    int plugNode = 0;
    bool otherDevice = false;       // a second HID device comes and goes meanwhile
    int otherAtMs = 0;

    std::string Describe() const
    {
        std::string d = std::string("replace slot ") + (slot1Older ? "1" : "2") + ", reboot " +
                        std::to_string(rebootMs) + " ms, faults [";
        for (std::size_t i = 0; i < faults.size(); ++i)
            d += (i ? " " : "") + faults[i];
        d += "]";
        if (unplugAtMs >= 0)
            d += ", unplug at " + std::to_string(unplugAtMs) + " ms for " + std::to_string(plugAfterMs) +
                 " ms, back as hidraw" + std::to_string(plugNode);
        if (otherDevice)
            d += ", other device at " + std::to_string(otherAtMs) + " ms";
        if (hand == HandMove::UnplugUnderArrivalMessage)
            d += ", unplugged under an arrival's message for " + std::to_string(holdMs) + " ms";
        if (hand == HandMove::UnplugUnderWarning)
            d += ", unplugged under the warning";
        return d;
    }
};

Plan MakePlan(std::mt19937 &rng)
{
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Plan p;
    p.slot1Older = pick(0, 1) == 1;
    p.rebootMs = static_cast<unsigned>(pick(100, 1500));
    const int faults = pick(0, 10) < 4 ? 0 : pick(1, 2);
    static const char *const kinds[] = {"noreply", "nak", "status=0x01", "status=0x69", "badlen", "short", "unplug"};
    static const char *const dspCommands[] = {"start", "data", "end", "version"};
    static const char *const mcuCommands[] = {"start", "data", "end", "finish", "version", "serial", "model"};
    for (int i = 0; i < faults; ++i) {
        const int which = pick(0, 19);
        if (which == 0) {
            p.faults.push_back("noreturn");
            continue;
        }
        if (which == 1) {
            p.faults.push_back("keepmcu");
            continue;
        }
        if (which == 2) {
            p.faults.push_back("silent");
            continue;
        }
        const bool dsp = pick(0, 1) == 0;
        const std::string command = dsp ? dspCommands[pick(0, 3)] : mcuCommands[pick(0, 6)];
        std::string kind = kinds[pick(0, 6)];
        if (kind == "short")
            kind += "=" + std::to_string(pick(0, 16)); // cut anywhere in the fields a reply carries
        std::string fault = kind + "@" + (dsp ? "dsp:" : "mcu:") + command;
        if (command == "data")
            fault += "#" + std::to_string(pick(1, dsp ? 8838 : 2839));
        else if (pick(0, 3) == 0)
            fault += "#2";
        p.faults.push_back(fault);
    }
    const int hand = pick(0, 5);
    if (hand < 2) {
        p.hand = hand == 0 ? HandMove::UnplugUnderArrivalMessage : HandMove::UnplugUnderWarning;
        p.holdMs = pick(0, 800);
    } else if (pick(0, 1) == 1) {
        p.unplugAtMs = pick(0, 4000);
        p.plugAfterMs = pick(50, 2500);
        p.plugNode = pick(0, 3) == 0 ? pick(1, 3) : 0;
    }
    if (pick(0, 5) == 0) {
        p.otherDevice = true;
        p.otherAtMs = pick(0, 3000);
    }
    return p;
}

// Unplugs and plugs the headset (and the other device) on its own thread and
// its own control connection, so that the user-interface thread keeps
// reading its device events meanwhile.
class Chaos
{
public:
    explicit Chaos(const Plan &plan)
        : m_thread([this, plan] {
              SimControl sim;
              using namespace std::chrono;
              const auto start = steady_clock::now();
              auto until = [&](int ms) { std::this_thread::sleep_until(start + milliseconds(ms)); };
              std::vector<std::pair<int, std::string>> steps;
              if (plan.unplugAtMs >= 0) {
                  steps.push_back({plan.unplugAtMs, "unplug"});
                  steps.push_back({plan.unplugAtMs + plan.plugAfterMs, "plug " + std::to_string(plan.plugNode)});
              }
              if (plan.otherDevice) {
                  steps.push_back({plan.otherAtMs, "other-plug"});
                  steps.push_back({plan.otherAtMs + 700, "other-unplug"});
              }
              std::stable_sort(steps.begin(), steps.end(),
                               [](const auto &a, const auto &b) { return a.first < b.first; });
              for (const auto &[at, request] : steps) {
                  until(at);
                  const std::string reply = sim.Command(request);
                  // A plug on a node the other device holds is refused: take the usual one.
                  if (request.rfind("plug ", 0) == 0 && reply.rfind("ok", 0) != 0)
                      sim.Command("plug");
              }
              m_done = true;
          })
    {
    }
    ~Chaos() { Join(); }
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    bool Done() const { return m_done; }

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// Ends the process when a round outlives its limit: a hang.
class Watchdog
{
public:
    Watchdog()
        : m_thread([this] {
              while (!m_stop) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(200));
                  if (m_armedAt.load() && time(nullptr) - m_armedAt.load() > kRoundLimitS) {
                      std::fprintf(stderr, "soak: HANG: round %d did not end within %d s\n", m_round.load(),
                                   kRoundLimitS);
                      _exit(3);
                  }
              }
          })
    {
    }
    ~Watchdog()
    {
        m_stop = true;
        m_thread.join();
    }
    void Arm(int round)
    {
        m_round = round;
        m_armedAt = time(nullptr);
    }
    void Disarm() { m_armedAt = 0; }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_armedAt{0};
    std::atomic<int> m_round{0};
    std::thread m_thread;
};

struct Outcome
{
    QString title, detail;
    std::vector<std::string> problems;
};

Outcome RunRound(SimControl &sim, const Plan &plan, int round)
{
    Outcome out;
    auto problem = [&out](const std::string &what) { out.problems.push_back(what); };

    const char *older = "01.01.00.04", *newer = "01.01.00.05";
    if (!sim.Ok("reset") || !sim.Ok("set reboot-ms " + std::to_string(plan.rebootMs)) || !sim.Ok("set mcu 01.01.05") ||
        !sim.Ok(std::string("set dsp1 ") + (plan.slot1Older ? older : newer)) ||
        !sim.Ok(std::string("set dsp2 ") + (plan.slot1Older ? newer : older))) {
        problem("the simulator refused its settings");
        return out;
    }
    const int target = plan.slot1Older ? 1 : 2, kept = 3 - target;

    ModalAnswerer answerer;
    std::unique_ptr<Chaos> chaos;
    std::unique_ptr<CFirmwareUpdateDlg> window;
    // The hand movements, step by step as the messages come.
    bool handUnplugged = false, handPlugged = false;
    QElapsedTimer held, plugged;
    std::size_t messagesAtPlug = 0;
    bool installSkipped = false;
    auto installOffered = [&] { return window && window->InstallButton() && window->InstallButton()->isEnabled(); };
    // While the headset is away on purpose, its prompt waits; afterwards it
    // is answered with CANCEL (the window then reads a headset that is back).
    answerer.SetScript([&](const ModalAnswerer::Message &m) {
        if (m.title == kNotDetected)
            return chaos && !chaos->Done() ? 0 : 2;
        if (m.title == kUpToDate && plan.hand == HandMove::UnplugUnderArrivalMessage && !handUnplugged) {
            handUnplugged = sim.Ok("unplug");
            held.start();
        }
        if (m.title == kUpToDate && held.isValid() && held.elapsed() < plan.holdMs)
            return 0;
        if (m.title == QStringLiteral(" ") && plan.hand == HandMove::UnplugUnderWarning) {
            // Unplugged, told so over the warning, plugged in, read again: then OK.
            if (!handUnplugged) {
                handUnplugged = sim.Ok("unplug");
                return 0;
            }
            if (!handPlugged) {
                if (answerer.Messages().empty() || answerer.Messages().back().title != kNotDetected)
                    return 0;
                handPlugged = sim.Ok("plug");
                plugged.start();
                messagesAtPlug = answerer.Messages().size();
                return 0;
            }
            // OK once the headset has been read again: the update offered,
            // or the reading failed (a fault of this round) and said so.
            const bool readAgain = installOffered() || answerer.Messages().size() > messagesAtPlug;
            if (!readAgain && plugged.elapsed() <= 15000)
                return 0;
            // Without a reading that offers the update, OK installs nothing.
            installSkipped = !installOffered();
            return 1;
        }
        return 1;
    });

    window = std::make_unique<CFirmwareUpdateDlg>();
    window->show();
    if (!WaitFor([&] { return installOffered(); }, 30000)) {
        problem("the window offers no install");
        return out;
    }
    if (plan.hand == HandMove::UnplugUnderArrivalMessage) {
        // An up-to-date headset first: away, back (its message is unplugged
        // under), then the one to update.
        const bool set = sim.Ok("unplug") && sim.Ok("set mcu 01.01.06") && sim.Ok("set dsp1 01.01.00.06") &&
                         sim.Ok("set dsp2 01.01.00.06");
        const bool toldGone = set && WaitFor([&] { return !answerer.Messages().empty() && !QApplication::activeModalWidget(); }, 30000);
        const bool unpluggedUnderMessage =
            toldGone && sim.Ok("plug") &&
            WaitFor([&] { return handUnplugged && answerer.Messages().back().title == kNotDetected &&
                                 !QApplication::activeModalWidget(); },
                    30000);
        const bool next = unpluggedUnderMessage && sim.Ok("set mcu 01.01.05") &&
                          sim.Ok(std::string("set dsp1 ") + (plan.slot1Older ? older : newer)) &&
                          sim.Ok(std::string("set dsp2 ") + (plan.slot1Older ? newer : older)) && sim.Ok("plug") &&
                          WaitFor([&] { return installOffered(); }, 30000);
        if (!next) {
            problem(!unpluggedUnderMessage ? "the removal under the arrival's message was not told"
                                           : "the next headset was not read");
            return out;
        }
    }
    // The install as the fault tests run it: a short pause after the MCU
    // finish, a bounded wait for the headset.
    window->Commands()->m_nRestartPauseMs = 500;
    window->Commands()->m_nReturnTimeoutMs = 5000;
    const QJsonObject before = sim.State();
    for (const std::string &fault : plan.faults) {
        if (!sim.Ok("fault " + fault))
            problem("the simulator refused fault " + fault);
    }
    answerer.Clear();
    if (plan.unplugAtMs >= 0 || plan.otherDevice)
        chaos = std::make_unique<Chaos>(plan);
    QTest::mouseClick(window->InstallButton(), Qt::LeftButton);

    // The install's own message is the first success or failure after the warning.
    auto finalMessage = [&]() -> const ModalAnswerer::Message * {
        for (const auto &m : answerer.Messages()) {
            if (m.title == kSuccess || m.title == kFailure)
                return &m;
        }
        return nullptr;
    };
    const bool ended = WaitFor([&] { return (finalMessage() || installSkipped) && (!chaos || chaos->Done()) && !QApplication::activeModalWidget(); },
                               (kRoundLimitS - 20) * 1000);
    if (!ended) {
        problem("the install did not end");
        return out;
    }
    // Whatever the device changes set off settles: a late arrival reads the
    // headset again and may show a message of its own.
    WaitFor([] { return false; }, 300);
    WaitFor([] { return !QApplication::activeModalWidget(); }, 20000);
    if (const ModalAnswerer::Message *message = finalMessage()) {
        out.title = message->title;
        out.detail = message->detail;
    } else {
        out.title = QStringLiteral("(nothing installed: the headset was not read again)");
        const QJsonObject sent = sim.State().value("commands").toObject();
        for (const char *start : {"dsp.start", "mcu.start"}) {
            if (sent.value(start) != before.value("commands").toObject().value(start))
                problem(std::string("nothing was to be installed, but ") + start + " was sent");
        }
    }

    const QJsonObject after = sim.State();
    for (const char *key : {"sha256", "version", "valid"}) {
        if (Slot(after, kept).value(key) != Slot(before, kept).value(key))
            problem(std::string("slot ") + std::to_string(kept) + " (not written) changed its " + key);
    }
    const bool dspRelease = Slot(after, target).value("valid").toBool() &&
                            Slot(after, target).value("version").toString() == kRelease &&
                            Slot(after, target).value("sha256").toString() == Sha256("DSP_FIRMWARE_IMAGE", 141);
    const bool mcuRelease = after.value("mcu").toString() == "01.01.06" &&
                            after.value("mcu_image").toObject().value("sha256").toString() ==
                                Sha256("MCU_FIRMWARE_IMAGE", 142);
    if (out.title == kSuccess && !(dspRelease && mcuRelease))
        problem(std::string("success shown, but the headset holds") + (dspRelease ? "" : " not the DSP release") +
                (mcuRelease ? "" : " not the MCU release"));
    if (out.title == kFailure && out.detail == kMcuFailure && !dspRelease)
        problem("an MCU failure shown, but the DSP slot was not written whole");
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    (void)round;
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int rounds = 100;
    unsigned seed = std::random_device{}();
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--seed"))
            seed = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
    }
    QApplication app(argc, argv);
    DialogLook::RegisterFonts();
    if (!SimControl::Available()) {
        std::fprintf(stderr, "soak: run inside qz7-sim (make soak)\n");
        return 2;
    }
    std::printf("soak: seed %u, %d rounds (repeat with --seed %u)\n", seed, rounds, seed);
    std::fflush(stdout);

    std::mt19937 rng(seed);
    SimControl sim;
    Watchdog watchdog;
    int failed = 0, fdBase = 0, taskBase = 0;
    double rssBase = 0, rssMax = 0;
    std::map<std::string, int> tally;
    std::map<std::string, std::string> fdTargets;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 1; round <= rounds; ++round) {
        const Plan plan = MakePlan(rng);
        std::printf("round %3d: %s\n", round, plan.Describe().c_str());
        std::fflush(stdout);
        watchdog.Arm(round);
        Outcome out = RunRound(sim, plan, round);
        watchdog.Disarm();

        // Descriptors, threads and memory after the window is gone; the
        // first round sets the counts (fonts, caches and the like load once).
        const int fds = Count("/proc/self/fd"), tasks = Count("/proc/self/task");
        const double rss = ProcStatusMb("VmRSS");
        if (round == 1) {
            fdBase = fds, taskBase = tasks, rssBase = rss;
            fdTargets = Descriptors();
        } else {
            if (fds > fdBase) {
                std::string extra;
                for (const auto &[fd, target] : Descriptors()) {
                    if (!fdTargets.count(fd) || fdTargets[fd] != target)
                        extra += " " + fd + " -> " + target;
                }
                out.problems.push_back("descriptors: " + std::to_string(fds) + " open, " + std::to_string(fdBase) +
                                       " after round 1; new:" + extra);
            }
            if (tasks > taskBase)
                out.problems.push_back("threads: " + std::to_string(tasks) + ", " + std::to_string(taskBase) +
                                       " after round 1");
            if (kCheckResidentMemory && rss > rssBase + kRssGrowthLimitMb)
                out.problems.push_back("resident memory " + std::to_string(rss) + " MB, " + std::to_string(rssBase) +
                                       " MB after round 1");
        }
        rssMax = std::max(rssMax, rss);
        const std::string shown = (out.title + (out.detail.isEmpty() || out.title == kSuccess ? "" : " " + out.detail)).toStdString();
        ++tally[shown];
        std::printf("           -> %s  [fds %d, threads %d, rss %.1f MB]%s\n", shown.c_str(), fds, tasks, rss,
                    out.problems.empty() ? "" : "  FAILED");
        for (const std::string &p : out.problems)
            std::printf("           !! %s\n", p.c_str());
        std::fflush(stdout);
        if (!out.problems.empty())
            ++failed;
    }
    const double minutes =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 60.0;
    std::printf("\nsoak: seed %u, %d rounds in %.1f min, %d failed; resident memory %.1f MB after round 1, %.1f MB at most\n",
                seed, rounds, minutes, failed, rssBase, rssMax);
    for (const auto &[message, count] : tally)
        std::printf("  %4d x %s\n", count, message.c_str());
    sim.Ok("reset");
    return failed ? 1 : 0;
}
