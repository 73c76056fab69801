// The message dialog: each kind's icon, texts and buttons, its layout in
// dialog units at the run's DPI, its results, and its one-shot repaint timer.
#include "tests/ui/UiTestSupport.h"
#include "ui/CCustomBitmapButton.h"
#include "ui/CMessageDlg.h"
#include "ui/DialogLook.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QTextLayout>
#include <QTimerEvent>
#include <map>

namespace {

struct Message
{
    MessageKind kind;
    FailureReason reason;
    bool cancel;
    int icon;
    QRgb signColour;
    const char *title;
    const char *detail;
};

const QRgb kYellow = qRgb(255, 210, 77), kBlue = qRgb(0, 127, 255), kRed = qRgb(255, 0, 0);

const Message kMessages[] = {
    {MessageKind::MSG_INSTALL_WARNING, {}, true, 137, kYellow, " ",
     "Do not unplug your headset or close this utility until the update is complete."},
    {MessageKind::MSG_HEADSET_NOT_DETECTED, {}, true, 137, kYellow, "Talvo QZ7 headset not detected.",
     "Please connect your headset to USB."},
    {MessageKind::MSG_UP_TO_DATE, {}, false, 139, kBlue, "Your Firmware is Up-To-Date.",
     "Your headset already has the latest firmware available."},
    {MessageKind::MSG_UPGRADE_SUCCESS, {}, false, 139, kBlue, "Firmware Upgrade Successful.",
     "Your headset is updated with the latest firmware. Unplug your headset from USB and power it on."},
    {MessageKind::MSG_UPGRADE_FAILURE, {}, false, 140, kRed, "Firmware Upgrade Failure.", ""},
    {MessageKind::MSG_UPGRADE_FAILURE, FailureReason::FAILURE_DSP, false, 140, kRed, "Firmware Upgrade Failure.", "DSP firmware upgrade failure."},
    {MessageKind::MSG_UPGRADE_FAILURE, FailureReason::FAILURE_MCU, false, 140, kRed, "Firmware Upgrade Failure.", "MCU firmware upgrade failure."},
    {MessageKind::MSG_UPGRADE_FAILURE, FailureReason::FAILURE_DISCONNECTED, false, 140, kRed, "Firmware Upgrade Failure.",
     "Headset disconnected during update."},
    {MessageKind::MSG_UPGRADE_FAILURE, FailureReason::FAILURE_NO_COMMUNICATION, false, 140, kRed, "Firmware Upgrade Failure.",
     "Unable to communicate with headset."},
    {MessageKind::MSG_UPGRADE_FAILURE, FailureReason::FAILURE_BUSY, false, 140, kRed, "Firmware Upgrade Failure.",
     "Another program is updating this headset. Nothing was installed."},
    {MessageKind::MSG_UPGRADE_FAILURE, FailureReason::FAILURE_IN_USE, false, 140, kRed, "Firmware Upgrade Failure.",
     "Another program is reading this headset. Nothing was installed."},
    {MessageKind::MSG_UPGRADE_FAILURE, FailureReason::FAILURE_PORT_LOCK, false, 140, kRed, "Firmware Upgrade Failure.",
     "This computer does not let the update lock the headset's USB port. Nothing was installed."},
    {MessageKind::MSG_UPGRADE_FAILURE, static_cast<FailureReason>(8), false, 140, kRed, "Firmware Upgrade Failure.", ""},
    // An install sent and not read back: a warning, no failure.
    {MessageKind::MSG_UPGRADE_UNCONFIRMED, {}, false, 137, kYellow, "Firmware Upgrade Not Confirmed.",
     "The update was sent, but your headset did not answer when it was read back. Unplug your headset from USB and "
     "plug it back in to read it again."},
    // The reason counts with kind 4 only, CANCEL only when asked for.
    {MessageKind::MSG_UP_TO_DATE, FailureReason::FAILURE_MCU, true, 139, kBlue, "Your Firmware is Up-To-Date.",
     "Your headset already has the latest firmware available."},
};

QLabel *label(CMessageDlg &dialog, int id)
{
    return qobject_cast<QLabel *>(dialog.GetDlgItem(id));
}

CCustomBitmapButton *button(CMessageDlg &dialog, int id)
{
    return qobject_cast<CCustomBitmapButton *>(dialog.GetDlgItem(id));
}

// Shows DIALOG with message M, as the program sets it up.
bool Show(CMessageDlg &dialog, const Message &m)
{
    dialog.SetMessageKind(m.kind);
    dialog.SetFailureReason(m.reason);
    dialog.m_bShowCancel = m.cancel ? 1 : 0;
    return uitest::ShowAndWait(&dialog);
}

TEST(CMessageDlg, EachKindShowsItsIconTextsAndButtons)
{
    for (const Message &m : kMessages) {
        SCOPED_TRACE(testing::Message() << "kind " << int(m.kind) << " reason " << int(m.reason));
        CMessageDlg dialog;
        ASSERT_TRUE(Show(dialog, m));

        EXPECT_EQ(dialog.windowTitle(), uitest::Tr("CMessageDlg", "Sundrift Firmware Update Utility"));
        // The texts in the run's language; the blank first line stays blank.
        EXPECT_EQ(label(dialog, CMessageDlg::IDC_TITLE)->text(),
                  *m.title == ' ' ? QStringLiteral(" ") : uitest::Tr("MessageText", m.title));
        EXPECT_EQ(label(dialog, CMessageDlg::IDC_DETAIL)->text(), *m.detail ? uitest::Tr("MessageText", m.detail) : "");
        EXPECT_TRUE(button(dialog, IDOK)->isVisible());
        EXPECT_EQ(button(dialog, IDOK)->Caption(), uitest::Tr("CMessageDlg", "OK"));
        EXPECT_EQ(button(dialog, IDCANCEL)->isVisible(), m.cancel);
        EXPECT_EQ(button(dialog, IDCANCEL)->Caption(), uitest::Tr("CMessageDlg", "CANCEL"));

        // The icon is the kind's sign, its own size times the scale.
        QLabel *icon = label(dialog, CMessageDlg::IDC_ICON);
        const QImage sign = DialogLook::LoadImage("PNG", m.icon);
        EXPECT_EQ(icon->pixmap().toImage().convertToFormat(QImage::Format_RGB32), sign);
        EXPECT_EQ(icon->geometry(), QRect(dialog.MapDialogRect(38, 36, 0, 0).topLeft(),
                                          dialog.Scale().Size(sign.width(), sign.height())));
        const QImage shot = uitest::Grab(&dialog);
        EXPECT_GT(uitest::CountColour(shot, icon->geometry(), m.signColour), 400);

        // Text the dialog shows is drawn white; the second line is drawn in
        // full inside its width. (The buttons reach into the lower part of
        // its rectangle: that part is left out of the count.)
        QLabel *detail = label(dialog, CMessageDlg::IDC_DETAIL);
        QRect detailArea = detail->geometry();
        detailArea.setBottom(button(dialog, IDOK)->geometry().top() - 1);
        if (*m.detail) {
            EXPECT_GT(uitest::CountColour(shot, detailArea, DIALOG_TEXT_COLOR), 50);
            EXPECT_LE(detail->heightForWidth(detail->width()), detail->height());
        } else {
            EXPECT_EQ(uitest::CountColour(shot, detailArea, DIALOG_TEXT_COLOR), 0);
        }
    }
}

// Where the lines of the text LABEL shows lie, in its parent's coordinates:
// each line as wide as its words (laid out as the label wraps them).
std::vector<QRect> LineRects(QLabel *label)
{
    QString text = label->text();
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, label->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    std::vector<QRect> rects;
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(label->contentsRect().width());
        line.setPosition(QPointF(0, y));
        y += line.height();
        rects.push_back(line.naturalTextRect().toAlignedRect().translated(label->pos() + label->contentsRect().topLeft()));
    }
    layout.endLayout();
    return rects;
}

// A failure with a remedy of its own says it on a line of its own; a text
// longer than the template's three lines moves the buttons down and makes
// the dialog taller: nothing is cut, and no text lies under a button.
TEST(CMessageDlg, NextStepIsShownWholeAboveTheButtons)
{
    const QString step = QStringLiteral("Add pilot to group plugdev (sudo adduser pilot plugdev) and log in again.");
    for (const QString &next : {QString(), step, step + QLatin1Char(' ') + step}) {
        SCOPED_TRACE(next.toStdString());
        CMessageDlg dialog;
        dialog.SetMessageKind(MessageKind::MSG_UPGRADE_FAILURE);
        dialog.SetFailureReason(FailureReason::FAILURE_PORT_LOCK);
        dialog.SetNextStep(next);
        ASSERT_TRUE(uitest::ShowAndWait(&dialog));
        const QString base = uitest::Tr("MessageText", "This computer does not let the update lock the headset's "
                                                       "USB port. Nothing was installed.");
        QLabel *detail = label(dialog, CMessageDlg::IDC_DETAIL);
        EXPECT_EQ(detail->text(), next.isEmpty() ? base : base + QLatin1Char('\n') + next);
        EXPECT_TRUE(dialog.accessibleDescription().endsWith(next.isEmpty() ? base : next));
        EXPECT_LE(detail->heightForWidth(detail->width()), detail->height());
        for (const QRect &line : LineRects(detail))
            EXPECT_FALSE(line.intersects(button(dialog, IDOK)->geometry())) << "a line of text runs under OK";
        EXPECT_LE(button(dialog, IDOK)->geometry().bottom(), dialog.height());
        const DisplayScale s = dialog.Scale();
        // (In another language the reason alone may be longer than that.)
        if (!next.isEmpty())
            EXPECT_GT(dialog.height(), DialogTemplate::UnitsToPixelsY(111, s));
        else if (uitest::InEnglish())
            EXPECT_EQ(dialog.height(), DialogTemplate::UnitsToPixelsY(111, s));
    }
}

TEST(CMessageDlg, KindOutsideTheTableShowsNoIconAndNoText)
{
    CMessageDlg dialog;
    dialog.SetMessageKind(static_cast<MessageKind>(9));
    ASSERT_TRUE(uitest::ShowAndWait(&dialog));
    EXPECT_TRUE(label(dialog, CMessageDlg::IDC_ICON)->pixmap().isNull());
    EXPECT_TRUE(label(dialog, CMessageDlg::IDC_TITLE)->text().isEmpty());
    EXPECT_TRUE(label(dialog, CMessageDlg::IDC_DETAIL)->text().isEmpty());
}

TEST(CMessageDlg, IsLaidOutInDialogUnitsWithTheLooksFonts)
{
    CMessageDlg dialog;
    dialog.SetMessageKind(MessageKind::MSG_INSTALL_WARNING);
    dialog.m_bShowCancel = 1;
    ASSERT_TRUE(uitest::ShowAndWait(&dialog));
    const DisplayScale s = dialog.Scale();
    EXPECT_EQ(dialog.width(), DialogTemplate::UnitsToPixelsX(348, s));
    const int dpi = uitest::ExpectedDpi();
    const QSize face = s.Size(135, 33);
    EXPECT_EQ(face, (std::map<int, QSize>{{96, {135, 33}}, {120, {168, 41}}, {144, {202, 49}},
                                          {168, {236, 57}}, {192, {270, 66}}, {240, {337, 82}}}.at(dpi)));
    // The buttons where the template puts them; a longer warning (another
    // language's) that reaches under them moves them down, and the dialog
    // grows by as much.
    const int down = button(dialog, IDOK)->y() - dialog.MapDialogRect(236, 76, 0, 0).y();
    EXPECT_GE(down, 0);
    if (uitest::InEnglish()) {
        EXPECT_EQ(down, 0);
    }
    EXPECT_EQ(dialog.height(), DialogTemplate::UnitsToPixelsY(111, s) + down);
    EXPECT_EQ(button(dialog, IDOK)->geometry(),
              QRect(dialog.MapDialogRect(236, 76, 0, 0).topLeft() + QPoint(0, down), face));
    // CANCEL stands on OK's line (one unit higher than the template had it).
    EXPECT_EQ(button(dialog, IDCANCEL)->geometry(),
              QRect(dialog.MapDialogRect(135, 76, 0, 0).topLeft() + QPoint(0, down), face));
    EXPECT_EQ(button(dialog, IDCANCEL)->y(), button(dialog, IDOK)->y());
    // And so do the faces drawn on the screen: their top rows match.
    const QImage shot = uitest::Grab(&dialog);
    EXPECT_EQ(uitest::BrightRows(shot, button(dialog, IDCANCEL)->geometry(), 0).first,
              uitest::BrightRows(shot, button(dialog, IDOK)->geometry(), 0).first);
    EXPECT_EQ(label(dialog, CMessageDlg::IDC_TITLE)->geometry(), dialog.MapDialogRect(91, 22, 250, 17));
    EXPECT_EQ(label(dialog, CMessageDlg::IDC_DETAIL)->geometry().topLeft(), dialog.MapDialogRect(91, 38, 250, 45).topLeft());
    EXPECT_EQ(label(dialog, CMessageDlg::IDC_DETAIL)->width(), dialog.MapDialogRect(91, 38, 250, 45).width());

    const int text = DialogLook::MulDiv(14, dpi, 72);
    const QFontInfo title(label(dialog, CMessageDlg::IDC_TITLE)->font());
    EXPECT_EQ(title.pixelSize(), text);
    EXPECT_TRUE(title.bold());
    const QFontInfo detail(label(dialog, CMessageDlg::IDC_DETAIL)->font());
    EXPECT_EQ(detail.pixelSize(), text);
    EXPECT_FALSE(detail.bold());
    for (int id : {IDOK, IDCANCEL}) {
        const QFontInfo caption(button(dialog, id)->font());
        EXPECT_EQ(caption.pixelSize(), text);
        EXPECT_FALSE(caption.bold());
    }
}

// Every message in the run's language and scale, with the buttons the
// program offers with it: each line wraps inside its label and is drawn
// whole, the first above the second, and no text reaches under a button;
// the buttons and the text stay inside the dialog.
TEST(CMessageDlg, EveryTextStandsWholeInsideTheDialogAndClearOfTheButtons)
{
    for (const Message &m : kMessages) {
        SCOPED_TRACE(testing::Message() << "kind " << int(m.kind) << " reason " << int(m.reason));
        CMessageDlg dialog;
        ASSERT_TRUE(Show(dialog, m));
        QLabel *title = label(dialog, CMessageDlg::IDC_TITLE);
        QLabel *detail = label(dialog, CMessageDlg::IDC_DETAIL);
        const QRect client = dialog.rect();
        for (QLabel *line : {title, detail}) {
            EXPECT_LE(line->heightForWidth(line->width()), line->height()) << line->text().toStdString();
            EXPECT_TRUE(client.contains(line->geometry())) << line->text().toStdString();
        }
        // (The template's rectangles overlap by a unit; the texts do not.)
        EXPECT_LE(title->y() + title->heightForWidth(title->width()), detail->y());
        std::vector<QRect> buttons{button(dialog, IDOK)->geometry()};
        if (m.cancel)
            buttons.push_back(button(dialog, IDCANCEL)->geometry());
        for (const QRect &b : buttons)
            EXPECT_TRUE(client.contains(b));
        // What is drawn where the buttons stand, with the buttons away: the
        // grey of the surface, no white of a text.
        button(dialog, IDOK)->hide();
        button(dialog, IDCANCEL)->hide();
        const QImage shot = uitest::Grab(&dialog);
        for (const QRect &b : buttons)
            EXPECT_LT(uitest::MaxBrightness(shot, b.adjusted(-2, -2, 2, 2)), 128)
                << "text under the button at " << b.x() << "," << b.y();
    }
}

TEST(CMessageDlg, ReturnsIdokForOkAndIdcancelForCancelEscAndTheCloseBox)
{
    using Act = std::function<void(CTemplateDialog &)>;
    auto click = [](int id) {
        return Act([id](CTemplateDialog &d) {
            QWidget *b = d.GetDlgItem(id);
            QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        });
    };
    const struct
    {
        const char *what;
        Act act;
        int result;
    } rows[] = {
        {"OK", click(IDOK), IDOK},
        {"CANCEL", click(IDCANCEL), IDCANCEL},
        {"Esc", [](CTemplateDialog &d) { QTest::keyClick(&d, Qt::Key_Escape); }, IDCANCEL},
        {"Enter", [](CTemplateDialog &d) { QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &d, Qt::Key_Return); }, IDOK},
        {"close box", [](CTemplateDialog &d) { d.close(); }, IDCANCEL},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        CMessageDlg dialog;
        dialog.SetMessageKind(MessageKind::MSG_INSTALL_WARNING);
        dialog.m_bShowCancel = 1;
        EXPECT_EQ(uitest::RunModal(dialog, row.act), row.result);
    }
    // Without CANCEL, Esc still cancels.
    CMessageDlg dialog;
    dialog.SetMessageKind(MessageKind::MSG_UP_TO_DATE);
    EXPECT_EQ(uitest::RunModal(dialog, [](CTemplateDialog &d) { QTest::keyClick(&d, Qt::Key_Escape); }), IDCANCEL);
}

// Counts the timer events a dialog receives and the paints of its OK button.
class EventCounter : public QObject
{
public:
    QObject *dialog = nullptr;
    QObject *ok = nullptr;
    int timers = 0;
    int okPaints = 0;
    int okPaintsAtTimer = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == dialog && event->type() == QEvent::Timer) {
            ++timers;
            okPaintsAtTimer = okPaints;
        }
        if (watched == ok && event->type() == QEvent::Paint)
            ++okPaints;
        return false;
    }
};

TEST(CMessageDlg, RepaintsItsButtonsOnceShortlyAfterOpening)
{
    CMessageDlg dialog;
    dialog.SetMessageKind(MessageKind::MSG_UP_TO_DATE);
    EventCounter counter;
    counter.dialog = &dialog;
    counter.ok = dialog.GetDlgItem(IDOK);
    dialog.installEventFilter(&counter);
    counter.ok->installEventFilter(&counter);
    ASSERT_TRUE(uitest::ShowAndWait(&dialog));
    QTest::qWait(400);
    EXPECT_EQ(counter.timers, 1);
    EXPECT_EQ(counter.okPaints, counter.okPaintsAtTimer + 1);
}

} // namespace
