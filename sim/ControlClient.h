#pragma once

#include <string>

// A client of the simulator's control socket (ControlChannel): one request
// line out, one reply line back ("ok", "ok ..." or "error: ..."). Used by
// `qz7-sim ctl` and by the tests that run inside qz7-sim.
class ControlClient
{
public:
    ControlClient() = default;
    ~ControlClient();
    ControlClient(const ControlClient &) = delete;
    ControlClient &operator=(const ControlClient &) = delete;

    // The socket a program inside qz7-sim finds in $QZ7_SIM_CONTROL; empty
    // when it runs outside.
    static std::string SocketFromEnvironment();

    // Connects to the socket at PATH. False with ERROR set when it cannot.
    bool Connect(const std::string &path, std::string *error);
    bool Connected() const { return m_fd >= 0; }

    // Sends REQUEST (without its line end) and waits for the reply line,
    // returned without its line end; "error: ..." when the simulator cannot
    // be reached or does not answer within the time-out (a plug or unplug
    // waits for slow uevent listeners). The connection is closed then.
    std::string Request(const std::string &request);

    // A reply that tells of success: "ok" or "ok ...".
    static bool IsOk(const std::string &reply);

private:
    void Close();

    int m_fd = -1;
    std::string m_pending;
};
