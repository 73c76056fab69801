/*
 * Supplies the fonts, images and colours the windows draw with, taking fonts and pictures from the
 * program's resources. Two slow jobs can be started early on other threads: RegisterFonts joins
 * the one that reads the font configuration, and ApplicationIcon collects the images of the one
 * that decodes the icon. Without that head start both still do their work, only later. Fonts are
 * requested under one face name, which RegisterFonts redirects to the loaded family, so it has to
 * run before text is measured or drawn. The thread, the future and the family name are
 * function-local statics shared by these functions without locking.
 */
#include "ui/DialogLook.h"

#include "resources/ResourceStore.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QResource>
#include <QStringList>
#include <QWidget>
#include <QtMath>
#include <cstdint>
#include <fontconfig/fontconfig.h>
#include <future>
#include <thread>
#include <vector>

namespace {

const QString kDialogFace = QStringLiteral("Segoe UI");

// Windows' icon metrics (SM_CXICON, SM_CYICON).
constexpr int kIconSize = 32;

QString &substitute()
{
    static QString family;
    return family;
}

// Work of the start done on a thread of its own, waited for where its result
// is needed, or at the end of the program.
std::thread &fontConfiguration()
{
    static struct Holder
    {
        std::thread thread;
        ~Holder()
        {
            // Destroying a std::thread that is still joinable terminates the program, so a thread
            // that RegisterFonts never joined is waited for here.
            if (thread.joinable())
                thread.join();
        }
    } holder;
    return holder.thread;
}

std::future<std::vector<QImage>> &iconImages()
{
    static std::future<std::vector<QImage>> images;
    return images;
}

// Every image of the icon resource, in its order.
std::vector<QImage> DecodeIconImages()
{
    std::vector<QImage> images;
    const QByteArrayView bytes = ResourceStore::Find("ICON", IDR_MAINFRAME);
    // fromRawData does not copy: data, buffer and reader all work on the resource's own bytes and
    // must stay in scope together while images are read.
    QByteArray data = QByteArray::fromRawData(bytes.data(), bytes.size());
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    for (int i = 0; i < reader.imageCount(); ++i) {
        // The first image that cannot be reached ends the loop, and those already decoded are
        // kept. One that is reached but fails to decode is merely left out.
        if (!reader.jumpToImage(i))
            break;
        QImage image = reader.read();
        if (!image.isNull())
            images.push_back(std::move(image));
    }
    return images;
}

int addFont(const char *name)
{
    // The font's bytes where the program carries them: nothing is copied,
    // and only the pages the font database reads are brought in.
    const QResource font(QStringLiteral(":/FONT/%1").arg(QLatin1String(name)));
    // A compressed resource's data() would give the packed bytes, so such a font is loaded by its
    // file name and Qt unpacks it. Either way the result is a font id, or -1 on failure.
    if (!font.isValid() || font.compressionAlgorithm() != QResource::NoCompression || !font.data())
        return QFontDatabase::addApplicationFont(font.fileName());
    return QFontDatabase::addApplicationFontFromData(
        QByteArray::fromRawData(reinterpret_cast<const char *>(font.data()), static_cast<qsizetype>(font.size())));
}

} // namespace

namespace DialogLook {

void ReadFontConfigurationAhead()
{
    // Assigning to a thread that is still joinable would terminate the program, so a second call
    // before the join does nothing.
    if (!fontConfiguration().joinable())
        fontConfiguration() = std::thread([] { FcInit(); });
}

bool RegisterFonts()
{
    static bool done = false;
    static bool ok = false;
    if (done)
        return ok;
    // Set before the work, so a failed attempt is not repeated: later calls return the first
    // result.
    done = true;
    // The join comes before the font database is used, so that the configuration is not being read
    // by two threads at once. It also leaves nothing for the holder to join at exit.
    if (fontConfiguration().joinable())
        fontConfiguration().join();
    const int regular = addFont("NotoSansRegular");
    const int bold = addFont("NotoSansBold");
    ok = regular >= 0 && bold >= 0;
    // One loaded font is enough to set up the substitution, although ok is then false. If both ids
    // are -1 the list is empty and the face name is left without a substitute.
    const QStringList families = QFontDatabase::applicationFontFamilies(regular >= 0 ? regular : bold);
    if (!families.isEmpty()) {
        substitute() = families.first();
        QFont::insertSubstitution(kDialogFace, substitute());
    }
    return ok;
}

QString SubstituteFamily()
{
    return substitute();
}

int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
    std::int64_t d = denominator;
    std::int64_t p = product;
    // The sign is moved to the numerator so that d is positive and the rounding below has one case
    // for each sign of p.
    if (d < 0) {
        d = -d;
        p = -p;
    }
    const std::int64_t half = d / 2;
    // Adding half before the truncating division rounds to nearest: for 14 × 120 / 72, (1680 + 36)
    // / 72 gives 23. A negative p is negated first, so −3 / 2 becomes −((3 + 1) / 2) = −2, away
    // from zero.
    const std::int64_t result = p >= 0 ? (p + half) / d : -((-p + half) / d);
    return static_cast<int>(result);
}

int DialogFontHeight(int points, const DisplayScale &scale)
{
    const int pixelsPerInch = static_cast<int>(96.0 * static_cast<double>(scale.m_fScaleX));
    return -MulDiv(points, pixelsPerInch, 72);
}

QFont DialogFont(int points, int weight, const DisplayScale &scale)
{
    QFont font(kDialogFace);
    // setPixelSize needs a positive size, while DialogFontHeight returns a negative one.
    font.setPixelSize(-DialogFontHeight(points, scale));
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(false);
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QFont SmallTextFont(const DisplayScale &scale)
{
    return DialogFont(12, 400, scale);
}

QFont TextFont(const DisplayScale &scale)
{
    return DialogFont(14, 400, scale);
}

QFont HeadingFont(const DisplayScale &scale)
{
    return DialogFont(14, 700, scale);
}

QFont FitFont(const QFont &font, const QString &text, qreal room)
{
    const qreal advance = QFontMetricsF(font).horizontalAdvance(text);
    if (advance <= room || room <= 0)
        return font;
    constexpr int kNarrowest = 70;
    QFont fitted = font;
    const qreal factor = room / advance;
    // With an advance of 100 and room for 80 the factor is 0.8, so stretches from 80 down to 70
    // are tried. Each is measured because the width need not follow the stretch exactly.
    if (factor * 100 >= kNarrowest) {
        // Stretch is a whole percentage: the one that surely fits.
        for (int stretch = qFloor(100 * factor); stretch >= kNarrowest; --stretch) {
            fitted.setStretch(stretch);
            if (QFontMetricsF(fitted).horizontalAdvance(text) <= room)
                return fitted;
        }
    }
    fitted.setStretch(kNarrowest);
    // Reached when narrowing alone is not enough. A 20-pixel font at factor 0.5 starts at floor(20
    // × 0.5 × 100 / 70) = 14 pixels and shrinks until the text fits. At 1 pixel the font is
    // returned whether it fits or not. FONT must have its size set in pixels, since pixelSize() is
    // -1 for one set in points.
    int pixels = qMax(1, qFloor(font.pixelSize() * factor * 100 / kNarrowest));
    for (; pixels > 1; --pixels) {
        fitted.setPixelSize(pixels);
        if (QFontMetricsF(fitted).horizontalAdvance(text) <= room)
            break;
    }
    return fitted;
}

int PickLogoForScale(int base, float scale)
{
    // The comparisons are strict, so a scale of exactly 1.25 still picks base + 1 and exactly 1.5
    // picks base + 2.
    const double s = scale;
    int id = base;
    if (s > 1.0)
        id = base + 1;
    if (s > 1.25)
        id = base + 2;
    if (s > 1.5)
        id = base + 3;
    return id;
}

QImage LoadImage(const char *type, int number)
{
    const QByteArrayView bytes = ResourceStore::Find(type, number);
    if (bytes.isEmpty())
        return {};
    return QImage::fromData(bytes);
}

void DrawScaledImage(QPainter &painter, int number, int x, int y, const DisplayScale &scale)
{
    DrawScaledImage(painter, "PNG", number, x, y, scale);
}

void DrawScaledImage(QPainter &painter, const char *type, int number, int x, int y, const DisplayScale &scale)
{
    const QImage image = LoadImage(type, number);
    if (image.isNull())
        return;
    const QRect target(x, y, scale.X(image.width()), scale.Y(image.height()));
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, image);
    painter.restore();
}

QRect LogoRect(int base, int x, int y, const DisplayScale &scale)
{
    // The size of the 96-DPI image, read without decoding it.
    const QByteArrayView bytes = ResourceStore::Find("PNG", base);
    QByteArray data = QByteArray::fromRawData(bytes.data(), bytes.size());
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    const QSize size = QImageReader(&buffer).size();
    if (!size.isValid())
        return {};
    return QRect(x, y, scale.X(size.width()), scale.Y(size.height()));
}

void DrawLogo(QPainter &painter, int base, int x, int y, const DisplayScale &scale)
{
    const QRect target = LogoRect(base, x, y, scale);
    // The target comes from the base image, but the pixels come from the variant chosen for the
    // scale. If that variant is missing nothing is drawn; there is no return to the base image.
    const QImage image = LoadImage("PNG", PickLogoForScale(base, scale.m_fScaleX));
    if (image.isNull() || target.isEmpty())
        return;
    painter.save();
    // Smoothing is needed only when the variant's size differs from the target's.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, image.size() != target.size());
    painter.drawImage(target, image);
    painter.restore();
}

void DecodeApplicationIconAhead()
{
    if (!iconImages().valid())
        iconImages() = std::async(std::launch::async, DecodeIconImages);
}

QIcon ApplicationIcon()
{
    // get() empties the future, so the images decoded ahead serve one call and a later call
    // decodes again on the calling thread. It blocks if the decoding is still running.
    std::vector<QImage> images = iconImages().valid() ? iconImages().get() : DecodeIconImages();
    QIcon icon;
    // The worker delivers QImages because QPixmap belongs to the user-interface thread; the
    // conversion is made here.
    for (QImage &image : images)
        icon.addPixmap(QPixmap::fromImage(std::move(image)));
    return icon;
}

void ApplyDialogColours(QWidget *widget)
{
    QPalette palette = widget->palette();
    // Disabled text keeps the style's greyed colour.
    palette.setColor(QPalette::Window, QColor(DIALOG_BACK_COLOR));
    palette.setColor(QPalette::Active, QPalette::WindowText, QColor(DIALOG_TEXT_COLOR));
    palette.setColor(QPalette::Inactive, QPalette::WindowText, QColor(DIALOG_TEXT_COLOR));
    widget->setPalette(palette);
    // A child widget does not fill its background with the palette's Window colour unless this is
    // set.
    widget->setAutoFillBackground(true);
}

void EraseBackground(QPainter &painter, const QRect &rect)
{
    painter.fillRect(rect, QColor(DIALOG_BACK_COLOR));
}

void PaintMinimized(QPainter &painter, const QRect &client, const QIcon &icon)
{
    EraseBackground(painter, client);
    // The added 1 puts an odd spare pixel on the left: a client 33 wide gives x = 1.
    const int x = (client.width() - kIconSize + 1) / 2;
    const int y = (client.height() - kIconSize + 1) / 2;
    icon.paint(&painter, QRect(client.left() + x, client.top() + y, kIconSize, kIconSize));
}

} // namespace DialogLook
