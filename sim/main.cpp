// qz7-sim: runs a program against a simulated Talvo QZ7 headset that appears
// as a real hidraw device through umockdev. See SimConfig.h for the command
// line and Simulator.h for what it does. `qz7-sim ctl REQUEST...` drives a
// running simulator through its control socket.
#include "sim/ControlClient.h"
#include "sim/SimConfig.h"
#include "sim/Simulator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kPreload[] = "libumockdev-preload.so.0";
constexpr char kReexecMarker[] = "QZ7_SIM_PRELOADED";

bool PreloadActive()
{
    // RTLD_NOLOAD yields a handle only if the library is already in this process, so asking does
    // not load it. A handle obtained this way still counts as a reference, which is why it is
    // closed again.
    void *handle = ::dlopen(kPreload, RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
        return false;
    ::dlclose(handle);
    return true;
}

// The testbed sends uevents only from a process that runs under the preload
// itself, so start again under it, as umockdev-wrapper would.
void ReexecUnderPreload(char **argv)
{
    // The marker passes through execv in the environment. Finding it here means that the second
    // start has no preload either, and without this exit the program would start itself over and
    // over.
    if (std::getenv(kReexecMarker)) {
        std::fprintf(stderr, "qz7-sim: %s could not be preloaded\n", kPreload);
        std::exit(125);
    }
    std::string preload = kPreload;
    // Libraries the user already preloads stay, behind ours: "liba.so" becomes
    // "libumockdev-preload.so.0:liba.so". An empty value adds no colon.
    if (const char *old = std::getenv("LD_PRELOAD"); old && *old)
        preload += std::string(":") + old;
    ::setenv("LD_PRELOAD", preload.c_str(), 1);
    ::setenv(kReexecMarker, "1", 1);
    ::execv("/proc/self/exe", argv);
    // Reached only when execv fails, since on success it does not return.
    std::perror("qz7-sim: re-exec");
    std::exit(125);
}

constexpr char kCtlUsage[] =
    "usage: qz7-sim ctl [--socket PATH] [REQUEST...]\n"
    "Sends REQUEST (its words joined by spaces) to a running qz7-sim and prints the reply;\n"
    "without REQUEST, each line of standard input is a request. The simulator is found\n"
    "through $QZ7_SIM_CONTROL (set for PROGRAM and what it runs) or --socket PATH.\n"
    "Requests: [@K] unplug | plug [N] | set model|serial|mcu|dsp1|dsp2|reboot-ms|leave-ms|\n"
    "          usb-timing|reply-us VALUE | fault FAULT | clear-faults | state;\n"
    "          reset | other-plug | other-unplug (the whole bus) | seat-user UID|none.\n"
    "          @K: headset K (else 1).\n"
    "Exit status: 0 every reply is ok, 1 a request was refused, 2 no simulator.\n";

// qz7-sim ctl: the control socket's client, for people and scripts.
int RunCtl(const std::vector<std::string> &args)
{
    std::string socket = ControlClient::SocketFromEnvironment();
    std::string request;
    std::size_t i = 0;
    // Options end at the first word that is not one; that word and all after it form the request,
    // even if a later one starts with "--".
    for (; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            std::fputs(kCtlUsage, stdout);
            return 0;
        }
        // A final "--socket" with no path after it does not match here and ends as an unknown
        // option below.
        if (args[i] == "--socket" && i + 1 < args.size()) {
            socket = args[++i];
            continue;
        }
        if (args[i].rfind("--socket=", 0) == 0) {
            socket = args[i].substr(9);
            continue;
        }
        if (args[i] == "--") {
            ++i;
        } else if (args[i].rfind("--", 0) == 0) {
            std::fprintf(stderr, "qz7-sim ctl: unknown option '%s'\n%s", args[i].c_str(), kCtlUsage);
            return 2;
        }
        break;
    }
    for (; i < args.size(); ++i)
        request += (request.empty() ? "" : " ") + args[i];

    ControlClient client;
    std::string error;
    if (!client.Connect(socket, &error)) {
        std::fprintf(stderr, "qz7-sim ctl: %s\n", error.c_str());
        return 2;
    }
    std::vector<std::string> requests;
    if (!request.empty()) {
        requests.push_back(request);
    } else {
        // Standard input is read to its end before the first request goes out. Empty lines and
        // lines starting with "#" are dropped.
        char line[4096];
        while (std::fgets(line, sizeof line, stdin)) {
            std::string text = line;
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            if (!text.empty() && text[0] != '#')
                requests.push_back(text);
        }
    }
    int status = 0;
    for (const std::string &r : requests) {
        const std::string reply = client.Request(r);
        std::printf("%s\n", reply.c_str());
        std::fflush(stdout);
        // An ok reply leaves the status alone, so ok, refused, ok still ends with 1. A lost
        // connection gives 2 and, below, ends the loop, as no further request could be answered.
        if (!ControlClient::IsOk(reply))
            status = client.Connected() ? 1 : 2;
        if (!client.Connected())
            break;
    }
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // A client of a simulator already running: no device of its own.
    if (!args.empty() && args[0] == "ctl")
        return RunCtl(std::vector<std::string>(args.begin() + 1, args.end()));
    SimConfig config;
    std::string error;
    if (!SimConfig::Parse(args, &config, &error)) {
        std::fprintf(stderr, "qz7-sim: %s\n%s", error.c_str(), SimConfig::Usage());
        return 2;
    }
    if (config.help) {
        std::fputs(SimConfig::Usage(), stdout);
        return 0;
    }
    if (!config.TakeFreeBytesFromEnvironment(&error)) {
        std::fprintf(stderr, "qz7-sim: %s\n", error.c_str());
        return 2;
    }
    // The new process gets the same arguments and comes through main again, so what stands above
    // must bear running twice. Once the preload is there the marker is removed, so that a qz7-sim
    // started from this environment can re-exec in its turn.
    if (!PreloadActive())
        ReexecUnderPreload(argv);
    ::unsetenv(kReexecMarker);

    Simulator simulator(config);
    return simulator.Run();
}
