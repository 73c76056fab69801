// Another process writing to the update history, for its tests:
//   update-history-writer PATH hold
//       begins a record, prints its id and waits to be killed
//   update-history-writer PATH many COUNT SERIAL GO_FILE
//       waits until GO_FILE exists, then begins and completes COUNT
//       records of the headset SERIAL as fast as it can; status 0 when every
//       one was written
#include "headset/UpdateHistory.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <cstdio>

namespace {

UpdateRecord Record(const QString &serial)
{
    UpdateRecord r;
    r.utilityVersion = QStringLiteral("1.0");
    r.frontEnd = QStringLiteral("command-line");
    r.model = QStringLiteral("QZ7");
    r.serial = serial;
    r.port = QStringLiteral("/dev/hidraw9");
    r.mcuBefore = QStringLiteral("01.01.05");
    r.releaseMcu = QStringLiteral("01.01.06");
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    UpdateHistory history(args.at(1));
    if (args.at(2) == QLatin1String("hold") && args.size() == 3) {
        if (!history.Open())
            return std::fprintf(stderr, "%s\n", qPrintable(history.Problem())), 1;
        const qint64 id = history.Begin(Record(QStringLiteral("HOLD")));
        std::printf("%lld\n", static_cast<long long>(id));
        std::fflush(stdout);
        for (;;)
            QThread::sleep(60);
    }
    if (args.at(2) == QLatin1String("many") && args.size() == 6) {
        const int count = args.at(3).toInt();
        while (!QFileInfo::exists(args.at(5)))
            QThread::usleep(200);
        if (!history.Open())
            return std::fprintf(stderr, "%s\n", qPrintable(history.Problem())), 1;
        int failed = 0;
        for (int i = 0; i < count; ++i) {
            UpdateRecord r = Record(args.at(4));
            const qint64 id = history.Begin(r);
            r.outcome = QStringLiteral("installed");
            r.mcuAfter = QStringLiteral("01.01.06");
            r.durationMs = i;
            if (id < 0 || !history.Complete(id, r)) {
                std::fprintf(stderr, "record %d: %s\n", i, qPrintable(history.Problem()));
                ++failed;
            }
        }
        return failed ? 1 : 0;
    }
    return 2;
}
