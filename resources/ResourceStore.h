#pragma once

#include <QByteArrayView>

// The program's own resources, found by type and number, as the bytes built
// into the executable. The view stays valid for the whole run.
class ResourceStore
{
public:
    enum class Status { Found, NotFound, NotLoaded };

    // The bytes of resource TYPE/NUMBER; status says why the view is empty.
    static QByteArrayView Find(const char *type, int number, Status *status = nullptr);
};
