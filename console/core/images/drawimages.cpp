// Draws the console's pictures into a folder; run by the build, so that no picture file is
// kept in the source tree.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>

namespace {

// The suite's mark: a blue ring with two shafts, for the icon and the splash.
void drawMark(QPainter &p, const QRectF &r)
{
    // Saved here and restored at the end, so the caller's pen, brush and render hints survive the
    // call.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Sizes in the mark are fractions of the rectangle, so it keeps its proportions from the 30
    // pixel picture to the 140 pixel one.
    QRadialGradient g(r.center(), r.width() / 2);
    g.setColorAt(0, QColor(90, 170, 240));
    g.setColorAt(1, QColor(20, 70, 150));
    p.setBrush(g);
    p.setPen(QPen(QColor(10, 40, 90), r.width() / 24));
    // The pen straddles the edge of the ellipse, so the inset must exceed half the pen width. At
    // 48 pixels the inset is 2.4 and the pen 2 wide, which puts 1 pixel outside the ellipse and
    // still inside the rectangle.
    p.drawEllipse(r.adjusted(r.width() / 20, r.height() / 20, -r.width() / 20, -r.height() / 20));
    p.setBrush(QColor(245, 245, 250));
    p.setPen(Qt::NoPen);
    // At a width of 140, d is 28: the two light discs have a radius of 19.6 and centres 56 apart,
    // which leaves a gap of 16.8 between them.
    const qreal d = r.width() / 5;
    p.drawEllipse(QPointF(r.center().x() - d, r.center().y()), d * 0.7, d * 0.7);
    p.drawEllipse(QPointF(r.center().x() + d, r.center().y()), d * 0.7, d * 0.7);
    p.setBrush(QColor(20, 70, 150));
    // The dark centres share the middle points of the light discs and must be painted after them,
    // or the discs would cover them.
    p.drawEllipse(QPointF(r.center().x() - d, r.center().y()), d * 0.25, d * 0.25);
    p.drawEllipse(QPointF(r.center().x() + d, r.center().y()), d * 0.25, d * 0.25);
    p.restore();
}

// Runs from the top colour at y 0 to the bottom colour at y h; the colour is the same along a row.
QImage gradient(int w, int h, const QColor &top, const QColor &bottom)
{
    // A new QImage holds undefined pixels. No fill is needed here because fillRect covers the
    // whole image with opaque colours.
    QImage img(w, h, QImage::Format_ARGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(img.rect(), g);
    return img;
}

QImage icon(int size)
{
    QImage img(size, size, QImage::Format_ARGB32);
    // The mark leaves the corners untouched, so without this fill they would show whatever the
    // memory held.
    img.fill(Qt::transparent);
    QPainter p(&img);
    drawMark(p, QRectF(0, 0, size, size));
    return img;
}

// The mark takes x 40 to 180. The two text boxes start at x 200, end 20 pixels short of the right
// edge, and stack without overlap: y 110 to 170, then 170 to 210.
QImage splash()
{
    QImage img = gradient(560, 320, QColor(235, 242, 250), QColor(190, 210, 235));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    drawMark(p, QRectF(40, 90, 140, 140));
    QFont f;
    f.setPointSize(26);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(20, 50, 110));
    p.drawText(QRect(200, 110, 340, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Velmora"));
    f.setPointSize(12);
    f.setBold(false);
    // The painter keeps its own copy of the font, so changes to f take effect only once it is set
    // again.
    p.setFont(f);
    p.drawText(QRect(200, 170, 340, 40), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Servo drive console"));
    return img;
}

// A small tree icon: a folder or a sheet in the given colour.
QImage treeIcon(const QColor &colour, bool folder)
{
    // JPG, the format these icons are saved in, has no transparency, hence an opaque image on
    // white.
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(colour.darker(150));
    p.setBrush(colour);
    if (folder) {
        QPainterPath path;
        // The outline starts with the tab, one pixel higher than the body: its top runs at y 4 up
        // to x 6, then slopes to y 5 at x 7.
        path.moveTo(1, 4);
        path.lineTo(6, 4);
        path.lineTo(7, 5);
        path.lineTo(15, 5);
        path.lineTo(15, 14);
        path.lineTo(1, 14);
        path.closeSubpath();
        p.drawPath(path);
    } else {
        p.drawRect(3, 1, 10, 14);
        p.setPen(Qt::white);
        // Gives four text lines, at y 4, 7, 10 and 13, inside the sheet that spans y 1 to 15.
        for (int y = 4; y < 14; y += 3)
            p.drawLine(5, y, 11, y);
    }
    return img;
}

// The format is passed explicitly, so the file's suffix does not decide the encoding. A failure is
// reported with its path and returned; the caller decides whether to go on.
bool save(const QImage &img, const QString &dir, const QString &name, const char *format)
{
    const QString path = dir + QLatin1Char('/') + name;
    if (!img.save(path, format)) {
        QTextStream(stderr) << "cannot write " << path << '\n';
        return false;
    }
    return true;
}

} // namespace

// Exit codes: 0 when every picture was written, 1 when at least one save failed, 2 when no folder
// was given.
int main(int argc, char **argv)
{
    // Drawing text on a QImage needs the font system, which exists only once a QGuiApplication
    // does.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        QTextStream(stderr) << "usage: draw-images <output folder>\n";
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    // Creates missing parent folders too, and accepts a folder that already exists.
    QDir().mkpath(dir);

    bool ok = true;
    // The &= evaluates its right side even when ok is already false, so one failed save does not
    // stop the later pictures from being tried.
    ok &= save(splash(), dir, QStringLiteral("load.png"), "PNG");
    ok &= save(icon(48), dir, QStringLiteral("48x48.ico"), "ICO");
    ok &= save(gradient(400, 240, QColor(250, 250, 255), QColor(222, 232, 245)), dir,
               QStringLiteral("backgroud.png"), "PNG");
    ok &= save(gradient(400, 240, QColor(252, 252, 255), QColor(230, 238, 248)), dir,
               QStringLiteral("backgroud1.png"), "PNG");
    ok &= save(gradient(400, 240, QColor(245, 250, 255), QColor(210, 225, 240)), dir,
               QStringLiteral("backgroud2.png"), "PNG");
    ok &= save(gradient(600, 24, QColor(236, 240, 246), QColor(205, 214, 228)), dir,
               QStringLiteral("log21.png"), "PNG");
    ok &= save(icon(140), dir, QStringLiteral("log5.png"), "PNG");
    ok &= save(icon(30), dir, QStringLiteral("123456.png"), "PNG");
    ok &= save(treeIcon(QColor(60, 120, 200), false), dir, QStringLiteral("1.jpg"), "JPG");
    ok &= save(treeIcon(QColor(230, 180, 60), true), dir, QStringLiteral("2.jpg"), "JPG");
    ok &= save(treeIcon(QColor(90, 170, 90), true), dir, QStringLiteral("3.jpg"), "JPG");
    return ok ? 0 : 1;
}
