// The agreement dialog: OK follows the check box both ways, CANCEL and Esc
// decline, and the frame, logo and labels stand where they belong at the
// screen's scale.
#include "tests/ui/UiTestSupport.h"
#include "ui/CCustomBitmapButton.h"
#include "ui/CEULADlg.h"
#include "ui/DialogLook.h"

#include <QCheckBox>
#include <QLabel>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

TEST(CEULADlg, OkFollowsTheCheckBoxBothWays)
{
    CEULADlg dialog;
    const int result = uitest::RunModal(dialog, [](CTemplateDialog &d) {
        auto &eula = static_cast<CEULADlg &>(d);
        EXPECT_FALSE(eula.OkButton()->isEnabled());
        // Enter while OK is disabled neither accepts nor declines.
        QTest::keyClick(&eula, Qt::Key_Return);
        EXPECT_TRUE(eula.isVisible());
        // From the keyboard: Space on the check box, which has the focus.
        QTest::keyClick(eula.AgreeCheck(), Qt::Key_Space);
        EXPECT_TRUE(eula.OkButton()->isEnabled());
        QTest::keyClick(eula.AgreeCheck(), Qt::Key_Space);
        EXPECT_FALSE(eula.OkButton()->isEnabled());
        QTest::mouseClick(eula.AgreeCheck(), Qt::LeftButton);
        EXPECT_TRUE(eula.OkButton()->isEnabled());
        QTest::mouseClick(eula.AgreeCheck(), Qt::LeftButton);
        EXPECT_FALSE(eula.OkButton()->isEnabled());
        QTest::mouseClick(eula.AgreeCheck(), Qt::LeftButton);
        QTest::mouseClick(eula.OkButton(), Qt::LeftButton);
    });
    EXPECT_EQ(result, IDOK);
}

TEST(CEULADlg, CancelAndEscDeclineTickedOrNot)
{
    struct
    {
        bool tick;
        bool escape;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto &c : cases) {
        CEULADlg dialog;
        const int result = uitest::RunModal(dialog, [&c](CTemplateDialog &d) {
            auto &eula = static_cast<CEULADlg &>(d);
            if (c.tick)
                QTest::mouseClick(eula.AgreeCheck(), Qt::LeftButton);
            if (c.escape)
                QTest::keyClick(&eula, Qt::Key_Escape);
            else
                QTest::mouseClick(eula.CancelButton(), Qt::LeftButton);
        });
        EXPECT_EQ(result, IDCANCEL) << c.tick << c.escape;
    }
}

TEST(CEULADlg, ShowsTitleVersionAndTheAgreement)
{
    CEULADlg dialog;
    ASSERT_TRUE(uitest::ShowAndWait(&dialog));
    auto *title = qobject_cast<QLabel *>(dialog.GetDlgItem(CEULADlg::IDC_TITLE));
    auto *version = qobject_cast<QLabel *>(dialog.GetDlgItem(CEULADlg::IDC_VERSION));
    ASSERT_TRUE(title && version);
    EXPECT_EQ(title->text(), uitest::Tr("CEULADlg", "Talvo QZ7 Firmware Update Utility"));
    EXPECT_EQ(version->text(), uitest::Tr("CEULADlg", "Version %1").arg("1.0"));
    // The heading font, narrowed only where the title would pass the frame.
    EXPECT_EQ(title->font().pixelSize(), -DialogLook::DialogFontHeight(14, dialog.Scale()));
    if (uitest::InEnglish()) {
        EXPECT_EQ(title->font().stretch(), QFont::AnyStretch);
    }
    EXPECT_TRUE(title->font().bold());
    EXPECT_EQ(version->font().pixelSize(), -DialogLook::DialogFontHeight(12, dialog.Scale()));
    EXPECT_EQ(dialog.OkButton()->Caption(), uitest::Tr("CEULADlg", "OK"));
    EXPECT_EQ(dialog.CancelButton()->Caption(), uitest::Tr("CEULADlg", "CANCEL"));

    QTextBrowser *view = dialog.AgreementView();
    EXPECT_EQ(view->frameShape(), QFrame::NoFrame);
    EXPECT_TRUE(view->toPlainText().contains("End User License Agreement", Qt::CaseInsensitive));
    // Longer than its view: it scrolls vertically, never sideways.
    EXPECT_GT(view->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
    // The style sheet's sizes, in pixels of 1/96 inch: h1 18, h2 16, text 14.
    int headings[3] = {};
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        if (block.text().trimmed().isEmpty())
            continue;
        const int level = block.blockFormat().headingLevel();
        const int expected = dialog.Scale().X(level == 1 ? 18 : level == 2 ? 16 : 14);
        EXPECT_EQ(block.begin().fragment().charFormat().property(QTextFormat::FontPixelSize).toInt(), expected)
            << block.text().toStdString();
        if (level >= 1 && level <= 2)
            ++headings[level];
    }
    EXPECT_EQ(headings[1], 1);
    EXPECT_EQ(headings[2], 16);
    // A link leaves the view alone: nothing is loaded inside it.
    EXPECT_FALSE(view->openLinks());
    EXPECT_FALSE(view->openExternalLinks());
}

TEST(CEULADlg, FrameAndLogoAtTheScreensScale)
{
    CEULADlg dialog;
    ASSERT_TRUE(uitest::ShowAndWait(&dialog));
    const QImage image = uitest::Grab(&dialog);
    const DisplayScale &s = dialog.Scale();
    const QRgb grey = DIALOG_BACK_COLOR & 0xFFFFFFu;
    auto at = [&](int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; };

    // A black frame 10 pixels wide at every scale, grey inside it.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(at(i, image.height() / 2), 0u) << i;
        EXPECT_EQ(at(image.width() - 1 - i, image.height() / 2), 0u) << i;
        EXPECT_EQ(at(image.width() / 2, i), 0u) << i;
        EXPECT_EQ(at(image.width() / 2, image.height() - 1 - i), 0u) << i;
    }
    EXPECT_EQ(at(10, image.height() / 2), grey);
    EXPECT_EQ(at(image.width() - 11, image.height() / 2), grey);

    // The logo at (180, 20) scaled, 158 x 26 scaled: the image made for the
    // scale, drawn pixel for pixel where its size is the one wanted.
    const QRect logo(s.X(180), s.Y(20), s.X(158), s.Y(26));
    if (uitest::ExpectedDpi() == 96) {
        EXPECT_EQ(logo, QRect(180, 20, 158, 26));
    }
    if (uitest::ExpectedDpi() == 120) {
        EXPECT_EQ(logo, QRect(225, 25, 197, 32));
    }
    EXPECT_GT(uitest::MaxBrightness(image, logo), 200);
    const int dpi = uitest::ExpectedDpi();
    if (dpi == 96 || dpi == 144 || dpi == 192) {
        const int id = dpi == 96 ? LogoOnGrey : dpi == 144 ? LogoOnGrey + 2 : LogoOnGrey + 3;
        EXPECT_TRUE(uitest::HoldsExactly(image, DialogLook::LoadImage("PNG", id), logo.topLeft())) << id;
    }
    // Only grey around it: the image is opaque and drawn in its rectangle.
    EXPECT_EQ(uitest::CountColour(image, QRect(logo.left() - 4, logo.top(), 3, logo.height()), DIALOG_BACK_COLOR),
              3 * logo.height());
    EXPECT_EQ(uitest::CountColour(image, QRect(logo.right() + 2, logo.top(), 3, logo.height()), DIALOG_BACK_COLOR),
              3 * logo.height());
}

TEST(CEULADlg, CheckBoxAndItsLineStandOnOneLineWithTheWholeSentence)
{
    CEULADlg dialog;
    ASSERT_TRUE(uitest::ShowAndWait(&dialog));
    const QImage image = uitest::Grab(&dialog);
    const QRect box = dialog.AgreeCheck()->geometry();
    auto *line = qobject_cast<QLabel *>(dialog.GetDlgItem(CEULADlg::IDC_AGREE_TEXT));
    ASSERT_TRUE(line);
    const QRect text = line->geometry();

    // The box: its light square inside the check box control.
    const auto boxRows = uitest::BrightRows(image, box, 180);
    ASSERT_GE(boxRows.first, 0);
    // The line's capitals, from the top of the capital that opens the
    // sentence after its two spaces (its first 7 columns at 96 DPI) to the
    // baseline its closing full stop stands on: their middle meets the box's
    // middle, in every language.
    const auto columns = uitest::BrightColumns(image, text);
    ASSERT_GE(columns.first, 0);
    const QRect capital(columns.first, text.top(), dialog.Scale().X(7), text.height());
    const QRect stop(columns.second - dialog.Scale().X(2), text.top(), dialog.Scale().X(3), text.height());
    const auto capitalRows = uitest::BrightRows(image, capital);
    const auto stopRows = uitest::BrightRows(image, stop);
    ASSERT_GE(capitalRows.first, 0);
    ASSERT_GE(stopRows.first, 0);
    EXPECT_NEAR((capitalRows.first + stopRows.second) / 2.0, (boxRows.first + boxRows.second) / 2.0, 1.5)
        << "box rows " << boxRows.first << "-" << boxRows.second << ", capitals from row " << capitalRows.first
        << " to the baseline " << stopRows.second;

    // The sentence ends inside its label, its final period included: the
    // last columns of the label are empty, and the label stays inside the
    // black frame.
    EXPECT_LE(columns.second, text.right() - 2) << "the sentence runs to the label's edge and is clipped";
    EXPECT_LE(text.right(), dialog.width() - 11);
}

// The title and the version stand whole inside their labels, and the
// labels inside the black frame, in the run's language: a title longer
// than the template's label reaches on towards the frame.
TEST(CEULADlg, TitleAndVersionStandWholeInsideTheFrame)
{
    CEULADlg dialog;
    ASSERT_TRUE(uitest::ShowAndWait(&dialog));
    const QImage image = uitest::Grab(&dialog);
    for (int id : {CEULADlg::IDC_TITLE, CEULADlg::IDC_VERSION}) {
        auto *label = qobject_cast<QLabel *>(dialog.GetDlgItem(id));
        ASSERT_TRUE(label);
        SCOPED_TRACE(label->text().toStdString());
        const QRect r = label->geometry();
        EXPECT_LE(r.right(), dialog.width() - 11);
        const auto columns = uitest::BrightColumns(image, r);
        ASSERT_GE(columns.first, 0) << "nothing drawn";
        EXPECT_GE(columns.first, r.left());
        EXPECT_LE(columns.second, r.right() - 1) << "the text runs to the label's edge and is clipped";
        // Nothing of it drawn to the right of the label, up to the frame.
        EXPECT_LT(uitest::MaxBrightness(image, QRect(r.right() + 1, r.top(), dialog.width() - 11 - r.right(), r.height())),
                  128);
    }
}

} // namespace
