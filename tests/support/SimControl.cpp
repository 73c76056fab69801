/*
 * Sends requests over one control connection, opened at the first command and reused while it
 * stays connected, and builds the port names under which tests expect the simulated headsets.
 */
#include "tests/support/SimControl.h"

#include <QJsonDocument>

SimControl::SimControl() = default;
SimControl::~SimControl() = default;

QString SimControl::Port(const QString &path)
{
    QString controller = qEnvironmentVariable("QZ7_SIM_CONTROLLER");
    if (controller.isEmpty())
        controller = QStringLiteral("0000:00:14.0");
    return QStringLiteral("usb-%1-%2/input0").arg(controller, path);
}

QString SimControl::ShownPort(const QString &path)
{
    // Cuts "usb-" (4) and "/input0" (7): usb-0000:00:14.0-1/input0 becomes 0000:00:14.0-1, then
    // 00:14.0-1. A PCI domain other than 0000 stays in the name.
    QString port = Port(path).mid(4);
    port.chop(7);
    return port.startsWith(QLatin1String("0000:")) ? port.mid(5) : port;
}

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
    // The JSON follows the three characters of "ok "; an error reply gives an empty object.
    if (reply.rfind("ok ", 0) != 0)
        return {};
    return QJsonDocument::fromJson(QByteArray::fromStdString(reply.substr(3))).object();
}
