#include "tests/support/SimControl.h"

#include <QJsonDocument>

SimControl::SimControl() = default;
SimControl::~SimControl() = default;

bool SimControl::Available()
{
    return !ControlClient::SocketFromEnvironment().empty();
}

std::string SimControl::Command(const std::string &request)
{
    std::string error;
    if (!m_client.Connected() && !m_client.Connect(ControlClient::SocketFromEnvironment(), &error))
        return "error: no simulator control socket";
    return m_client.Request(request);
}

bool SimControl::Ok(const std::string &request)
{
    return ControlClient::IsOk(Command(request));
}

QJsonObject SimControl::State()
{
    const std::string reply = Command("state");
    if (reply.rfind("ok ", 0) != 0)
        return {};
    return QJsonDocument::fromJson(QByteArray::fromStdString(reply.substr(3))).object();
}
