// Paints the images every build embeds, so that no picture is committed:
//   gen_images OUTDIR BOLD_FONT.ttf
// writes into OUTDIR
//   132.bmp 133.bmp 134.bmp 135.bmp   button faces, 135 x 33, 32 bpp
//   137.png 139.png 140.png           warning, information and error signs
//   144.png ... 147.png               word mark on the dialog grey, four sizes
//   148.png ... 151.png               word mark on black, four sizes
//   127.ico                           application icon, 16 to 256 pixels
// Every pixel is opaque: the background of each image is the colour of the
// surface it is drawn on. The word mark is drawn from the font file given, so
// the output does not depend on the fonts installed. Run it with
// QT_QPA_PLATFORM=offscreen.
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QString>
#include <QTransform>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

const QColor kDialogBack(68, 68, 68);
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);
const QColor kAccent(196, 18, 48);

// Corner radius of the button faces, in pixels.
constexpr qreal kFaceRadius = 6.0;

QImage blank(int w, int h, const QColor &back)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(back);
    return image;
}

void antialiased(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
}

// --- files ------------------------------------------------------------------

void put16(QByteArray &b, quint16 v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}

void put32(QByteArray &b, quint32 v)
{
    put16(b, quint16(v & 0xFFFF));
    put16(b, quint16(v >> 16));
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "gen_images: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// A 32-bpp bottom-up BMP with the 40-byte BITMAPINFOHEADER (BI_RGB); the
// fourth byte of every pixel is 255.
QByteArray bmp32(const QImage &source)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const quint32 pixelBytes = quint32(image.width()) * quint32(image.height()) * 4;
    QByteArray b;
    b.append("BM", 2);
    put32(b, 14 + 40 + pixelBytes);
    put32(b, 0);
    put32(b, 14 + 40);
    put32(b, 40);
    put32(b, quint32(image.width()));
    put32(b, quint32(image.height()));
    put16(b, 1);
    put16(b, 32);
    put32(b, 0); // BI_RGB
    put32(b, pixelBytes);
    put32(b, 3780); // 96 DPI in pixels per metre
    put32(b, 3780);
    put32(b, 0);
    put32(b, 0);
    for (int y = image.height() - 1; y >= 0; --y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            b.append(char(qBlue(line[x])));
            b.append(char(qGreen(line[x])));
            b.append(char(qRed(line[x])));
            b.append(char(255));
        }
    }
    return b;
}

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_RGB32).save(&buffer, "PNG");
    return bytes;
}

// An icon file holding one PNG per size (the form Windows Vista introduced;
// Qt's ICO reader reads it as well).
QByteArray ico(const std::vector<QImage> &images)
{
    std::vector<QByteArray> pngs;
    for (const QImage &image : images) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
        pngs.push_back(bytes);
    }
    QByteArray b;
    put16(b, 0);
    put16(b, 1); // icon
    put16(b, quint16(images.size()));
    quint32 offset = 6 + 16 * quint32(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int size = images[i].width();
        b.append(char(size >= 256 ? 0 : size));
        b.append(char(size >= 256 ? 0 : size));
        b.append(char(0)); // no palette
        b.append(char(0));
        put16(b, 1);  // planes
        put16(b, 32); // bits per pixel
        put32(b, quint32(pngs[i].size()));
        put32(b, offset);
        offset += quint32(pngs[i].size());
    }
    for (const QByteArray &bytes : pngs)
        b.append(bytes);
    return b;
}

// --- button faces -----------------------------------------------------------

QPainterPath roundedFace(const QRectF &r, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

// A rounded rectangle of FILL over the whole face; the corners outside it keep
// the dialog grey, so the face blends into the surface it stands on.
QImage face(const QColor &fill)
{
    QImage image = blank(135, 33, kDialogBack);
    QPainter p(&image);
    antialiased(p);
    p.setBrush(fill);
    p.drawPath(roundedFace(QRectF(0, 0, 135, 33), kFaceRadius));
    return image;
}

// Black, with a white one-pixel outline along the edge of the rounded face.
// Only its non-black pixels are ever drawn over a button: the outline and
// the grey corners outside it.
QImage hoverFace()
{
    QImage image = face(kBlack);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kWhite, 1.0));
    p.drawPath(roundedFace(QRectF(0.5, 0.5, 134, 32), kFaceRadius - 0.5));
    return image;
}

// --- signs ------------------------------------------------------------------

// A rounded triangle pointing up, filling W x H, with an exclamation mark.
QImage warningSign(int w, int h, const QColor &fill, const QColor &mark)
{
    QImage image = blank(w, h, kDialogBack);
    QPainter p(&image);
    antialiased(p);
    // The corners are arcs of radius r around the vertices of an inner
    // triangle; the arcs keep half a pixel from the image's edges.
    const qreal r = 4.5, m = 0.5;
    QPainterPath tri;
    tri.moveTo(w / 2.0, r + m);
    tri.lineTo(r + m, h - r - m);
    tri.lineTo(w - r - m, h - r - m);
    tri.closeSubpath();
    p.setBrush(fill);
    p.setPen(QPen(fill, 2 * r, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tri);
    // The mark: a tapered bar and a dot.
    p.setPen(Qt::NoPen);
    p.setBrush(mark);
    const qreal cx = w / 2.0;
    QPainterPath bar;
    bar.moveTo(cx - 3.2, h * 0.30);
    bar.lineTo(cx + 3.2, h * 0.30);
    bar.lineTo(cx + 2.0, h * 0.67);
    bar.lineTo(cx - 2.0, h * 0.67);
    bar.closeSubpath();
    p.drawPath(bar);
    p.drawRoundedRect(QRectF(cx - 3.2, h * 0.30 - 1.5, 6.4, 4.0), 2.0, 2.0);
    p.drawEllipse(QPointF(cx, h * 0.80), 3.4, 3.4);
    return image;
}

// A disc filling the image's height, centred.
QPainterPath disc(int w, int h)
{
    QPainterPath path;
    const qreal d = std::min(w, h) - 1.0;
    path.addEllipse(QRectF((w - d) / 2.0, (h - d) / 2.0, d, d));
    return path;
}

QImage informationSign(int w, int h, const QColor &fill)
{
    QImage image = blank(w, h, kDialogBack);
    QPainter p(&image);
    antialiased(p);
    p.setBrush(fill);
    p.drawPath(disc(w, h));
    p.setBrush(kWhite);
    const qreal cx = w / 2.0;
    p.drawEllipse(QPointF(cx, h * 0.28), 4.0, 4.0);
    p.drawRoundedRect(QRectF(cx - 3.5, h * 0.42, 7.0, h * 0.36), 2.0, 2.0);
    return image;
}

QImage errorSign(int w, int h, const QColor &fill)
{
    QImage image = blank(w, h, kDialogBack);
    QPainter p(&image);
    antialiased(p);
    p.setBrush(fill);
    p.drawPath(disc(w, h));
    const qreal cx = w / 2.0, cy = h / 2.0, arm = h * 0.20;
    p.setPen(QPen(kWhite, 6.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(cx - arm, cy - arm), QPointF(cx + arm, cy + arm));
    p.drawLine(QPointF(cx - arm, cy + arm), QPointF(cx + arm, cy - arm));
    return image;
}

// --- word mark --------------------------------------------------------------

// "Talvo" in the bold font, white, centred on BACK. The letters are drawn as
// outlines scaled so that the capital height is a whole number of pixels with
// the baseline on a pixel edge: the horizontal strokes stay crisp at every
// size.
QImage wordMark(const QRawFont &font, int w, int h, const QColor &back)
{
    const QString text = QStringLiteral("Talvo");
    QPainterPath path;
    qreal x = 0;
    const QList<quint32> glyphs = font.glyphIndexesForString(text);
    const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs);
    const qreal tracking = font.pixelSize() * 0.02;
    for (int i = 0; i < glyphs.size(); ++i) {
        path.addPath(font.pathForGlyph(glyphs[i]).translated(x, 0));
        x += advances[i].x() + tracking;
    }
    const qreal capHeight = font.capHeight(); // above the baseline (y = 0)
    const int capPixels = int(std::lround(h * 0.62));
    const qreal s = capPixels / capHeight;
    const QRectF bounds = path.boundingRect();
    const qreal textWidth = bounds.width() * s;
    const int baseline = (h + capPixels) / 2;
    QTransform t;
    t.translate((w - textWidth) / 2.0 - bounds.left() * s, baseline);
    t.scale(s, s);

    QImage image = blank(w, h, back);
    QPainter p(&image);
    antialiased(p);
    p.setBrush(kWhite);
    p.drawPath(t.map(path));
    return image;
}

// --- application icon -------------------------------------------------------

// A dark tile with the accent stripe of the main window's header and a bold
// white "T".
QImage appIcon(const QRawFont &font, int size)
{
    QImage image = blank(size, size, kDialogBack);
    QPainter p(&image);
    antialiased(p);
    const int stripe = std::max(2, size / 8);
    p.fillRect(QRect(0, 0, size, stripe), kAccent);
    const QList<quint32> glyphs = font.glyphIndexesForString(QStringLiteral("T"));
    QPainterPath path = font.pathForGlyph(glyphs.value(0));
    const QRectF b = path.boundingRect();
    const int capPixels = int(std::lround((size - stripe) * 0.64));
    const qreal s = capPixels / b.height();
    const int body = size - stripe;
    const int top = stripe + (body - capPixels + 1) / 2;
    QTransform t;
    t.translate(std::round((size - b.width() * s) / 2.0) - b.left() * s, top - b.top() * s);
    t.scale(s, s);
    p.setBrush(kWhite);
    p.drawPath(t.map(path));
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: gen_images OUTDIR BOLD_FONT.ttf\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    QRawFont bold(QString::fromLocal8Bit(argv[2]), 100, QFont::PreferNoHinting);
    if (!bold.isValid()) {
        std::fprintf(stderr, "gen_images: cannot load font %s\n", argv[2]);
        return 1;
    }
    auto path = [&out](const QString &name) { return out + QLatin1Char('/') + name; };

    bool ok = true;
    ok &= writeFile(path(QStringLiteral("132.bmp")), bmp32(face(kBlack)));
    ok &= writeFile(path(QStringLiteral("133.bmp")), bmp32(face(QColor(34, 34, 34))));
    ok &= writeFile(path(QStringLiteral("134.bmp")), bmp32(hoverFace()));
    ok &= writeFile(path(QStringLiteral("135.bmp")), bmp32(face(QColor(170, 170, 170))));

    ok &= writeFile(path(QStringLiteral("137.png")), png(warningSign(58, 51, QColor(255, 210, 77), QColor(34, 34, 34))));
    ok &= writeFile(path(QStringLiteral("139.png")), png(informationSign(50, 50, QColor(0, 127, 255))));
    ok &= writeFile(path(QStringLiteral("140.png")), png(errorSign(58, 51, QColor(255, 0, 0))));

    const QSize logoSizes[] = {{158, 26}, {198, 33}, {237, 39}, {316, 52}};
    for (int i = 0; i < 4; ++i) {
        const QSize s = logoSizes[i];
        ok &= writeFile(path(QStringLiteral("%1.png").arg(144 + i)), png(wordMark(bold, s.width(), s.height(), kDialogBack)));
        ok &= writeFile(path(QStringLiteral("%1.png").arg(148 + i)), png(wordMark(bold, s.width(), s.height(), kBlack)));
    }

    std::vector<QImage> icons;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icons.push_back(appIcon(bold, size));
    ok &= writeFile(path(QStringLiteral("127.ico")), ico(icons));
    return ok ? 0 : 1;
}
