#pragma once

#include <QEvent>
#include <cstdint>

// A private window message: an event number above QEvent::User and one
// integer parameter. Sent (synchronously) or posted to a QObject; the
// receiver handles it in its event() override.
class PrivateMessage : public QEvent
{
public:
    static constexpr int kBase = QEvent::User;

    PrivateMessage(int message, std::uintptr_t wParam = 0)
        : QEvent(static_cast<QEvent::Type>(kBase + message)), m_wParam(wParam)
    {
    }

    // The message number, as offset from kBase (100 for WM_USER + 100).
    int Message() const { return static_cast<int>(type()) - kBase; }
    std::uintptr_t WParam() const { return m_wParam; }

    static bool Is(const QEvent *e, int message) { return e->type() == static_cast<QEvent::Type>(kBase + message); }

private:
    std::uintptr_t m_wParam;
};
