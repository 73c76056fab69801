/*
 * Looks a resource up as ":/type/number" in Qt's resource system and returns a view of its bytes,
 * taken straight from the built-in data when that is uncompressed, else from a process-wide cache
 * of expanded copies.
 */
#include "resources/ResourceStore.h"

#include <QMutex>
#include <QMutexLocker>
#include <QResource>
#include <QString>
#include <map>

QByteArrayView ResourceStore::Find(const char *type, int number, Status *status)
{
    auto report = [status](Status s) {
        if (status)
            *status = s;
    };
    QResource resource(QStringLiteral(":/%1/%2").arg(QLatin1String(type)).arg(number));
    if (!resource.isValid() || resource.size() < 0) {
        report(Status::NotFound);
        return {};
    }
    if (resource.compressionAlgorithm() == QResource::NoCompression) {
        if (!resource.data()) {
            report(Status::NotLoaded);
            return {};
        }
        report(Status::Found);
        return QByteArrayView(reinterpret_cast<const char *>(resource.data()), resource.size());
    }
    // A compressed resource is expanded once and kept for the rest of the run.
    static QMutex mutex;
    // Views handed out earlier point into these arrays: entries are never erased or changed here,
    // and a std::map does not move them when others are added.
    static std::map<QString, QByteArray> expanded;
    QMutexLocker lock(&mutex);
    auto it = expanded.find(resource.absoluteFilePath());
    if (it == expanded.end())
        it = expanded.emplace(resource.absoluteFilePath(), resource.uncompressedData()).first;
    // A failed expansion stays cached as a null array, so later calls report NotLoaded without a
    // new attempt.
    if (it->second.isNull()) {
        report(Status::NotLoaded);
        return {};
    }
    report(Status::Found);
    return QByteArrayView(it->second);
}
