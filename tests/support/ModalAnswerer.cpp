/*
 * A 10 ms timer looks for an active modal message dialog, records it the first time it is seen,
 * and clicks the button the script chooses. Because timers also fire inside a dialog's own event
 * loop, this works while the code that opened the dialog is blocked in it.
 */
#include "tests/support/ModalAnswerer.h"

#include "ui/CCustomBitmapButton.h"
#include "ui/CMessageDlg.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

ModalAnswerer::ModalAnswerer(QObject *parent) : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::Poll);
    m_timer.start(10);
}

QStringList ModalAnswerer::Titles() const
{
    QStringList titles;
    for (const Message &m : m_messages)
        titles << m.title;
    return titles;
}

void ModalAnswerer::Poll()
{
    auto *dialog = qobject_cast<CMessageDlg *>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible())
        return;
    // A dialog left open by answer 0 is met again at each poll; its entry here keeps it from being
    // recorded twice.
    auto it = m_open.find(dialog);
    if (it == m_open.end()) {
        Message message;
        message.index = static_cast<int>(m_messages.size());
        if (auto *title = qobject_cast<QLabel *>(dialog->GetDlgItem(CMessageDlg::IDC_TITLE)))
            message.title = title->text();
        if (auto *detail = qobject_cast<QLabel *>(dialog->GetDlgItem(CMessageDlg::IDC_DETAIL)))
            message.detail = detail->text();
        if (QWidget *cancel = dialog->GetDlgItem(IDCANCEL))
            message.cancelOffered = cancel->isVisible();
        m_messages.push_back(message);
        it = m_open.emplace(dialog, message.index).first;
        // Covers a dialog deleted without finishing. A stale entry would make a new dialog at the
        // same address pass for one already recorded.
        connect(dialog, &QObject::destroyed, this, [this](QObject *gone) { m_open.erase(gone); });
        connect(dialog, &QDialog::finished, this, [this, dialog] { m_open.erase(dialog); });
    }
    // Without a script the answer is OK; any value other than 0 and 1 presses CANCEL.
    const int answer = m_script ? m_script(m_messages[it->second]) : 1;
    if (answer == 0)
        return;
    // Press the button as a user would.
    if (auto *button = qobject_cast<QAbstractButton *>(dialog->GetDlgItem(answer == 1 ? IDOK : IDCANCEL)))
        QTest::mouseClick(button, Qt::LeftButton);
}
