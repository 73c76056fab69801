// One writer per device across processes: the lock on a node is exclusive
// between open files (two in one process conflict as two processes do), is
// given back with Unlock or the object, and tells a node it cannot open. A
// holder marked as a download is told from one holding it for an exchange.
#include "usb/DeviceLock.h"

#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class DeviceLockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        node = dir.filePath(QStringLiteral("hidraw0"));
        QFile file(node);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QTemporaryDir dir;
    QString node;
};

TEST_F(DeviceLockTest, OneHolderAtATime)
{
    DeviceLock first, second;
    EXPECT_EQ(first.TryLock(node), DeviceLock::Result::Locked);
    EXPECT_EQ(second.TryLock(node), DeviceLock::Result::InUse);
    EXPECT_FALSE(second.IsLocked());
    first.Unlock();
    EXPECT_EQ(second.TryLock(node), DeviceLock::Result::Locked);
    {
        DeviceLock third;
        EXPECT_EQ(third.TryLock(node), DeviceLock::Result::InUse);
    }
    second.Unlock();
    {
        DeviceLock fourth;
        EXPECT_EQ(fourth.TryLock(node), DeviceLock::Result::Locked);
    }
    // Given back with the object.
    EXPECT_EQ(first.TryLock(node), DeviceLock::Result::Locked);
}

TEST_F(DeviceLockTest, AnotherProcessIsToldBusy)
{
    DeviceLock held;
    ASSERT_EQ(held.TryLock(node), DeviceLock::Result::Locked);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DeviceLock other;
        _exit(other.TryLock(node) == DeviceLock::Result::InUse ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Readers share; a writer excludes them and they exclude a writer.
TEST_F(DeviceLockTest, ReadersShareAndWritersExclude)
{
    DeviceLock reader1, reader2, writer;
    EXPECT_EQ(reader1.TryLock(node, DeviceLock::Mode::Shared), DeviceLock::Result::Locked);
    EXPECT_EQ(reader2.TryLock(node, DeviceLock::Mode::Shared), DeviceLock::Result::Locked);
    EXPECT_EQ(writer.TryLock(node), DeviceLock::Result::InUse);
    reader1.Unlock();
    reader2.Unlock();
    EXPECT_EQ(writer.TryLock(node), DeviceLock::Result::Locked);
    EXPECT_EQ(reader1.TryLock(node, DeviceLock::Mode::Shared), DeviceLock::Result::InUse);
}

// Who finds the node held learns whether a download holds it (its mark) or
// another program's exchange; the mark goes with the lock, and a holder
// never sees its own.
TEST_F(DeviceLockTest, DownloadsMarkTheirHold)
{
    DeviceLock download, reader;
    ASSERT_EQ(download.TryLock(node), DeviceLock::Result::Locked);
    EXPECT_EQ(reader.TryLock(node), DeviceLock::Result::InUse);
    ASSERT_TRUE(download.MarkWriting());
    EXPECT_FALSE(download.MarkedByAnother());
    EXPECT_TRUE(reader.MarkedByAnother());
    EXPECT_EQ(reader.TryLock(node), DeviceLock::Result::Busy);

    // Another process sees the mark as this one does.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DeviceLock other;
        _exit(other.TryLock(node) == DeviceLock::Result::Busy ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    download.Unlock();
    EXPECT_FALSE(reader.MarkedByAnother());
    EXPECT_EQ(reader.TryLock(node), DeviceLock::Result::Locked);
    // Held for an exchange, unmarked: the mark needs the lock.
    reader.Unlock();
    EXPECT_FALSE(download.MarkWriting());
}

TEST_F(DeviceLockTest, MissingNodeIsUnavailable)
{
    DeviceLock lock;
    EXPECT_EQ(lock.TryLock(dir.filePath(QStringLiteral("hidraw9"))), DeviceLock::Result::Unavailable);
    EXPECT_FALSE(lock.IsLocked());
}

} // namespace
