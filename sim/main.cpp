// qz7-sim: runs a program against a simulated Talvo QZ7 headset that appears
// as a real hidraw device through umockdev. See SimConfig.h for the command
// line and Simulator.h for what it does.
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
    if (std::getenv(kReexecMarker)) {
        std::fprintf(stderr, "qz7-sim: %s could not be preloaded\n", kPreload);
        std::exit(125);
    }
    std::string preload = kPreload;
    if (const char *old = std::getenv("LD_PRELOAD"); old && *old)
        preload += std::string(":") + old;
    ::setenv("LD_PRELOAD", preload.c_str(), 1);
    ::setenv(kReexecMarker, "1", 1);
    ::execv("/proc/self/exe", argv);
    std::perror("qz7-sim: re-exec");
    std::exit(125);
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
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
    if (!PreloadActive())
        ReexecUnderPreload(argv);
    ::unsetenv(kReexecMarker);

    Simulator simulator(config);
    return simulator.Run();
}
