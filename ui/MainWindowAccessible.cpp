/*
 * Lets screen readers see text that the window paints itself and that therefore has no widgets.
 * The window's interface owns one PaintedText for each panel, and each panel owns one for each of
 * its rows. They store only indexes and ask the window for its Panels() at each query, so names
 * and places are current. Install registers the factory through which Qt creates the window's
 * interface. TextsPainted then compares each row's text with what was last announced and sends an
 * event for those that differ.
 */
#include "ui/MainWindowAccessible.h"

#include "ui/CFirmwareUpdateDlg.h"

#include <QPointer>
#include <optional>

// A panel (row -1) or one of its rows.
class MainWindowAccessible::PaintedText : public QAccessibleInterface
{
public:
    PaintedText(CFirmwareUpdateDlg *window, int panel, int row, PaintedText *parentPanel)
        : m_window(window), m_nPanel(panel), m_nRow(row), m_pPanel(parentPanel)
    {
    }
    ~PaintedText() override
    {
        // Rows are deleted through the accessibility cache, by id, so that no id is left pointing
        // at a freed object.
        for (PaintedText *row : m_rows)
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(row));
    }

    void AddRow(PaintedText *row) { m_rows.push_back(row); }

    // Tells the screen readers about each row whose text has changed since
    // it was last told.
    void NotifyChanges()
    {
        for (PaintedText *row : m_rows) {
            const QString name = row->text(QAccessible::Name);
            // m_strAnnounced starts empty, so the first pass announces each row that has text, and
            // later passes only those that changed.
            if (name == row->m_strAnnounced)
                continue;
            row->m_strAnnounced = name;
            QAccessibleEvent event(row, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        }
    }

    // A row becomes invalid when the window is gone or its panel no longer has that many rows; the
    // object itself stays until its panel is deleted.
    bool isValid() const override { return m_window && Current().has_value(); }
    // No QObject stands behind a painted text, which is why NotifyChanges builds its event from
    // the interface.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_window ? m_window->windowHandle() : nullptr; }

    QAccessibleInterface *parent() const override
    {
        if (m_pPanel)
            return m_pPanel;
        // A panel has no parent panel, so its parent is the window's own interface, looked up
        // through Qt.
        return m_window ? QAccessible::queryAccessibleInterface(m_window.data()) : nullptr;
    }
    int childCount() const override { return static_cast<int>(m_rows.size()); }
    QAccessibleInterface *child(int index) const override
    {
        return index >= 0 && index < childCount() ? m_rows[static_cast<std::size_t>(index)] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            if (m_rows[i] == child)
                return static_cast<int>(i);
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (PaintedText *row : m_rows)
            if (row->rect().contains(x, y))
                return row;
        return nullptr;
    }
    QAccessibleInterface *focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        const auto current = Current();
        // Only the name is provided; descriptions, values and other kinds of text come back empty.
        if (!current || t != QAccessible::Name)
            return {};
        return current->name;
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        const auto current = Current();
        if (!current || !m_window)
            return {};
        // Accessibility rectangles are in screen coordinates, while Current() gives them relative
        // to the window.
        return QRect(m_window->mapToGlobal(current->area.topLeft()), current->area.size());
    }
    QAccessible::Role role() const override { return m_nRow < 0 ? QAccessible::Grouping : QAccessible::StaticText; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.readOnly = true;
        s.invisible = !m_window || !m_window->isVisible();
        return s;
    }

private:
    struct Text
    {
        QString name;
        QRect area; // in the window's pixels
    };
    // What this text says now and where it stands.
    std::optional<Text> Current() const
    {
        if (!m_window)
            return std::nullopt;
        const std::vector<CFirmwareUpdateDlg::Panel> panels = m_window->Panels();
        // The indexes were fixed at construction, so they are checked again against what the
        // window reports now.
        if (m_nPanel < 0 || m_nPanel >= static_cast<int>(panels.size()))
            return std::nullopt;
        const CFirmwareUpdateDlg::Panel &panel = panels[static_cast<std::size_t>(m_nPanel)];
        if (m_nRow < 0)
            return Text{panel.strHeading, panel.rect};
        if (m_nRow >= static_cast<int>(panel.rows.size()))
            return std::nullopt;
        // The height below follows the scale: at 1.25, Y(30) is 37, so a label at top 100 gives a
        // bottom of 136, the last row of pixels included.
        const CFirmwareUpdateDlg::PanelRow &row = panel.rows[static_cast<std::size_t>(m_nRow)];
        // The row reaches from its label to the end of its value's room,
        // one line of the text font high.
        const QRect area(row.labelRect.topLeft(),
                         QPoint(row.valueRect.right(), row.labelRect.top() + m_window->Scale().Y(30) - 1));
        // A row without a value is named by its label alone, with no trailing space.
        const QString name = row.strValue.isEmpty() ? row.strLabel : row.strLabel + QLatin1Char(' ') + row.strValue;
        return Text{name, area};
    }

    // Becomes null when the window is destroyed, which the methods above test before using it.
    QPointer<CFirmwareUpdateDlg> m_window;
    int m_nPanel;
    int m_nRow;
    // Null for a panel. A row may keep the plain pointer because the panel deletes its rows in its
    // own destructor.
    PaintedText *m_pPanel;
    std::vector<PaintedText *> m_rows;
    QString m_strAnnounced;
};

MainWindowAccessible::MainWindowAccessible(CFirmwareUpdateDlg *window) : QAccessibleWidget(window, QAccessible::Dialog)
{
    // Panels and rows are counted once, here. Their texts may change later, but a row that appears
    // afterwards gets no interface.
    const std::vector<CFirmwareUpdateDlg::Panel> panels = window->Panels();
    for (std::size_t p = 0; p < panels.size(); ++p) {
        auto *panel = new PaintedText(window, static_cast<int>(p), -1, nullptr);
        for (std::size_t r = 0; r < panels[p].rows.size(); ++r)
            panel->AddRow(new PaintedText(window, static_cast<int>(p), static_cast<int>(r), panel));
        m_panels.push_back(panel);
    }
}

MainWindowAccessible::~MainWindowAccessible()
{
    // The cache owns every interface it has handed out; a panel takes its
    // rows with it.
    for (PaintedText *panel : m_panels)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(panel));
}

QAccessibleInterface *MainWindowAccessible::Factory(const QString &className, QObject *object)
{
    // A null result tells Qt that this factory does not handle the class, and it goes on to look
    // elsewhere.
    if (className == QLatin1String("CFirmwareUpdateDlg"))
        if (auto *window = qobject_cast<CFirmwareUpdateDlg *>(object))
            return new MainWindowAccessible(window);
    return nullptr;
}

void MainWindowAccessible::Install()
{
    // The static's initialiser runs once, so repeated calls to Install register the factory a
    // single time.
    static const bool installed = [] {
        QAccessible::installFactory(&MainWindowAccessible::Factory);
        return true;
    }();
    Q_UNUSED(installed);
}

void MainWindowAccessible::TextsPainted(CFirmwareUpdateDlg *window)
{
    // Without an active accessibility client the comparison of texts, which reads Panels() for
    // each row, is skipped.
    if (!QAccessible::isActive())
        return;
    // The cast gives null when the window is served by another kind of interface, and nothing is
    // announced.
    if (auto *iface = dynamic_cast<MainWindowAccessible *>(QAccessible::queryAccessibleInterface(window)))
        for (PaintedText *panel : iface->m_panels)
            panel->NotifyChanges();
}

int MainWindowAccessible::childCount() const
{
    // Painted panels take the first indexes and real child widgets follow. With three panels,
    // index 3 is the first widget; child() and indexOfChild() must keep to the same order.
    return static_cast<int>(m_panels.size()) + QAccessibleWidget::childCount();
}

QAccessibleInterface *MainWindowAccessible::child(int index) const
{
    const int painted = static_cast<int>(m_panels.size());
    if (index >= 0 && index < painted)
        return m_panels[static_cast<std::size_t>(index)];
    return QAccessibleWidget::child(index - painted);
}

int MainWindowAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    for (std::size_t i = 0; i < m_panels.size(); ++i)
        if (m_panels[i] == child)
            return static_cast<int>(i);
    const int index = QAccessibleWidget::indexOfChild(child);
    // The base class's -1 is passed on unshifted; adding the panel count would turn "not found"
    // into a valid index.
    return index < 0 ? -1 : index + static_cast<int>(m_panels.size());
}

QAccessibleInterface *MainWindowAccessible::childAt(int x, int y) const
{
    // Panels are tested before widgets, so a widget lying over a panel is not the one reported.
    // The panel is returned rather than its row, which its own childAt finds.
    for (PaintedText *panel : m_panels)
        if (panel->rect().contains(x, y))
            return panel;
    return QAccessibleWidget::childAt(x, y);
}
