#include "ui/CEULADlg.h"

#include "resources/ResourceStore.h"
#include "ui/CCustomBitmapButton.h"
#include "ui/DialogLook.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <vector>

namespace {

QLabel *Label(Qt::Alignment alignment)
{
    auto *label = new QLabel;
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

DialogTemplate CEULADlg::Template103()
{
    DialogTemplate t;
    t.nId = 103;
    // No caption bar; the name is what the taskbar and window list show.
    t.strCaption = tr("Talvo QZ7 Firmware Update Utility");
    t.cx = 338;
    t.cy = 331;
    t.nStyle = DialogTemplate::Popup | DialogTemplate::AppWindow;
    return t;
}

CEULADlg::CEULADlg(QWidget *parent) : CTemplateDialog(Template103(), parent)
{
    // CANCEL stands to the left of OK; the tab order follows the template.
    m_OkButton = AddControl(IDOK, new CCustomBitmapButton, 186, 301, 90, 20);
    m_CancelButton = AddControl(IDCANCEL, new CCustomBitmapButton, 85, 301, 90, 20);
    m_AgreementView = AddControl(IDC_AGREEMENT, new QTextBrowser, 28, 86, 278, 183);
    m_pAgreeCheck = AddControl(IDC_AGREE_CHECK, new QCheckBox, 25, 279, 15, 13);
    m_pTitle = AddControl(IDC_TITLE, Label(Qt::AlignLeft), 69, 45, 249, 14);
    m_pVersion = AddControl(IDC_VERSION, Label(Qt::AlignLeft), 139, 65, 92, 14);
    m_pAgreeText = AddControl(IDC_AGREE_TEXT, Label(Qt::AlignLeft), 47, 279, 278, 19);

    m_OkButton->setDefault(true);
    connect(m_OkButton, &QPushButton::clicked, this, &CEULADlg::accept);
    connect(m_CancelButton, &QPushButton::clicked, this, &CEULADlg::reject);
    // Every change of the box counts, however it was made: a click, Space,
    // or a screen reader's toggle (which does not click).
    connect(m_pAgreeCheck, &QCheckBox::toggled, this, &CEULADlg::OnAgreeClicked);
}

void CEULADlg::OnInitDialog()
{
    m_SmallTextFont = DialogLook::SmallTextFont(m_scale);
    m_HeadingFont = DialogLook::HeadingFont(m_scale);

    m_pTitle->setFont(m_HeadingFont);
    m_pTitle->setText(tr("Talvo QZ7 Firmware Update Utility"));
    // A longer title (another language's) reaches on to the black frame.
    FitToFrame(m_pTitle, 0);
    m_pVersion->setFont(m_SmallTextFont);
    m_pVersion->setText(tr("Version %1").arg(QStringLiteral("1.0")));
    m_pAgreeText->setFont(m_SmallTextFont);
    // The line stands two spaces from the box, in every language.
    const QString agree = tr("I agree to terms of this End User Licensing Agreement.");
    m_pAgreeText->setText(QStringLiteral("  ") + agree);
    m_pAgreeCheck->setAccessibleName(agree);
    PlaceAgreeText();

    for (CCustomBitmapButton *button : {m_OkButton, m_CancelButton}) {
        button->LoadFaceBitmaps(IDB_BUTTON_NORMAL, IDB_BUTTON_PRESSED, 0, IDB_BUTTON_DISABLED, IDB_BUTTON_HOVER);
        button->setFont(m_SmallTextFont);
    }
    m_OkButton->SetCaption(tr("OK"));
    m_CancelButton->SetCaption(tr("CANCEL"));

    LoadAgreement();

    m_pAgreeCheck->setChecked(false);
    m_OkButton->setEnabled(false);
    // The keyboard starts at the check box: Space ticks it, and Enter
    // presses OK once it is enabled, never CANCEL by accident.
    m_CancelButton->setAutoDefault(false);
    m_pAgreeCheck->setFocus();
}

void CEULADlg::PlaceAgreeText()
{
    // The line stands on the box's middle, as a check box's own text does,
    // and is as wide as its text (the face standing in for the layout's is
    // wider than it), up to the black frame.
    QStyleOptionButton option;
    option.initFrom(m_pAgreeCheck);
    const QRect indicator = m_pAgreeCheck->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, m_pAgreeCheck);
    const QRect box = m_pAgreeCheck->geometry();
    const int middle2 = 2 * box.top() + 2 * indicator.top() + indicator.height(); // twice the middle row
    FitToFrame(m_pAgreeText, QFontMetrics(m_pAgreeText->font()).averageCharWidth() / 2);
    QRect line = m_pAgreeText->geometry();
    line.moveTop((middle2 - line.height()) / 2);
    m_pAgreeText->setGeometry(line);
}

void CEULADlg::FitToFrame(QLabel *label, int slack)
{
    // As wide as its text (with SLACK after it), up to the black frame; a
    // text longer than that is drawn narrower to end inside it.
    QRect line = label->geometry();
    const int frameRight = width() - 10;
    const int room = frameRight - line.left();
    const int needed = QFontMetrics(label->font()).horizontalAdvance(label->text()) + slack;
    line.setWidth(qMin(qMax(line.width(), needed), room));
    label->setGeometry(line);
    if (needed > room)
        label->setFont(DialogLook::FitFont(label->font(), label->text(), room - slack));
}

void CEULADlg::LoadAgreement()
{
    // A plain white page without a border; vertical scrolling as the text
    // needs. The view loads nothing from outside and runs no script; a mail
    // link goes to the desktop's mail program.
    m_AgreementView->setFrameShape(QFrame::NoFrame);
    m_AgreementView->setAccessibleName(tr("End User License Agreement"));
    m_AgreementView->setOpenLinks(false);
    m_AgreementView->setOpenExternalLinks(false);
    m_AgreementView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette palette = m_AgreementView->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    m_AgreementView->setPalette(palette);
    connect(m_AgreementView, &QTextBrowser::anchorClicked, this, &CEULADlg::OnLinkClicked);

    const QByteArrayView html = ResourceStore::Find("HTML", 129);
    m_AgreementView->setHtml(QString::fromLatin1(html.data(), html.size()));

    // The view keeps its own heading sizes and takes a line height in
    // percent of the font's line, not of its size: set both as the style
    // sheet means them (body 14 px, h1 18 px, h2 16 px, lines 120 % of the
    // font size). A heading's size adjustment must go, not be set to 0: any
    // adjustment makes the view size the text from its default font. The
    // style sheet's pixels are 1/96 inch, so they grow with the display
    // scale as the rest of the dialog does.
    QTextDocument *document = m_AgreementView->document();
    QTextCursor cursor(document);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        const int pixels = m_scale.X(level == 1 ? 18 : level == 2 ? 16 : 14);
        struct Run
        {
            int position, length;
            QTextCharFormat format;
        };
        std::vector<Run> runs;
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
            runs.push_back({it.fragment().position(), it.fragment().length(), it.fragment().charFormat()});
        for (Run &run : runs) {
            run.format.clearProperty(QTextFormat::FontSizeAdjustment);
            run.format.setProperty(QTextFormat::FontPixelSize, pixels);
            cursor.setPosition(run.position);
            cursor.setPosition(run.position + run.length, QTextCursor::KeepAnchor);
            cursor.setCharFormat(run.format);
        }
        QTextBlockFormat blockFormat;
        blockFormat.setLineHeight(qRound(pixels * 1.2), QTextBlockFormat::FixedHeight);
        cursor.setPosition(block.position());
        cursor.mergeBlockFormat(blockFormat);
    }
    m_AgreementView->moveCursor(QTextCursor::Start);
}

void CEULADlg::OnLinkClicked(const QUrl &url)
{
    if (url.scheme() == QLatin1String("mailto"))
        QDesktopServices::openUrl(url);
}

void CEULADlg::OnAgreeClicked()
{
    m_OkButton->setEnabled(m_pAgreeCheck->isChecked());
}

void CEULADlg::paintEvent(QPaintEvent *event)
{
    if (isMinimized()) {
        CTemplateDialog::paintEvent(event);
        return;
    }
    QPainter dc(this);
    const QRect client = rect();
    dc.fillRect(client, Qt::black);
    // The black frame is 10 pixels wide at every scale.
    dc.fillRect(client.adjusted(10, 10, -10, -10), QColor(DIALOG_BACK_COLOR));
    // The word mark made for the scale, as in the main window.
    DialogLook::DrawLogo(dc, LogoOnGrey, m_scale.X(client.left() + 180), m_scale.Y(client.top() + 20), m_scale);
}
