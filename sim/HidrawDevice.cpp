/*
 * Backs an emulated hidraw node with a raw PTY and describes the device as sysfs record text.
 * OpenNode makes the PTY, notes its device number, starts the helper that owns the terminal and
 * links the node last; CloseNode undoes these steps. Records and SysPaths build their text from
 * the identity plus the minor and device numbers that OpenNode stored, so the records of a plugged
 * device are to be read after it. m_master at -1 marks a closed node.
 */
#include "sim/HidrawDevice.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

std::string Hex(const std::vector<std::uint8_t> &bytes)
{
    std::string out;
    char two[3];
    for (std::uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02X", b);
        out += two;
    }
    return out;
}

// FORMAT must consume exactly one unsigned; a result longer than 15 characters would be cut.
std::string Format(const char *format, unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Makes each leading part of PATH in turn: "/tmp/r/dev" gives "/tmp", "/tmp/r", then the whole
// path when no slash is left. Results are ignored because existing directories fail too; a
// directory that is really missing shows up when OpenNode links the node.
void MakeDirs(const std::string &path)
{
    for (std::size_t at = 1; at != std::string::npos;) {
        at = path.find('/', at + 1);
        ::mkdir(path.substr(0, at).c_str(), 0755);
    }
}

} // namespace

HidrawDevice::HidrawDevice(Identity identity)
    : m_id(std::move(identity))
{
}

// After CloseNode this finds everything at -1 and does nothing. Only CloseNode, which is told
// ROOT, removes the symlink.
HidrawDevice::~HidrawDevice()
{
    ReleaseControllingTerminal();
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
}

bool HidrawDevice::OpenNode(const std::string &root, unsigned minor, std::string *error)
{
    int master = -1, slave = -1;
    char ptyName[256];
    if (::openpty(&master, &slave, ptyName, nullptr, nullptr) < 0) {
        *error = std::string("openpty: ") + std::strerror(errno);
        return false;
    }
    // Reports are binary: outside raw mode the terminal layer would echo them, translate bytes and
    // hold input back until a newline. The master is non-blocking so that a client that does not
    // read cannot stall the writer.
    termios t{};
    ::tcgetattr(master, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(master, TCSANOW, &t);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);

    struct stat st{};
    // Whoever stats the opened node follows the symlink and sees the slave's number, so the
    // records must carry the same one.
    if (::fstat(slave, &st) == 0) {
        m_devMajor = major(st.st_rdev);
        m_devMinor = minor(st.st_rdev);
    }
    m_master = master;
    m_slave = slave; // kept open: the master sees no hang-up while no client has the node open
    m_minor = minor;
    HoldControllingTerminal();

    const std::string node = root + "/dev/hidraw" + std::to_string(minor);
    MakeDirs(root + "/dev");
    ::unlink(node.c_str());
    // symlink refuses an existing name, hence the unlink before it. The message is built before
    // the cleanup, whose calls may change errno.
    if (::symlink(ptyName, node.c_str()) < 0) {
        *error = "symlink " + node + ": " + std::strerror(errno);
        ReleaseControllingTerminal();
        ::close(master);
        ::close(slave);
        m_master = m_slave = -1;
        return false;
    }
    return true;
}

void HidrawDevice::CloseNode(const std::string &root)
{
    if (m_master < 0)
        return;
    ::close(m_master); // the client's descriptor: poll -> POLLHUP, read -> EIO
    ::close(m_slave);
    // m_minor keeps its value, so SysPaths still names the node that was just removed.
    m_master = m_slave = -1;
    ReleaseControllingTerminal();
    ::unlink((root + "/dev/hidraw" + std::to_string(m_minor)).c_str());
}

void HidrawDevice::GiveTo(uid_t uid)
{
    if (m_slave < 0)
        return;
    // Working on the descriptor changes the PTY itself, not the symlink. A gid of -1 leaves the
    // group as it is.
    if (::fchown(m_slave, uid, gid_t(-1)) != 0 || ::fchmod(m_slave, 0600) != 0)
        std::fprintf(stderr, "qz7-sim: cannot give the node to uid %u: %s\n", unsigned(uid), std::strerror(errno));
}

// Forks a child that leads a new session and takes the slave as its controlling terminal. Two
// pipes tie it to the parent: over "ready" it reports one byte when done, and the closing of
// "hold" tells it to exit. It ignores SIGHUP because closing the master hangs up its terminal.
void HidrawDevice::HoldControllingTerminal()
{
    int hold[2], ready[2];
    if (::pipe2(hold, O_CLOEXEC) < 0)
        return;
    if (::pipe2(ready, O_CLOEXEC) < 0) {
        ::close(hold[0]);
        ::close(hold[1]);
        return;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Async-signal-safe calls only: the parent has other threads.
        char c = 1;
        ::dup2(m_slave, 0);
        ::dup2(hold[0], 1);
        ::dup2(ready[1], 2);
        ::close_range(3, ~0U, 0);
        ::signal(SIGHUP, SIG_IGN);
        ::signal(SIGINT, SIG_IGN);
        ::setsid();
        ::ioctl(0, TIOCSCTTY, 0);
        (void)!::write(2, &c, 1);
        ::close(2);
        // Nothing is ever written to this pipe, so read returns only at end of file, when the
        // parent closes its end or dies. That works because close_range dropped the child's own
        // copy of the write end.
        while (::read(1, &c, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(hold[0]);
    ::close(ready[1]);
    if (pid < 0) {
        ::close(hold[1]);
        ::close(ready[0]);
        return;
    }
    m_holder = pid;
    m_holderPipe = hold[1];
    // The node must not be visible before the terminal has its owner: a
    // client opening it first would take it.
    pollfd p{ready[0], POLLIN, 0};
    char c;
    // The parent's copy of the write end is closed by now, so a child that died early gives end of
    // file instead of the full 5 s wait. A failure is only reported, and OpenNode carries on.
    if (::poll(&p, 1, 5000) <= 0 || ::read(ready[0], &c, 1) != 1)
        std::fprintf(stderr, "qz7-sim: the terminal holder did not start\n");
    ::close(ready[0]);
}

void HidrawDevice::ReleaseControllingTerminal()
{
    // Makes a second call harmless, as when the destructor follows CloseNode. Below, the pipe must
    // be closed before waitpid, or the child would never exit and the wait never end.
    if (m_holder <= 0)
        return;
    ::close(m_holderPipe);
    ::waitpid(m_holder, nullptr, 0);
    m_holder = -1;
    m_holderPipe = -1;
}

std::vector<std::string> HidrawDevice::SysPaths() const
{
    return {m_id.usbPath, InterfacePath(), HidPath(), HidrawPath()};
}

std::vector<std::string> HidrawDevice::Records() const
{
    const std::string vid4 = Format("%04x", m_id.vendor);
    const std::string pid4 = Format("%04x", m_id.product);
    // The same id is padded differently per record: vendor 0x01a0 is "1a0" here, "01a0" in
    // idVendor and "000001A0" in HID_ID.
    const std::string product = Format("%x", m_id.vendor) + "/" + Format("%x", m_id.product) + "/100";
    const std::string hidId = "0003:" + Format("%08X", m_id.vendor) + ":" + Format("%08X", m_id.product);
    const std::string minor = std::to_string(m_minor);

    std::vector<std::string> r;
    // DEVNUM is the text as given, while the devnum attribute goes through stoi: "007" becomes
    // "7". stoi throws if the text does not start with a number.
    r.push_back("P: " + m_id.usbPath + "\n"
                "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\n"
                "E: PRODUCT=" + product + "\nE: TYPE=0/0/0\nE: BUSNUM=" + Format("%03u", m_id.bus) +
                "\nE: DEVNUM=" + m_id.devnum + "\n"
                "A: idVendor=" + vid4 + "\nA: idProduct=" + pid4 + "\nA: bcdDevice=0100\n"
                "A: manufacturer=" + m_id.manufacturer + "\nA: product=" + m_id.productName + "\n"
                "A: serial=" + m_id.serial + "\n"
                "A: busnum=" + std::to_string(m_id.bus) + "\nA: devnum=" + std::to_string(std::stoi(m_id.devnum)) + "\nA: speed=12\n");
    r.push_back("P: " + InterfacePath() + "\n"
                "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nE: DRIVER=usbhid\nE: INTERFACE=3/0/0\n"
                "E: PRODUCT=" + product + "\n"
                "A: bInterfaceNumber=00\nA: bInterfaceClass=03\nA: bInterfaceSubClass=00\n"
                "A: bInterfaceProtocol=00\nA: bNumEndpoints=02\n");
    r.push_back("P: " + HidPath() + "\n"
                "E: SUBSYSTEM=hid\nE: DRIVER=hid-generic\n"
                "E: HID_ID=" + hidId + "\nE: HID_NAME=" + HidDisplayName() + "\n"
                "E: HID_PHYS=" + HidPhys() + "\nE: HID_UNIQ=" + m_id.serial + "\n"
                "E: MODALIAS=hid:b0003g0001v" + Format("%08X", m_id.vendor) + "p" + Format("%08X", m_id.product) + "\n"
                "H: report_descriptor=" + Hex(m_id.reportDescriptor) + "\n");
    // The link climbs from HidPath()/hidraw/hidrawN to the interface directory, then goes down
    // into hidName, which is HidPath() again.
    r.push_back("P: " + HidrawPath() + "\n"
                "E: SUBSYSTEM=hidraw\nE: DEVNAME=/dev/hidraw" + minor + "\n"
                "E: MAJOR=" + std::to_string(m_devMajor) + "\nE: MINOR=" + std::to_string(m_devMinor) + "\n"
                "A: dev=" + std::to_string(m_devMajor) + ":" + std::to_string(m_devMinor) + "\n"
                "L: device=../../../" + m_id.hidName + "\n");
    return r;
}
