// The bitmap button, probed in real pixels at the run's DPI: its size
// follows the face, its caption colour follows the enabled state, the hover
// outline comes with the pointer and after a click and goes when the pointer
// leaves, and it stays usable from the keyboard.
#include "tests/support/TraceCapture.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CCustomBitmapButton.h"
#include "ui/DialogLook.h"

#include <QLineEdit>
#include <QSignalSpy>

namespace {

QSize expectedFace()
{
    switch (uitest::ExpectedDpi()) {
    case 120:
        return {168, 41};
    case 144:
        return {202, 49};
    case 168:
        return {236, 57};
    case 192:
        return {270, 66};
    case 240:
        return {337, 82};
    default:
        return {135, 33};
    }
}

// A grey window holding one button at (30, 40), set up as the owners do.
struct Host
{
    QWidget window;
    CCustomBitmapButton *button;

    explicit Host(int hoverFace = IDB_BUTTON_HOVER)
    {
        window.resize(400, 200);
        DialogLook::ApplyDialogColours(&window);
        button = new CCustomBitmapButton(&window);
        button->setGeometry(30, 40, 135, 30); // a 90 x 20 unit template button
        button->LoadFaceBitmaps(IDB_BUTTON_NORMAL, IDB_BUTTON_PRESSED, 0, IDB_BUTTON_DISABLED, hoverFace);
        button->SetCaption(QStringLiteral("CANCEL"));
        button->setFont(DialogLook::TextFont(DisplayScale::FromScreen()));
    }

    // Shows the window with the pointer over it, away from the button.
    bool Show()
    {
        if (!uitest::ShowAndWait(&window))
            return false;
        QTest::mouseMove(&window, kAway);
        return true;
    }
    void MoveAway() { QTest::mouseMove(&window, kAway); }

    static constexpr QPoint kAway{300, 150};
    QPoint centre() const { return button->rect().center(); }
    // The middle of the button's top edge: white while the outline shows.
    int topEdgeBrightness()
    {
        const QImage image = uitest::Grab(button);
        return uitest::MaxBrightness(image, QRect(image.width() / 2 - 8, 0, 16, 2));
    }
};

TEST(CCustomBitmapButton, TakesTheScaledFaceSizeKeepingItsTopLeftCorner)
{
    QWidget parent;
    auto *button = new CCustomBitmapButton(&parent);
    button->setGeometry(30, 40, 90, 20);
    button->LoadFaceBitmaps(IDB_BUTTON_NORMAL, IDB_BUTTON_PRESSED, 0, IDB_BUTTON_DISABLED, IDB_BUTTON_HOVER);
    EXPECT_EQ(button->geometry(), QRect(QPoint(30, 40), expectedFace()));
    // Placing it again moves it but does not resize it.
    button->setGeometry(5, 6, 300, 10);
    EXPECT_EQ(button->geometry(), QRect(QPoint(5, 6), expectedFace()));
}

TEST(CCustomBitmapButton, DrawsTheFaceWithAWhiteCaptionOrAGreyOneWhenDisabled)
{
    Host host;
    ASSERT_TRUE(host.Show());
    QImage image = uitest::Grab(host.button);
    ASSERT_EQ(image.size(), expectedFace());
    // Black face, grey corners outside its rounding.
    EXPECT_EQ(image.pixel(image.width() / 2, 2) & 0xFFFFFF, 0u);
    EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, DIALOG_BACK_COLOR & 0xFFFFFF);
    const QRect inner = image.rect().adjusted(10, 4, -10, -4);
    EXPECT_GT(uitest::CountColour(image, inner, DIALOG_TEXT_COLOR), 20);

    host.button->setEnabled(false);
    image = uitest::Grab(host.button);
    EXPECT_EQ(uitest::CountColour(image, inner, DIALOG_TEXT_COLOR), 0);
    EXPECT_GT(uitest::CountColour(image, inner, DIALOG_BACK_COLOR), 20);
    EXPECT_EQ(image.pixel(image.width() / 2, 2) & 0xFFFFFF, 0u);
}

// A caption wider than the face (another language's) is drawn narrower,
// whole, clear of the face's rounded ends; a short one at the font's own
// width, centred.
TEST(CCustomBitmapButton, CaptionStandsWholeInsideTheFace)
{
    for (const char *caption : {"OK", "Installer la mise à jour", "Firmware-Updates installieren"}) {
        SCOPED_TRACE(caption);
        Host host;
        host.button->SetCaption(QString::fromUtf8(caption));
        ASSERT_TRUE(host.Show());
        const QImage image = uitest::Grab(host.button);
        const int margin = DisplayScale::FromScreen().X(4);
        const auto columns = uitest::BrightColumns(image, image.rect().adjusted(0, 3, 0, -3), 180);
        ASSERT_GE(columns.first, 0) << "no caption drawn";
        EXPECT_GE(columns.first, margin);
        EXPECT_LE(columns.second, image.width() - 1 - margin);
        // Centred: as far from either end, within a pixel or two.
        EXPECT_NEAR(columns.first, image.width() - 1 - columns.second, 3);
    }
}

TEST(CCustomBitmapButton, OutlineAppearsOnTheFirstMoveAndGoesOnLeave)
{
    Host host;
    ASSERT_TRUE(host.Show());
    TraceCapture trace;
    EXPECT_LT(host.topEdgeBrightness(), 40);

    QTest::mouseMove(host.button, host.centre());
    EXPECT_TRUE(host.button->IsOutlineShown());
    EXPECT_GT(host.topEdgeBrightness(), 150);
    EXPECT_TRUE(trace.Contains(QStringLiteral("custombitmapbutton"), QStringLiteral("OnMouseMove for button")));

    // Further moves inside draw nothing more.
    trace.Clear();
    QTest::mouseMove(host.button, host.centre() + QPoint(5, 2));
    EXPECT_TRUE(trace.Lines().isEmpty());
    EXPECT_TRUE(host.button->IsOutlineShown());

    host.MoveAway();
    EXPECT_FALSE(host.button->IsOutlineShown());
    EXPECT_LT(host.topEdgeBrightness(), 40);

    // Each entry shows it again.
    QTest::mouseMove(host.button, host.centre());
    EXPECT_GT(host.topEdgeBrightness(), 150);
}

TEST(CCustomBitmapButton, OutlineLeavesWhilePressedAndReturnsAfterTheRelease)
{
    Host host;
    ASSERT_TRUE(host.Show());
    QSignalSpy clicked(host.button, &QPushButton::clicked);
    QTest::mouseMove(host.button, host.centre());
    QTest::mousePress(host.button, Qt::LeftButton, {}, host.centre());
    EXPECT_TRUE(host.button->isDown());
    EXPECT_FALSE(host.button->IsOutlineShown());
    EXPECT_LT(host.topEdgeBrightness(), 40);
    QTest::mouseRelease(host.button, Qt::LeftButton, {}, host.centre());
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_GT(host.topEdgeBrightness(), 150);
    host.MoveAway();
    EXPECT_LT(host.topEdgeBrightness(), 40);
}

TEST(CCustomBitmapButton, NeverOutlinedWithoutAHoverFaceOrWhileDisabled)
{
    Host plain(0);
    ASSERT_TRUE(plain.Show());
    TraceCapture trace;
    QTest::mouseMove(plain.button, plain.centre());
    QTest::mouseClick(plain.button, Qt::LeftButton, {}, plain.centre());
    EXPECT_FALSE(plain.button->IsOutlineShown());
    EXPECT_LT(plain.topEdgeBrightness(), 40);
    EXPECT_TRUE(trace.Lines().isEmpty());
    plain.window.hide();

    Host host;
    ASSERT_TRUE(host.Show());
    host.button->setEnabled(false);
    QTest::mouseMove(host.button, host.centre());
    EXPECT_LT(host.topEdgeBrightness(), 40);
    // Enabled under the pointer: white caption, outline only at the next move.
    host.button->setEnabled(true);
    EXPECT_FALSE(host.button->IsOutlineShown());
    EXPECT_LT(host.topEdgeBrightness(), 40);
    QTest::mouseMove(host.button, host.centre() + QPoint(3, 0));
    EXPECT_GT(host.topEdgeBrightness(), 150);
}

TEST(CCustomBitmapButton, WorksFromTheKeyboardAndCarriesItsCaption)
{
    Host host;
    auto *edit = new QLineEdit(&host.window);
    edit->setGeometry(30, 120, 100, 24);
    host.button->setText(QStringLiteral("Cancel")); // a template's text
    host.button->SetCaption(QStringLiteral("CANCEL"));
    EXPECT_EQ(host.button->text(), QStringLiteral("CANCEL"));
    EXPECT_EQ(host.button->accessibleName(), QStringLiteral("CANCEL"));

    ASSERT_TRUE(host.Show());
    host.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host.window, 2000));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Tab);
    ASSERT_TRUE(host.button->hasFocus());
    QSignalSpy clicked(host.button, &QPushButton::clicked);
    QTest::keyClick(host.button, Qt::Key_Space);
    EXPECT_EQ(clicked.count(), 1);
}

// The focus mark: after Tab (and Shift+Tab) the dotted frame inside the
// face, on its left side where no caption is; not after a click, nor for
// focus given by the program, and gone when the focus leaves.
TEST(CCustomBitmapButton, ShowsAFocusMarkOnlyWhenTheFocusCameFromTheKeyboard)
{
    Host host;
    auto *before = new QLineEdit(&host.window);
    before->setGeometry(30, 120, 100, 24);
    auto *after = new QLineEdit(&host.window);
    after->setGeometry(200, 120, 100, 24);
    QWidget::setTabOrder(before, host.button);
    QWidget::setTabOrder(host.button, after);
    ASSERT_TRUE(host.Show());
    host.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host.window, 2000));
    // The left inner edge of the face, between its rounded corners.
    const DisplayScale s = DisplayScale::FromScreen();
    const QRect side(s.X(2), s.Y(10), s.X(5), host.button->height() - 2 * s.Y(10));
    auto markPixels = [&] { return uitest::CountColour(uitest::Grab(host.button), side, DIALOG_TEXT_COLOR); };
    auto markBrightness = [&] { return uitest::MaxBrightness(uitest::Grab(host.button), side); };

    EXPECT_LT(markBrightness(), 40);
    host.button->setFocus(); // by the program
    ASSERT_TRUE(host.button->hasFocus());
    EXPECT_FALSE(host.button->IsFocusMarkShown());
    EXPECT_LT(markBrightness(), 40);

    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(host.button->hasFocus());
    EXPECT_TRUE(host.button->IsFocusMarkShown());
    EXPECT_GT(markBrightness(), 150);
    EXPECT_GT(markPixels(), side.height() / 4);
    // The caption is still drawn, white, over the face.
    const QRect inner = host.button->rect().adjusted(s.X(20), 4, -s.X(20), -4);
    EXPECT_GT(uitest::CountColour(uitest::Grab(host.button), inner, DIALOG_TEXT_COLOR), 20);

    QTest::keyClick(host.button, Qt::Key_Tab);
    ASSERT_TRUE(after->hasFocus());
    EXPECT_LT(markBrightness(), 40);
    QTest::keyClick(after, Qt::Key_Backtab);
    ASSERT_TRUE(host.button->hasFocus());
    EXPECT_GT(markBrightness(), 150);

    // A click takes the focus from the keyboard's: no mark.
    after->setFocus();
    QTest::mouseClick(host.button, Qt::LeftButton, {}, host.centre());
    host.MoveAway();
    ASSERT_TRUE(host.button->hasFocus());
    EXPECT_FALSE(host.button->IsFocusMarkShown());
    EXPECT_LT(markBrightness(), 40);
}

} // namespace
