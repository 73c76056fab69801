#pragma once

#include <QAccessibleWidget>
#include <vector>

class CFirmwareUpdateDlg;

// What a screen reader finds in the main window. The window paints its
// texts itself, so no widget stands for them: this interface adds them to
// the window's own children (the "Install Update" button). Each panel is a
// group named by its heading, holding one text per row that reads the label
// with its value ("Serial Number: QZ7-00012345"), with the rectangle the row
// takes on the screen. The texts are read from the window at each question,
// so they are always those the window shows.
class MainWindowAccessible : public QAccessibleWidget
{
public:
    explicit MainWindowAccessible(CFirmwareUpdateDlg *window);
    ~MainWindowAccessible() override;

    // For QAccessible::installFactory: the interface of a CFirmwareUpdateDlg.
    static QAccessibleInterface *Factory(const QString &className, QObject *object);
    // Installs Factory once.
    static void Install();
    // Called after each paint of WINDOW: a row whose text changed is
    // announced to the screen readers (a name change).
    static void TextsPainted(CFirmwareUpdateDlg *window);

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;

private:
    class PaintedText;

    std::vector<PaintedText *> m_panels; // owned through the accessibility cache
};
