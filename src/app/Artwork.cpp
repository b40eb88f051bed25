/*
 * Draws the program's pictures in code: button icons, the program icon and the splash picture.
 * Button and program pictures are described on a square of 20 units, and the painter is scaled to
 * the wanted number of pixels, so one description serves every size. ButtonIcon looks up a drawing
 * function by button name, Draw runs it on a transparent pixmap and Disabled derives the greyed
 * variant. The small shape helpers share the painter's pen and brush, so the order of calls within
 * a drawing matters.
 */
#include "app/Artwork.h"

#include <QPainter>
#include <QPainterPath>
#include <functional>
#include <map>

namespace {

// Side of the drawing square in units; the coordinates of the glyphs and of ProgramPicture assume
// it.
constexpr int Size = 20;

// A closed envelope with its flap.
void Envelope(QPainter& p, QRectF r, QColor fill)
{
    p.setBrush(fill);
    p.drawRect(r);
    QPainterPath flap;
    flap.moveTo(r.topLeft());
    // The tip of the flap lies at 60 % of the height: for the rectangle {2, 8, 16, 10} that is
    // (10, 14).
    flap.lineTo(r.center().x(), r.top() + r.height() * 0.6);
    flap.lineTo(r.topRight());
    // Without this the open path would be filled as a triangle. The brush stays off after the
    // call, so a shape drawn next must set its own.
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
}

// A page with its upper right corner cut off by 4 units and lines of writing every 3 units. For
// {4, 2, 12, 16} the lines fall at y = 7, 10 and 13; 16 is already too near the bottom. The
// outline uses the current pen, the filling is white.
void Sheet(QPainter& p, QRectF r)
{
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - 4, r.top());
    path.lineTo(r.right(), r.top() + 4);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(path);
    for (double y = r.top() + 5; y < r.bottom() - 2; y += 3)
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
}

void Arrow(QPainter& p, QPointF from, QPointF to, QColor color)
{
    QPen pen(color, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.drawLine(from, to);
    // Runs from the tip back along the shaft, so each barb is this line shortened to 5 units and
    // turned 35 degrees to one side. For an arrow pointing down the line has angle 90, and the
    // barbs 125 and 55.
    const QLineF line(to, from);
    QLineF a = line;
    a.setLength(5);
    a.setAngle(line.angle() + 35);
    QLineF b = line;
    b.setLength(5);
    b.setAngle(line.angle() - 35);
    p.drawLine(a);
    p.drawLine(b);
    // The colour was only for the arrow; whatever follows gets the black pen that Draw starts
    // with.
    p.setPen(QPen(Qt::black, 1));
}

// Outline, lid and ribs use the current pen, so a caller wanting a coloured mark changes the pen
// afterwards.
void Bin(QPainter& p, QColor fill)
{
    p.setBrush(fill);
    QPainterPath body;
    body.moveTo(5, 6);
    body.lineTo(15, 6);
    body.lineTo(14, 18);
    body.lineTo(6, 18);
    body.closeSubpath();
    p.drawPath(body);
    p.drawLine(QPointF(3.5, 5), QPointF(16.5, 5));
    p.drawRect(QRectF(8, 3, 4, 2));
    p.drawLine(QPointF(8.5, 8), QPointF(8.5, 16));
    p.drawLine(QPointF(11.5, 8), QPointF(11.5, 16));
}

const QColor Yellow(250, 220, 120);
const QColor Paper(255, 255, 235);
const QColor Blue(40, 90, 200);
const QColor Green(30, 140, 60);
const QColor Red(200, 40, 40);

using TGlyph = std::function<void(QPainter&)>;

// The table is built on the first call and kept for the life of the program. A drawing function is
// handed a painter already scaled to 20 units, with a black pen of width 1 and no brush; it may
// leave both changed, since each picture gets a new painter.
const std::map<std::string, TGlyph>& Glyphs()
{
    static const std::map<std::string, TGlyph> glyphs = {
        {"SpeedButton1",
         [](QPainter& p) {
             Sheet(p, {4, 2, 12, 16});
             // The pen changes only after the sheet is drawn, which keeps the outline black and
             // makes the plus sign green.
             p.setPen(QPen(Green, 2));
             p.drawLine(14, 13, 14, 19);
             p.drawLine(11, 16, 17, 16);
         }},
        {"OpenBtn",
         [](QPainter& p) {
             p.setBrush(Yellow);
             p.drawRect(QRectF(2, 6, 14, 11));
             QPainterPath lid;
             lid.moveTo(5, 10);
             lid.lineTo(19, 10);
             lid.lineTo(16, 17);
             lid.lineTo(2, 17);
             lid.closeSubpath();
             p.setBrush(QColor(240, 200, 90));
             p.drawPath(lid);
         }},
        {"SaveBtn",
         [](QPainter& p) {
             p.setBrush(Blue);
             p.drawRect(QRectF(3, 3, 14, 14));
             p.setBrush(Qt::white);
             p.drawRect(QRectF(6, 3, 8, 5));
             p.setBrush(QColor(200, 200, 200));
             p.drawRect(QRectF(6, 11, 8, 6));
         }},
        {"SpeedButton2",
         [](QPainter& p) {
             Sheet(p, {2, 2, 10, 12});
             // Drawn second, its white filling covers part of the first sheet, so the two look
             // stacked.
             Sheet(p, {8, 6, 10, 12});
         }},
        {"SpeedButton3",
         [](QPainter& p) {
             p.setBrush(QColor(180, 130, 70));
             p.drawRect(QRectF(3, 3, 12, 15));
             p.setBrush(QColor(120, 120, 120));
             p.drawRect(QRectF(6, 2, 6, 3));
             Sheet(p, {8, 7, 9, 11});
         }},
        {"SpeedButton12",
         [](QPainter& p) {
             Bin(p, QColor(200, 200, 200));
             p.setPen(QPen(Red, 2));
             p.drawLine(12, 12, 18, 18);
             p.drawLine(18, 12, 12, 18);
         }},
        {"SpeedButton4",
         [](QPainter& p) {
             p.setBrush(QColor(200, 230, 255));
             p.drawEllipse(QRectF(3, 3, 10, 10));
             p.setPen(QPen(QColor(90, 60, 30), 3, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(12, 12), QPointF(17, 17));
         }},
        {"SpeedButton5",
         [](QPainter& p) {
             Envelope(p, {2, 8, 16, 10}, Paper);
             Arrow(p, {10, 1}, {10, 8}, Green);
         }},
        {"SpeedButton6",
         [](QPainter& p) {
             Envelope(p, {2, 8, 16, 10}, Paper);
             Arrow(p, {10, 8}, {10, 1}, Blue);
         }},
        {"SpeedButton7", [](QPainter& p) { Bin(p, QColor(170, 200, 170)); }},
        {"SpeedButton10",
         [](QPainter& p) {
             Arrow(p, {17, 10}, {3, 10}, Blue);
         }},
        {"SpeedButton11",
         [](QPainter& p) {
             Arrow(p, {3, 10}, {17, 10}, Blue);
         }},
        {"SpeedButton15",
         [](QPainter& p) {
             p.setBrush(QColor(120, 120, 140));
             p.drawRect(QRectF(11, 2, 7, 10));
             Envelope(p, {2, 10, 12, 8}, Paper);
             Arrow(p, {12, 5}, {5, 5}, Green);
         }},
        {"SpeedButton8",
         [](QPainter& p) {
             Envelope(p, {2, 5, 14, 10}, Paper);
             p.setPen(QPen(Green, 2));
             p.drawLine(16, 12, 16, 19);
             p.drawLine(13, 15.5, 19, 15.5);
         }},
        {"SpeedButton9",
         [](QPainter& p) {
             Envelope(p, {5, 7, 14, 10}, Paper);
             Arrow(p, {10, 3}, {1, 3}, Blue);
         }},
        {"SpeedButton18",
         [](QPainter& p) {
             Envelope(p, {2, 4, 14, 10}, Paper);
             p.setPen(QPen(Green, 2.4, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(10, 15), QPointF(13, 18));
             p.drawLine(QPointF(13, 18), QPointF(19, 10));
         }},
        {"SpeedButton13",
         [](QPainter& p) {
             QPainterPath plane;
             plane.moveTo(2, 10);
             plane.lineTo(18, 3);
             plane.lineTo(13, 17);
             plane.lineTo(9, 12);
             plane.closeSubpath();
             p.setBrush(QColor(230, 240, 255));
             p.drawPath(plane);
             p.drawLine(QPointF(9, 12), QPointF(18, 3));
         }},
        {"SpeedButton14",
         [](QPainter& p) {
             p.setBrush(Red);
             QPolygonF octagon;
             for (int i = 0; i < 8; ++i) {
                 // Each corner is the end of a ray of 8 units from the centre. Starting at 22.5
                 // degrees and not at 0 gives the octagon flat sides at the top, bottom, left and
                 // right.
                 const QLineF ray(QPointF(10, 10), QPointF(18, 10));
                 QLineF r = ray;
                 r.setAngle(22.5 + 45 * i);
                 octagon << r.p2();
             }
             p.drawPolygon(octagon);
             p.setPen(QPen(Qt::white, 2));
             p.drawLine(6, 10, 14, 10);
         }},
        {"SpeedButton16",
         [](QPainter& p) {
             p.setBrush(QColor(240, 200, 160));
             p.drawEllipse(QRectF(4, 2, 7, 7));
             // Angles are in sixteenths of a degree, so this is the upper half of the ellipse. Its
             // flat edge lies at y = 16, and the part of the box below the picture is not drawn.
             p.drawChord(QRectF(1, 9, 13, 14), 0, 180 * 16);
             p.setPen(QPen(Green, 2));
             p.drawLine(16, 9, 16, 17);
             p.drawLine(12, 13, 20, 13);
         }},
        {"SpeedButton17",
         [](QPainter& p) {
             p.setBrush(QColor(150, 60, 60));
             p.drawRect(QRectF(4, 2, 12, 16));
             p.setBrush(Paper);
             p.drawRect(QRectF(7, 5, 7, 4));
             p.setPen(QPen(Qt::black, 1.5));
             p.drawLine(QPointF(3, 6), QPointF(6, 6));
             p.drawLine(QPointF(3, 10), QPointF(6, 10));
             p.drawLine(QPointF(3, 14), QPointF(6, 14));
         }},
    };
    return glyphs;
}

// Clearing to transparent comes first because a new pixmap has undefined content. The scale
// applies to pen widths too: at 40 pixels the factor is 2 and a line of width 1 is 2 pixels thick.
QPixmap Draw(int pixels, const TGlyph& glyph)
{
    QPixmap pm(pixels, pixels);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(pixels / double(Size), pixels / double(Size));
    p.setPen(QPen(Qt::black, 1));
    glyph(p);
    return pm;
}

// Greys are pressed into a pale range, black becoming 140 and white 140 + 85 = 225, and the
// opacity is halved. Pixels that were fully transparent stay so.
QPixmap Disabled(const QPixmap& pm)
{
    QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            const int g = 140 + qGray(c.rgb()) / 3;
            img.setPixelColor(x, y, QColor(g, g, g, c.alpha() / 2));
        }
    return QPixmap::fromImage(img);
}

} // namespace

// A name without a drawing gives a null icon. The names in the table must match the strings passed
// in exactly, letter case included.
QIcon ButtonIcon(const std::string& Button)
{
    const auto it = Glyphs().find(Button);
    if (it == Glyphs().end())
        return {};
    QIcon icon;
    // The larger size is drawn anew from the same glyph, so it is sharper than the small one
    // enlarged.
    for (int px : {20, 40}) {
        const QPixmap pm = Draw(px, it->second);
        icon.addPixmap(pm, QIcon::Normal);
        icon.addPixmap(Disabled(pm), QIcon::Disabled);
    }
    return icon;
}

// Uses the same 20-unit square as the button glyphs. The frame starts at 0.5 and is 19 wide, so
// its outline of width 1 just fits inside the picture.
QImage ProgramPicture(int Pixels)
{
    // Drawn on an image, not a pixmap, so that a program without a display can
    // write the icon files.
    QImage image(Pixels, Pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(Pixels / double(Size), Pixels / double(Size));
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Blue);
    p.drawRoundedRect(QRectF(0.5, 0.5, 19, 19), 3, 3);
    // A thinner pen for the envelope; the frame keeps the width of 1 it was drawn with.
    p.setPen(QPen(Qt::black, 0.8));
    Envelope(p, {3, 5.5, 14, 9.5}, Paper);
    return image;
}

// Builds pixmaps, so unlike ProgramPicture it needs a running GUI application.
QIcon ProgramIcon()
{
    QIcon icon;
    for (int px : {16, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(ProgramPicture(px)));
    return icon;
}

// Here the units are pixels of the pixmap: the letters keep their size of 76 by 42 whatever S is,
// and only their spacing follows the height.
QPixmap SplashPicture(QSize S)
{
    QPixmap pm(S);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 30, 60), 1.5));
    // A small pile of letters.
    for (int i = 0; i < 3; ++i) {
        // The tops lie at 15, 40 and 65 % of the height, so at 200 pixels at 30, 80 and 130,
        // before the letters are turned.
        const double y = S.height() * (0.15 + 0.25 * i);
        p.save();
        // Moving before turning makes each letter rotate about its own origin, by -12, -2 and 8
        // degrees. The saved state is restored each time, or the shifts and turns would add up
        // from letter to letter.
        p.translate(S.width() / 2.0, y + 15);
        p.rotate(-12 + 10 * i);
        Envelope(p, QRectF(-38, -15, 76, 42), i == 2 ? Paper : QColor(235, 235, 250));
        p.restore();
    }
    return pm;
}
