// Every attached headset read at once (HeadsetUpdate::ReadAll), and with
// serial numbers named, no wait for a headset that has not answered once
// those have: two headsets, each on a link of its own over an in-process
// HID stack, the second holding one of its queries until the test lets it
// go.
#include "headset/BuiltInRelease.h"
#include "headset/HeadsetUpdate.h"
#include "tests/headset/CommandsFixture.h"

#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// A headset with a serial number of its own whose query number HOLDAT (1
// model, 2 serial number, 3 MCU version, 4 and 5 the DSP images) waits
// until Release, then answers or not.
struct HeldHeadset
{
    Headset headset;
    std::string serial;
    int holdAt = 0; // 0: none
    bool answersWhenReleased = true;

    std::mutex mutex;
    std::condition_variable released;
    bool isReleased = false;
    int queries = 0;

    std::optional<Report> Answer(const Report &written)
    {
        std::optional<Report> answer = headset.Answer(written);
        if (written[0] == 2 && written[4] == 0x03) { // the serial number
            (*answer)[2] = static_cast<std::uint8_t>(2 + serial.size());
            std::memcpy(&(*answer)[5], serial.data(), serial.size());
        }
        std::unique_lock<std::mutex> lock(mutex);
        if (++queries != holdAt)
            return answer;
        released.wait(lock, [this] { return isReleased; });
        return answersWhenReleased ? answer : std::nullopt;
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        isReleased = true;
        released.notify_all();
    }
    bool WasReleased()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return isReleased;
    }
};

// HEADSET behind a link of its own, connected as the tool connects one.
std::unique_ptr<HeadsetUpdate> UpdateOf(HeldHeadset &headset)
{
    auto backend = std::make_unique<FakeHidBackend>();
    FakeHidBackend::Interface iface;
    iface.info = {"/dev/hidraw-" + headset.serial, 0x03EB, 0x2402, "usb-" + headset.serial};
    backend->State()->interfaces.push_back(iface);
    backend->State()->responder = [&headset](const Report &w) { return headset.Answer(w); };
    auto link = std::make_unique<CUSB>(std::move(backend), std::make_unique<FakeDeviceMonitor>());
    EXPECT_EQ(link->Connect(0x03EB, 0x2402, QString::fromStdString(iface.info.location)), 1);
    auto update = std::make_unique<HeadsetUpdate>();
    update->UseLink(std::move(link));
    return update;
}

struct ReadAllCase
{
    const char *name;
    QStringList serials;     // named
    const char *otherSerial; // the second headset's; the first's is "QZ7-A"
    int holdAt;              // the second headset's query held until released
    bool answersWhenReleased;
    bool otherLeftUnread;    // ReadAll returned before the held query was let go
};

class ReadAll : public ::testing::TestWithParam<ReadAllCase>
{
};

TEST_P(ReadAll, WaitsOnlyForWhatTheSerialNumbersNeed)
{
    const ReadAllCase &c = GetParam();
    HeldHeadset first, second;
    first.serial = "QZ7-A";
    second.serial = c.otherSerial;
    second.holdAt = c.holdAt;
    second.answersWhenReleased = c.answersWhenReleased;
    std::unique_ptr<HeadsetUpdate> a = UpdateOf(first), b = UpdateOf(second);

    // The held query is let go once ReadAll has returned when it must not
    // wait for it (at the latest after 10 s, so that a ReadAll that waits
    // wrongly ends and is seen to have waited), and otherwise after a while:
    // however slow the machine, a correct ReadAll is never caught out.
    std::mutex mutex;
    std::condition_variable returnedChanged;
    bool returned = false;
    std::thread releaser([&] {
        if (c.otherLeftUnread) {
            std::unique_lock<std::mutex> lock(mutex);
            returnedChanged.wait_for(lock, std::chrono::seconds(10), [&] { return returned; });
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        second.Release();
    });
    const std::vector<HeadsetUpdate *> left =
        HeadsetUpdate::ReadAll({a.get(), b.get()}, BuiltInRelease::Get().Manifest(), c.serials);
    const bool releasedBefore = second.WasReleased();
    {
        std::lock_guard<std::mutex> lock(mutex);
        returned = true;
    }
    returnedChanged.notify_all();
    releaser.join();

    EXPECT_EQ(a->Readable(), true);
    EXPECT_EQ(a->Before().Serial(), QStringLiteral("QZ7-A"));
    if (c.otherLeftUnread) {
        EXPECT_EQ(left, std::vector<HeadsetUpdate *>{b.get()});
        EXPECT_FALSE(releasedBefore) << "waited for the held headset";
    } else {
        EXPECT_TRUE(left.empty());
        EXPECT_TRUE(releasedBefore) << "went on without the headset";
        EXPECT_EQ(b->Readable(), c.answersWhenReleased);
    }
    // A headset left unread is only destroyed, which waits for its reading.
    b.reset();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadAll,
    ::testing::Values(
        // The one named has answered: one that has not even told its serial
        // number is not waited for, nor one that told another.
        ReadAllCase{"named_read_other_silent", {"QZ7-A"}, "QZ7-B", 1, false, true},
        ReadAllCase{"named_read_other_is_another", {"QZ7-A"}, "QZ7-B", 3, true, true},
        // One that tells the same serial number is read to its end: the
        // two must not pass for one.
        ReadAllCase{"other_carries_the_same_serial", {"QZ7-A"}, "QZ7-A", 3, true, false},
        // Each serial number named is waited for.
        ReadAllCase{"both_named", {"QZ7-A", "QZ7-B"}, "QZ7-B", 1, true, false},
        ReadAllCase{"named_not_found", {"QZ7-C"}, "QZ7-B", 1, false, false},
        // No serial number: every headset to its end.
        ReadAllCase{"every_headset", {}, "QZ7-B", 1, true, false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
