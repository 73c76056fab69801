#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <map>
#include <vector>

class CMessageDlg;

// Answers the program's message dialogs as a user would, so that window
// tests run without a person: every message shown is recorded, and OK is
// pressed unless the script says otherwise. Runs inside whatever modal loop
// is active, nested ones included.
class ModalAnswerer : public QObject
{
    Q_OBJECT
public:
    struct Message
    {
        int index = 0; // the order in which the messages were shown
        QString title;
        QString detail;
        bool cancelOffered = false;
    };
    // Returns the button to press for MESSAGE: 1 for OK, 2 for CANCEL, 0 to
    // leave the dialog open for now.
    using Script = std::function<int(const Message &message)>;

    explicit ModalAnswerer(QObject *parent = nullptr);

    void SetScript(Script script) { m_script = std::move(script); }
    const std::vector<Message> &Messages() const { return m_messages; }
    QStringList Titles() const;
    void Clear() { m_messages.clear(); }
    // True while a message dialog is open and not yet answered.
    bool MessageOpen() const { return !m_open.empty(); }

private:
    void Poll();

    QTimer m_timer;
    Script m_script;
    std::vector<Message> m_messages;
    // The message dialogs open now (a message may be shown over another),
    // each with the index of its message.
    std::map<QObject *, int> m_open;
};
