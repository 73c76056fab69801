// The shared look: display scale, fonts, images and their drawing, dialog
// units, probed at the DPI the run was started with (96, 120 or 144).
#include "resources/ResourceStore.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CTemplateDialog.h"
#include "ui/DialogLook.h"
#include "ui/DialogTemplate.h"
#include "ui/DisplayScale.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <map>

using namespace DialogLook;

namespace {

// Reads the factors from the live screen, for the tests that must agree with the DPI of the run.
// Tests that walk a table of DPIs build their scales with FromDpi instead, so their numbers do not
// depend on the screen.
DisplayScale screenScale()
{
    return DisplayScale::FromScreen();
}

TEST(DisplayScale, FollowsTheScreensLogicalDpi)
{
    const int dpi = uitest::ExpectedDpi();
    // Asserted rather than expected: with another DPI on the screen, the factors compared below
    // would fail for a reason that has nothing to do with DisplayScale.
    ASSERT_EQ(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchX()), dpi)
        << "the run did not get the DPI it was registered for";
    ASSERT_DOUBLE_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 1.0) << "Qt scales a second time";
    const DisplayScale scale = screenScale();
    // 96 DPI is factor 1, so 120 gives 1.25 and 144 gives 1.5.
    EXPECT_FLOAT_EQ(scale.m_fScaleX, dpi / 96.0f);
    EXPECT_FLOAT_EQ(scale.m_fScaleY, dpi / 96.0f);
}

TEST(DisplayScale, TruncatesEachAxisWithItsOwnFactor)
{
    // The axes get different factors, 1.25 across and 1.5 down, so that a mix-up shows: 26 down is
    // 39, but with the horizontal factor it would be 32.
    const DisplayScale s = DisplayScale::FromDpi(120, 144);
    EXPECT_EQ(s.X(158), 197); // 197.5
    EXPECT_EQ(s.Y(26), 39);
    // 168.75 and 49.5 are cut, not rounded; rounding would give 169 by 50.
    EXPECT_EQ(s.Size(135, 33), QSize(168, 49));
    // The four arguments are edges, and each edge is scaled and cut by itself: 593.75, 397.5,
    // 762.5 and 447 become 593, 397, 762 and 447. QRect's second point is the last pixel inside,
    // hence 761 and 446. The result is 169 by 50, one more each way than Size gives for the same
    // 135 by 33.
    EXPECT_EQ(s.Rect(475, 265, 610, 298), QRect(QPoint(593, 397), QPoint(761, 446)));
    const DisplayScale small = DisplayScale::FromDpi(72, 72);
    EXPECT_EQ(small.X(135), 101); // 101.25: below 96 DPI images shrink
}

struct FontRow
{
    int dpi;
    // Negative, as lfHeight is when it means the height of the characters and not of the whole
    // cell.
    int small, text; // lfHeight of 12 and 14 points
};

TEST(DialogFont, HeightsFollowTheHorizontalDpiOnly)
{
    // Points times DPI over 72, rounded to the nearest pixel, unlike the lengths above, which are
    // cut: 14 points at 96 DPI are 18.67, so 19, and at 120 DPI 23.33, so 23.
    const FontRow rows[] = {{96, -16, -19}, {120, -20, -23}, {144, -24, -28},
                            {168, -28, -33}, {192, -32, -37}, {240, -40, -47}};
    for (const FontRow &row : rows) {
        SCOPED_TRACE(row.dpi);
        // The vertical DPI changes while the expected heights stay the same; a height taken from
        // the vertical factor fails at 72 in each row.
        for (int dpiY : {72, row.dpi, 192}) {
            const DisplayScale s = DisplayScale::FromDpi(row.dpi, dpiY);
            EXPECT_EQ(DialogFontHeight(12, s), row.small);
            EXPECT_EQ(DialogFontHeight(14, s), row.text);
            // A QFont takes its pixel size as a positive number, so the sign is turned: -16
            // becomes 16.
            EXPECT_EQ(SmallTextFont(s).pixelSize(), -row.small);
            EXPECT_EQ(TextFont(s).pixelSize(), -row.text);
            EXPECT_EQ(HeadingFont(s).pixelSize(), -row.text);
        }
    }
}

TEST(DialogFont, SegoeUiResolvesToTheEmbeddedFontAtTheTablesPixelSize)
{
    const DisplayScale s = screenScale();
    const int dpi = uitest::ExpectedDpi();
    const int small = MulDiv(12, dpi, 72);
    const int text = MulDiv(14, dpi, 72);
    // The plain numbers check MulDiv itself, which the later comparisons rely on. A DPI that is
    // not in the map makes at() throw, so a run at a new DPI needs its entry here and in the next
    // line.
    ASSERT_EQ(small, (std::map<int, int>{{96, 16}, {120, 20}, {144, 24}, {168, 28}, {192, 32}, {240, 40}}.at(dpi)));
    ASSERT_EQ(text, (std::map<int, int>{{96, 19}, {120, 23}, {144, 28}, {168, 33}, {192, 37}, {240, 47}}.at(dpi)));
    ASSERT_EQ(SubstituteFamily(), QStringLiteral("Noto Sans"));

    // QFontInfo describes the font that was really matched, while QFont only repeats what was
    // asked for; a failed substitution would show here.
    const QFontInfo smallInfo(SmallTextFont(s));
    EXPECT_EQ(smallInfo.family(), QStringLiteral("Noto Sans"));
    EXPECT_EQ(smallInfo.pixelSize(), small);
    EXPECT_FALSE(smallInfo.bold());

    const QFontInfo heading(HeadingFont(s));
    EXPECT_EQ(heading.family(), QStringLiteral("Noto Sans"));
    EXPECT_EQ(heading.pixelSize(), text);
    EXPECT_TRUE(heading.bold());

    // Drawn letters have the size asked for: a capital of Noto Sans is 0.714 em.
    QImage canvas(200, 60, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    {
        // The block ends the painter before the pixels are read.
        QPainter p(&canvas);
        p.setFont(TextFont(s));
        p.setPen(Qt::white);
        p.drawText(10, 45, QStringLiteral("H"));
    }
    int top = -1, bottom = -1;
    // Finds the first and last row with a bright pixel: top is set once, bottom moves on with each
    // later hit. The threshold leaves out the faint edge pixels of smoothed letters.
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (uitest::Brightness(canvas.pixel(x, y)) > 128) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
    // Both rows count, hence the + 1. At 96 DPI the letter should be 0.714 * 19 = 13.57 pixels
    // high, so 13 or 14 rows pass. If nothing was drawn, both stay -1, the height comes out as 1
    // and the check fails.
    EXPECT_NEAR(bottom - top + 1, 0.714 * text, 1.0);
}

TEST(PickLogoForScale, StepsAboveEachThreshold)
{
    // A threshold still belongs to the lower step: 120 DPI gives offset 1 and 121 gives 2. Above
    // 144 the offset stays at 3 however large the scale grows, as 288 shows.
    const struct
    {
        int dpi;
        int offset;
    } rows[] = {{72, 0}, {96, 0}, {97, 1}, {100, 1}, {120, 1}, {121, 2}, {144, 2}, {145, 3}, {192, 3}, {288, 3}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.dpi);
        EXPECT_EQ(PickLogoForScale(LogoOnBlack, DisplayScale::FromDpi(row.dpi, row.dpi).m_fScaleX),
                  LogoOnBlack + row.offset);
    }
}

// Images without an alpha channel pass, since the conversion gives them alpha 255. A null image
// has no pixels to test and passes too, so callers must rule it out first.
bool opaque(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(argb.pixel(x, y)) != 255)
                return false;
    return true;
}

TEST(ImageResources, HaveTheirSizesColoursAndNoTransparency)
{
    const struct
    {
        const char *type;
        int number;
        QSize size;
        QRgb corner; // the surface the image stands on
        QRgb mark;   // a colour of the picture itself
    } rows[] = {
        {"BITMAP", 132, {135, 33}, DIALOG_BACK_COLOR, qRgb(0, 0, 0)},
        {"BITMAP", 133, {135, 33}, DIALOG_BACK_COLOR, qRgb(34, 34, 34)},
        {"BITMAP", 134, {135, 33}, DIALOG_BACK_COLOR, qRgb(255, 255, 255)},
        {"BITMAP", 135, {135, 33}, DIALOG_BACK_COLOR, qRgb(170, 170, 170)},
        {"PNG", 137, {58, 51}, DIALOG_BACK_COLOR, qRgb(255, 210, 77)},
        {"PNG", 139, {50, 50}, DIALOG_BACK_COLOR, qRgb(0, 127, 255)},
        {"PNG", 140, {58, 51}, DIALOG_BACK_COLOR, qRgb(255, 0, 0)},
        {"PNG", 144, {158, 26}, DIALOG_BACK_COLOR, qRgb(255, 255, 255)},
        {"PNG", 145, {198, 33}, DIALOG_BACK_COLOR, qRgb(255, 255, 255)},
        {"PNG", 146, {237, 39}, DIALOG_BACK_COLOR, qRgb(255, 255, 255)},
        {"PNG", 147, {316, 52}, DIALOG_BACK_COLOR, qRgb(255, 255, 255)},
        {"PNG", 148, {158, 26}, qRgb(0, 0, 0), qRgb(255, 255, 255)},
        {"PNG", 149, {198, 33}, qRgb(0, 0, 0), qRgb(255, 255, 255)},
        {"PNG", 150, {237, 39}, qRgb(0, 0, 0), qRgb(255, 255, 255)},
        {"PNG", 151, {316, 52}, qRgb(0, 0, 0), qRgb(255, 255, 255)},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.number);
        const QImage image = LoadImage(row.type, row.number);
        // Must stop the row here: the size, opacity and pixel checks below need a real image.
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), row.size);
        EXPECT_TRUE(opaque(image));
        // The mask drops the alpha byte, so only red, green and blue are compared.
        EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, row.corner & 0xFFFFFF);
        EXPECT_EQ(image.pixel(image.width() - 1, image.height() - 1) & 0xFFFFFF, row.corner & 0xFFFFFF);
        EXPECT_GT(uitest::CountColour(image, image.rect(), row.mark), 20);
    }
    // The faces are 32-bpp bitmaps.
    const QByteArrayView face = ResourceStore::Find("BITMAP", IDB_BUTTON_NORMAL);
    // In a BMP file the bits per pixel stand in bytes 28 and 29, low byte first, so 30 bytes must
    // be there before byte 28 is read.
    ASSERT_GE(face.size(), 30);
    EXPECT_EQ(face.first(2), QByteArrayView("BM"));
    EXPECT_EQ(quint8(face[28]), 32);
    // The hover face is black inside its outline.
    const QImage hover = LoadImage("BITMAP", IDB_BUTTON_HOVER);
    // Column 67, row 16 is the middle of the 135 by 33 face; row 0 of the same column lies on the
    // outline.
    EXPECT_EQ(hover.pixel(67, 16) & 0xFFFFFF, 0u);
    EXPECT_EQ(hover.pixel(67, 0) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(DrawLogo, UsesTheImageMadeForTheScaleAtTheBaseSizeTimesTheScale)
{
    const struct
    {
        int dpi;
        QSize size;
        int exact; // the stored image drawn pixel for pixel, or 0 where it is resampled
    } rows[] = {{96, {158, 26}, 0}, {120, {197, 32}, 1}, {144, {237, 39}, 2},
                {168, {276, 45}, 0}, {192, {316, 52}, 3}, {240, {395, 65}, 0}};
    for (int base : {LogoOnGrey, LogoOnBlack}) {
        for (const auto &row : rows) {
            SCOPED_TRACE(testing::Message() << base << " at " << row.dpi);
            const DisplayScale s = DisplayScale::FromDpi(row.dpi, row.dpi);
            EXPECT_EQ(LogoRect(base, 7, 9, s), QRect(QPoint(7, 9), row.size));
            // Large enough for the biggest row: 7 + 395 = 402 across and 9 + 65 = 74 down.
            QImage canvas(420, 90, QImage::Format_RGB32);
            // Blue marks what has not been painted; the counts below depend on the logo having no
            // pixel of exactly this colour.
            canvas.fill(qRgb(0, 0, 255));
            {
                QPainter p(&canvas);
                DrawLogo(p, base, 7, 9, s);
            }
            const QRect drawn(QPoint(7, 9), row.size);
            // Exactly the rectangle is covered, and the word mark is in it.
            EXPECT_EQ(uitest::CountColour(canvas, drawn, qRgb(0, 0, 255)), 0);
            // With no blue left inside the rectangle, this total proves that nothing was painted
            // outside it. At 96 DPI, 37800 - 158 * 26 leaves 33692 blue pixels.
            EXPECT_EQ(uitest::CountColour(canvas, canvas.rect(), qRgb(0, 0, 255)),
                      canvas.width() * canvas.height() - row.size.width() * row.size.height());
            EXPECT_GT(uitest::MaxBrightness(canvas, drawn), 200);
            const int picked = PickLogoForScale(base, s.m_fScaleX);
            // The 96 DPI row carries 0 like the resampled rows, so it is named separately; there
            // the base image itself must be picked.
            if (row.dpi == 96 || row.exact) {
                EXPECT_EQ(picked, base + (row.dpi == 96 ? 0 : row.exact));
                // Pixels can be compared one for one only if the stored image has the size of the
                // rectangle; otherwise it is stretched to fit.
                if (LoadImage("PNG", picked).size() == row.size) {
                    EXPECT_TRUE(uitest::HoldsExactly(canvas, LoadImage("PNG", picked), {7, 9}));
                }
            }
        }
    }
}

TEST(ApplicationIcon, HoldsTheUsualSizes)
{
    const QIcon icon = ApplicationIcon();
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    // Further sizes in the icon do no harm; only a missing one fails.
    for (int size : {16, 32, 48, 256})
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
}

TEST(DrawScaledImage, StretchesToTheTruncatedScaledSizeAtTheGivenCorner)
{
    const DisplayScale s = screenScale();
    const int w = s.X(158), h = s.Y(26);
    QImage canvas(440, 120, QImage::Format_RGB32); // room for 250 %
    canvas.fill(Qt::black);
    {
        QPainter p(&canvas);
        DrawScaledImage(p, LogoOnGrey, 11, 17, s);
    }
    const QRgb grey = DIALOG_BACK_COLOR & 0xFFFFFF;
    // The corner pixels just inside must be painted and their neighbours just outside must stay
    // black, which fixes position and size to the pixel. At 96 DPI the image covers columns 11 to
    // 168 and rows 17 to 42.
    EXPECT_EQ(canvas.pixel(11, 17) & 0xFFFFFF, grey);
    EXPECT_EQ(canvas.pixel(11 + w - 1, 17 + h - 1) & 0xFFFFFF, grey);
    EXPECT_EQ(canvas.pixel(10, 17) & 0xFFFFFF, 0u);
    EXPECT_EQ(canvas.pixel(11, 16) & 0xFFFFFF, 0u);
    EXPECT_EQ(canvas.pixel(11 + w, 17 + h - 1) & 0xFFFFFF, 0u);
    EXPECT_EQ(canvas.pixel(11 + w - 1, 17 + h) & 0xFFFFFF, 0u);
    EXPECT_GT(uitest::CountColour(canvas, QRect(11, 17, w, h), qRgb(255, 255, 255)), 50);
    // A missing image draws nothing.
    QImage untouched(50, 50, QImage::Format_RGB32);
    untouched.fill(Qt::black);
    {
        QPainter p(&untouched);
        DrawScaledImage(p, 9999, 0, 0, s);
    }
    EXPECT_EQ(uitest::CountColour(untouched, untouched.rect(), qRgb(0, 0, 0)), 50 * 50);
}

TEST(PaintMinimized, CentresTheIconOnTheErasedClientArea)
{
    QImage canvas(101, 80, QImage::Format_RGB32);
    // White, so that the back colour found at the corner below can only come from PaintMinimized
    // erasing the area.
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        PaintMinimized(p, canvas.rect(), ApplicationIcon());
    }
    // (101 − 32 + 1) / 2 = 35, (80 − 32 + 1) / 2 = 24; the icon's top rows
    // are its red stripe.
    const QRgb accent = qRgb(196, 18, 48);
    EXPECT_EQ(canvas.pixel(35, 24) & 0xFFFFFF, accent & 0xFFFFFF);
    // The icon is 32 pixels wide, so its last column is 35 + 31.
    EXPECT_EQ(canvas.pixel(35 + 31, 24) & 0xFFFFFF, accent & 0xFFFFFF);
    EXPECT_EQ(canvas.pixel(34, 24) & 0xFFFFFF, DIALOG_BACK_COLOR & 0xFFFFFF);
    EXPECT_EQ(canvas.pixel(35, 23) & 0xFFFFFF, DIALOG_BACK_COLOR & 0xFFFFFF);
    EXPECT_EQ(canvas.pixel(0, 0) & 0xFFFFFF, DIALOG_BACK_COLOR & 0xFFFFFF);
}

// At 96 DPI a unit is 1.5 pixels across and 1.625 down, and the fraction is cut last: 427 units at
// 192 DPI are 1281 pixels, not twice the 640 of 96 DPI. For the rectangle at the end, the top edge
// 22 falls on 35 and the bottom edge 39 on 63, so the height is 28; 17 units converted alone would
// give 27.
TEST(DialogTemplate, DialogUnitsScaleWithTheDisplayNotWithTheFont)
{
    DialogTemplate main;
    main.cx = 427;
    main.cy = 197;
    const struct
    {
        int dpi;
        QSize size;
    } rows[] = {{96, {640, 320}}, {120, {800, 400}}, {144, {960, 480}}, {192, {1281, 640}}};
    for (const auto &row : rows)
        EXPECT_EQ(main.PixelSize(DisplayScale::FromDpi(row.dpi, row.dpi)), row.size) << row.dpi;
    // Rectangles convert by their edges.
    EXPECT_EQ(DialogTemplate::MapDialogRect(91, 22, 250, 17, DisplayScale::FromDpi(96, 96)),
              QRect(136, 35, 375, 28));
}

TEST(CTemplateDialog, HasTheLooksSurfaceWhiteLabelsAndEndsWithIdcancelOnEsc)
{
    DialogTemplate t;
    t.strCaption = QStringLiteral("Test");
    t.cx = 200;
    t.cy = 100;
    CTemplateDialog dialog(t);
    const DisplayScale s = screenScale();
    EXPECT_EQ(dialog.size(), QSize(DialogTemplate::UnitsToPixelsX(200, s), DialogTemplate::UnitsToPixelsY(100, s)));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Test"));
    EXPECT_FALSE(dialog.windowIcon().isNull());

    // The dialog is the label's parent and deletes it. Only font and geometry are set here, so the
    // white text counted below comes from the dialog's own look.
    auto *label = new QLabel(QStringLiteral("IIIIIIII"), &dialog);
    label->setFont(TextFont(s));
    label->setGeometry(dialog.MapDialogRect(10, 10, 100, 20));
    ASSERT_TRUE(uitest::ShowAndWait(&dialog));
    const QImage image = uitest::Grab(&dialog);
    // This pixel lies outside the label, which starts 10 units in, so it shows the bare surface.
    EXPECT_EQ(image.pixel(2, 2) & 0xFFFFFF, DIALOG_BACK_COLOR & 0xFFFFFF);
    EXPECT_GT(uitest::CountColour(image, label->geometry(), DIALOG_TEXT_COLOR), 20);
    // ShowAndWait left the dialog open; it is hidden so that the modal run starts from a closed
    // one.
    dialog.hide();

    const int result = uitest::RunModal(dialog, [](CTemplateDialog &d) { QTest::keyClick(&d, Qt::Key_Escape); });
    EXPECT_EQ(result, IDCANCEL);
    // The same dialog object runs a second time, so it must also be able to open again after Esc
    // has ended it.
    const int closed = uitest::RunModal(dialog, [](CTemplateDialog &d) { d.close(); });
    EXPECT_EQ(closed, IDCANCEL);
}

} // namespace
