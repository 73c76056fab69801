#include "ui/CMessageDlg.h"

#include "headset/MessageText.h"
#include "ui/CCustomBitmapButton.h"
#include "ui/DialogLook.h"
#include "ui/DialogTrace.h"

#include <QLabel>
#include <QPixmap>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <QTimerEvent>

Q_LOGGING_CATEGORY(lcDialog, "dialog", QtInfoMsg)

namespace {

// The sign of each kind, indexed by MessageKind; the texts are MessageText's.
const int kIcons[] = {IDP_WARNING_SIGN,     IDP_WARNING_SIGN, IDP_INFORMATION_SIGN,
                      IDP_INFORMATION_SIGN, IDP_ERROR_SIGN,   IDP_WARNING_SIGN};

// The lowest row of LABEL's text, as the label wraps it, among the lines
// that reach into the columns LEFT to RIGHT (the dialog's pixels); -1 when
// none does.
int TextBottomOver(const QLabel *label, int left, int right)
{
    // A line break of the label's text is a line of its own, as it shows it.
    QString text = label->text();
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, label->font());
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    int bottom = -1;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(label->width());
        line.setPosition(QPointF(0, y));
        y += line.height();
        const qreal start = label->x(), end = label->x() + line.naturalTextWidth();
        if (end > left && start < right)
            bottom = label->y() + qCeil(y);
    }
    layout.endLayout();
    return bottom;
}

QLabel *textLabel()
{
    auto *label = new QLabel(QStringLiteral("Static"));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

DialogTemplate CMessageDlg::Template136()
{
    DialogTemplate t;
    t.nId = 136;
    t.strCaption = tr("Sundrift Firmware Update Utility");
    t.cx = 348;
    t.cy = 111;
    t.nStyle = DialogTemplate::Caption | DialogTemplate::SystemMenu;
    return t;
}

CMessageDlg::CMessageDlg(QWidget *parent)
    : CTemplateDialog(Template136(), parent)
{
    m_pTitle = AddControl(IDC_TITLE, textLabel(), 91, 22, 250, 17);
    m_pDetail = AddControl(IDC_DETAIL, textLabel(), 91, 38, 250, 45);
    m_pIcon = AddControl(IDC_ICON, new QLabel, 38, 36, 15, 13);
    m_pIcon->setScaledContents(true);

    m_pOkButton = AddControl(IDOK, new CCustomBitmapButton, 236, 76, 90, 22);
    m_pOkButton->setText(tr("OK"));
    m_pOkButton->setDefault(true);
    // CANCEL stands on the same line as OK.
    m_pCancelButton = AddControl(IDCANCEL, new CCustomBitmapButton, 135, 76, 90, 22);
    m_pCancelButton->setText(tr("CANCEL"));
    m_pCancelButton->hide();

    connect(m_pOkButton, &QPushButton::clicked, this, &CMessageDlg::accept);
    connect(m_pCancelButton, &QPushButton::clicked, this, &CMessageDlg::reject);
}

void CMessageDlg::SetMessageKind(MessageKind kind)
{
    m_nMessageKind = kind;
}

void CMessageDlg::SetFailureReason(FailureReason reason)
{
    m_nFailureReason = reason;
}

void CMessageDlg::SetNextStep(const QString &nextStep)
{
    m_strNextStep = nextStep;
}

void CMessageDlg::OnInitDialog()
{
    // Icon and texts. A kind outside the table shows neither.
    int icon = 0;
    if (MessageText::Known(m_nMessageKind)) {
        icon = kIcons[static_cast<int>(m_nMessageKind)];
        m_strTitle = MessageText::Title(m_nMessageKind);
        m_strDetail = MessageText::Detail(m_nMessageKind, m_nFailureReason);
        if (!m_strNextStep.isEmpty())
            m_strDetail += QLatin1Char('\n') + m_strNextStep;
    }
    // One trace line, whatever lines the text has.
    qCDebug(lcDialog, "Message shown: \"%s\" \"%s\"", qUtf8Printable(m_strTitle),
            qUtf8Printable(QString(m_strDetail).replace(QLatin1Char('\n'), QLatin1Char(' '))));

    // The icon at its own size times the display scale, where the template
    // put its top-left corner.
    m_IconBitmap = icon ? DialogLook::LoadImage("PNG", icon) : QImage();
    if (!m_IconBitmap.isNull()) {
        m_pIcon->setPixmap(QPixmap::fromImage(m_IconBitmap));
        m_pIcon->resize(m_scale.Size(m_IconBitmap.width(), m_IconBitmap.height()));
    } else {
        m_pIcon->clear();
    }

    m_HeadingFont = DialogLook::HeadingFont(m_scale);
    m_pTitle->setFont(m_HeadingFont);
    m_pTitle->setText(m_strTitle);

    m_TextFont = DialogLook::TextFont(m_scale);
    m_pDetail->setFont(m_TextFont);
    m_pDetail->setText(m_strDetail);
    // A screen reader reads the dialog's title bar, then its description:
    // the message's two lines, the first left out when it is blank.
    setAccessibleDescription((m_strTitle.trimmed() + QLatin1Char(' ') + m_strDetail).trimmed());
    m_pIcon->setAccessibleName(icon == IDP_ERROR_SIGN         ? tr("Error")
                               : icon == IDP_INFORMATION_SIGN ? tr("Information")
                               : icon == IDP_WARNING_SIGN     ? tr("Warning")
                                                              : QString());
    // The text wraps at the template's width. A third line's descenders reach
    // a few pixels below the template's rectangle: the label grows to hold
    // them instead of clipping them. A first line longer than its label
    // (another language's) wraps too, and the second line moves down below
    // it.
    const int titleNeeded = m_pTitle->heightForWidth(m_pTitle->width());
    if (titleNeeded > m_pTitle->height()) {
        m_pTitle->resize(m_pTitle->width(), titleNeeded);
        m_pDetail->move(m_pDetail->x(), std::max(m_pDetail->y(), m_pTitle->y() + titleNeeded));
    }
    const int needed = m_pDetail->heightForWidth(m_pDetail->width());
    if (needed > m_pDetail->height())
        m_pDetail->resize(m_pDetail->width(), needed);

    for (CCustomBitmapButton *button : {m_pOkButton, m_pCancelButton}) {
        button->LoadFaceBitmaps(IDB_BUTTON_NORMAL, IDB_BUTTON_PRESSED, 0, IDB_BUTTON_DISABLED, IDB_BUTTON_HOVER);
        button->setFont(m_TextFont);
    }
    m_pOkButton->SetCaption(tr("OK"));
    m_pCancelButton->SetCaption(tr("CANCEL"));
    m_pCancelButton->setVisible(m_bShowCancel != 0);
    MakeRoomForText();

    // The buttons are drawn once more shortly after the dialog opens.
    m_nTimer = startTimer(50);
}

void CMessageDlg::MakeRoomForText()
{
    // The template holds three lines, the third beside the buttons. The
    // buttons stay where the template puts them while the text ends above
    // them, or beside them (a short last line); a text that would reach
    // under a button (a longer text, another language's, a next step) moves
    // the buttons down below it, and the dialog grows by as much. It also
    // grows to hold a text that runs below it: nothing is cut or covered.
    const int gap = m_scale.Y(6);
    int left = m_pOkButton->x(), right = m_pOkButton->geometry().right() + 1;
    if (m_bShowCancel) {
        left = std::min(left, m_pCancelButton->x());
        right = std::max(right, m_pCancelButton->geometry().right() + 1);
    }
    const int top = m_pOkButton->y();
    int down = 0;
    for (const QLabel *label : {m_pTitle, m_pDetail}) {
        const int bottom = TextBottomOver(label, left, right);
        if (bottom >= 0)
            down = std::max(down, bottom + gap - top);
    }
    if (down > 0) {
        for (CCustomBitmapButton *button : {m_pOkButton, m_pCancelButton})
            button->move(button->x(), button->y() + down);
    }
    const int margin = height() - (top + m_pOkButton->height());
    const int textBottom = m_pDetail->y() + m_pDetail->heightForWidth(m_pDetail->width());
    const int bottom = std::max(m_pOkButton->geometry().bottom() + 1, textBottom) + margin;
    if (bottom > height())
        setFixedSize(width(), bottom);
}

void CMessageDlg::timerEvent(QTimerEvent *event)
{
    if (m_nTimer == 0 || event->timerId() != m_nTimer) {
        CTemplateDialog::timerEvent(event);
        return;
    }
    killTimer(m_nTimer);
    m_nTimer = 0;
    m_pOkButton->update();
    m_pCancelButton->update();
}
