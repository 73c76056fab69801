#pragma once

#include <functional>
#include <map>
#include <string>

// A Unix stream socket in a private directory, served on the main loop: each
// request line gets one reply line from the handler. Any number of clients
// may be connected at once.
class ControlChannel
{
public:
    using Handler = std::function<std::string(const std::string &request)>;

    ControlChannel() = default;
    ~ControlChannel();
    ControlChannel(const ControlChannel &) = delete;
    ControlChannel &operator=(const ControlChannel &) = delete;

    bool Start(Handler handler, std::string *error);
    void Stop();
    const std::string &Path() const { return m_path; }

private:
    struct Client {
        unsigned watch = 0;
        std::string pending;
    };

    void Accept();
    // False when the client has gone.
    bool Serve(int fd);
    void Drop(int fd);

    Handler m_handler;
    std::string m_dir;
    std::string m_path;
    int m_listen = -1;
    unsigned m_listenWatch = 0;
    std::map<int, Client> m_clients;
};
