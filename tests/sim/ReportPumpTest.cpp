// The report pump on a socket pair instead of a PTY: how it cuts reports,
// when it answers at full-speed timing (lower bounds only: a loaded machine
// may always be later), and the effects it queues.
#include "sim/ReportPump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::int64_t kMs = 1000000;

class ReportPumpTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_fds), 0); }
    void TearDown() override
    {
        m_pump.reset();
        ::close(m_fds[0]);
        ::close(m_fds[1]);
    }

    // Answers every report with its first byte and a count; a report whose
    // second byte is EFFECT queues that effect, LAST leaves.
    void Start(ReportPump::Timing timing)
    {
        m_pump = std::make_unique<ReportPump>(
            m_fds[0], timing,
            [this](const std::uint8_t *report, std::size_t size) {
                ReportPump::Answer answer;
                m_sizes.push_back(size);
                m_seen.assign(report, report + size);
                if (report[1] != kSilent)
                    answer.report = {report[0], static_cast<std::uint8_t>(++m_handled)};
                answer.effect = report[1] == kEffect ? 7 : 0;
                answer.last = report[1] == kLast;
                return answer;
            },
            [this] { ++m_notified; });
    }

    void Write(const Bytes &bytes) { ASSERT_EQ(::write(m_fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
    static Bytes Report(std::uint8_t id, std::uint8_t kind = 0)
    {
        Bytes r(64, 0);
        r[0] = id;
        r[1] = kind;
        return r;
    }
    // The next answer's two bytes, empty after TIMEOUT_MS.
    Bytes Read(int timeoutMs = 2000)
    {
        pollfd p{m_fds[1], POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return {};
        Bytes answer(2, 0);
        const ssize_t n = ::read(m_fds[1], answer.data(), answer.size());
        answer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return answer;
    }

    static constexpr std::uint8_t kEffect = 0xE0, kLast = 0xE1, kSilent = 0xE2;
    int m_fds[2] = {-1, -1};
    std::unique_ptr<ReportPump> m_pump;
    std::vector<std::size_t> m_sizes;
    Bytes m_seen;
    int m_handled = 0;
    std::atomic<int> m_notified{0};
};

TEST_F(ReportPumpTest, CutsTheStreamIntoReportsAndPadsAShortOne)
{
    Start({});
    // Two reports in one write, then one split over two writes.
    Bytes two = Report(1);
    const Bytes second = Report(2);
    two.insert(two.end(), second.begin(), second.end());
    Write(two);
    EXPECT_EQ(Read(), (Bytes{1, 1}));
    EXPECT_EQ(Read(), (Bytes{2, 2}));
    const Bytes third = Report(3);
    Write(Bytes(third.begin(), third.begin() + 10));
    Write(Bytes(third.begin() + 10, third.end()));
    EXPECT_EQ(Read(), (Bytes{3, 3}));

    // A short report is taken as whole once nothing more comes, zero-padded.
    Write({4, 0, 0x55, 0x66});
    EXPECT_EQ(Read(), (Bytes{4, 4}));
    ASSERT_EQ(m_seen.size(), 64u);
    EXPECT_EQ(m_seen[2], 0x55);
    EXPECT_EQ(m_seen[3], 0x66);
    EXPECT_EQ(m_seen[4], 0x00);
    for (std::size_t size : m_sizes)
        EXPECT_EQ(size, 64u);
}

TEST_F(ReportPumpTest, FullSpeedAnswersTwoFramesAfterTheFrameOfTheReport)
{
    Start({ReportPump::Speed::FullSpeed, 0});
    // Each answer comes no sooner than the frame after the one that carried
    // the report, which starts after the report was written.
    std::int64_t firstWritten = 0, last = 0;
    constexpr int kRounds = 20;
    for (int i = 0; i < kRounds; ++i) {
        const std::int64_t written = ReportPump::Now();
        Write(Report(static_cast<std::uint8_t>(i)));
        ASSERT_EQ(Read().size(), 2u) << i;
        const std::int64_t answered = ReportPump::Now();
        EXPECT_GE(answered, ReportPump::NextFrame(written) + kMs) << i;
        if (i == 0)
            firstWritten = written;
        last = answered;
    }
    // Back to back, every exchange after the first costs two whole frames.
    EXPECT_GE(last, ReportPump::NextFrame(firstWritten) + (2 * kRounds - 1) * kMs);

    // Reports written together go one per frame, and their answers too.
    Bytes burst;
    for (std::uint8_t id = 1; id <= 5; ++id) {
        const Bytes r = Report(id);
        burst.insert(burst.end(), r.begin(), r.end());
    }
    const std::int64_t written = ReportPump::Now();
    Write(burst);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(Read().size(), 2u);
    EXPECT_GE(ReportPump::Now(), ReportPump::NextFrame(written) + 5 * kMs);
}

TEST_F(ReportPumpTest, TheDevicesOwnReplyTimeDelaysTheAnswerToAFrame)
{
    // 2.5 ms to answer: the answer leaves at the third frame after the
    // report's, whatever the speed would allow.
    Start({ReportPump::Speed::FullSpeed, 2500});
    for (int i = 0; i < 5; ++i) {
        const std::int64_t written = ReportPump::Now();
        Write(Report(1));
        ASSERT_EQ(Read().size(), 2u);
        EXPECT_GE(ReportPump::Now(), ReportPump::NextFrame(written) + 3 * kMs) << i;
    }
    // The same time without frames.
    m_pump->SetTiming({ReportPump::Speed::Fast, 2500});
    const std::int64_t written = ReportPump::Now();
    Write(Report(1));
    ASSERT_EQ(Read().size(), 2u);
    EXPECT_GE(ReportPump::Now(), written + 2500000);
}

TEST_F(ReportPumpTest, AnEffectIsQueuedOnceItsAnswerIsOut)
{
    Start({ReportPump::Speed::FullSpeed, 0});
    EXPECT_TRUE(m_pump->TakeEffects().empty());
    Write(Report(1, kEffect));
    ASSERT_EQ(Read(), (Bytes{1, 1}));
    // Whoever read the answer finds its effect queued.
    EXPECT_EQ(m_pump->TakeEffects(), (std::vector<int>{7}));
    // The notifier runs on the pump's thread after the effect is queued,
    // which may be after the answer has been read here.
    for (int waited = 0; m_notified.load() == 0 && waited < 2000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(m_notified, 1);
    EXPECT_TRUE(m_pump->TakeEffects().empty()) << "taken once";

    // An effect without an answer, and the device gone: nothing more read.
    Write(Report(2, kSilent));
    Write(Report(3, kLast));
    EXPECT_EQ(Read(), (Bytes{3, 2}));
    Write(Report(4));
    EXPECT_TRUE(Read(200).empty());
    EXPECT_EQ(m_handled, 2);
}

TEST_F(ReportPumpTest, StopsWhileWaitingForAFrame)
{
    // A reply time of a minute: the pump must not hold its owner that long.
    Start({ReportPump::Speed::FullSpeed, 60000000});
    Write(Report(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto start = std::chrono::steady_clock::now();
    m_pump.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_TRUE(Read(50).empty()) << "an answer not yet due is dropped";
}

} // namespace
