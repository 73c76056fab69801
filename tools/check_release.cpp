// Checks a firmware release before the build embeds it, with the manifest
// parser and the HEX check of the program itself:
//   talvo-check-release MANIFEST DSP_IMAGE MCU_IMAGE OUTPUT
// An image that is not part of the release is simply absent. Each fault is
// printed as "FILE:LINE: TEXT" and the exit status is 1; a good release
// exits 0 and writes OUTPUT, CMake variables for the package (values made of
// digits and periods only, as the check has made sure):
//   TALVO_RELEASE_MCU, TALVO_RELEASE_DSP (empty when not in the release),
//   TALVO_RELEASE_REPLACE.
#include "headset/ReleaseCheck.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>
#include <cstdio>

namespace {

ReleaseCheck::File Read(const char *path)
{
    ReleaseCheck::File file{QString::fromLocal8Bit(path), std::nullopt};
    QFile f(file.name);
    if (f.exists() && f.open(QIODevice::ReadOnly))
        file.bytes = f.readAll();
    return file;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s MANIFEST DSP_IMAGE MCU_IMAGE OUTPUT\n", argv[0]);
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[4]);
    QFile::remove(output);

    ReleaseManifest manifest;
    const QList<ReleaseCheck::Fault> faults = ReleaseCheck::Check(Read(argv[1]), Read(argv[2]), Read(argv[3]), &manifest);
    for (const ReleaseCheck::Fault &fault : faults)
        std::fprintf(stderr, "%s\n", qPrintable(fault.ToString()));
    if (!faults.isEmpty()) {
        std::fprintf(stderr, "talvo-check-release: %lld fault(s): the release of %s is refused\n",
                     static_cast<long long>(faults.size()), argv[1]);
        return 1;
    }

    QSaveFile out(output);
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "talvo-check-release: cannot write %s\n", argv[4]);
        return 1;
    }
    QTextStream s(&out);
    // No path in here: a folder's name may hold a line end, and what follows
    // it would be read as CMake code by the build that includes this file.
    s << "# Written by talvo-check-release from the release's manifest\n"
      << "set(TALVO_RELEASE_MCU \"" << manifest.m_szNewMcuVersion << "\")\n"
      << "set(TALVO_RELEASE_DSP \"" << manifest.m_szNewDspVersion << "\")\n"
      << "set(TALVO_RELEASE_REPLACE \"" << manifest.m_szReplaceSlot << "\")\n";
    s.flush();
    return out.commit() ? 0 : 1;
}
