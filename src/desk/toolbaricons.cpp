/*
 * Draws the toolbar images with QPainter at run time. toolbarIcon renders a position at five sizes
 * into one QIcon, and render scales a 32-unit grid to each pixmap so every drawing works in grid
 * units whatever the size. The shared pieces box, person and arrow add their own origin, scale or
 * rotation on top of that, and they save and restore the painter so the caller's transform, pen
 * and brush come back unchanged. Positions outside 1 to 9 give transparent pixmaps.
 */
#include "toolbaricons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>
#include <array>
#include <utility>

namespace varunda {

namespace {

// Every image is drawn on a 32 x 32 grid and scaled to the pixmap size.
constexpr qreal Grid = 32.0;

const QColor Outline(60, 60, 70);

// The box has its own 32-unit space, moved to origin and shrunk by scale: at 0.82 from {3, 6}, its
// corner at 28,30 lands at about 26, 30.6.
void box(QPainter& p, QPointF origin, qreal scale) {
    p.save();
    p.translate(origin);
    p.scale(scale, scale);
    // Three faces meet at 16,16, with the top brush lightest and the right one darkest, so the top
    // reads as lit and the right as shaded.
    const QPolygonF top{{4, 10}, {16, 4}, {28, 10}, {16, 16}};
    const QPolygonF left{{4, 10}, {16, 16}, {16, 30}, {4, 24}};
    const QPolygonF right{{16, 16}, {28, 10}, {28, 24}, {16, 30}};
    p.setPen(QPen(QColor(110, 70, 30), 1.2));
    p.setBrush(QColor(230, 180, 110));
    p.drawPolygon(top);
    p.setBrush(QColor(205, 150, 80));
    p.drawPolygon(left);
    p.setBrush(QColor(180, 125, 60));
    p.drawPolygon(right);
    // Packing tape across the lid.
    p.setPen(QPen(QColor(245, 225, 170), 2.0));
    p.drawLine(QPointF(10, 7), QPointF(22, 13));
    p.restore();
}

void person(QPainter& p, QPointF origin, qreal scale, const QColor& colour) {
    p.save();
    p.translate(origin);
    p.scale(scale, scale);
    p.setPen(QPen(colour.darker(150), 1.2));
    // The gradient runs from the top of the shoulders (y 17) to their base (y 30), lighter above;
    // the head is drawn afterwards so it overlaps the body.
    QLinearGradient body(0, 17, 0, 30);
    body.setColorAt(0, colour.lighter(130));
    body.setColorAt(1, colour);
    p.setBrush(body);
    QPainterPath shoulders;
    shoulders.moveTo(5, 30);
    shoulders.cubicTo(5, 20, 10, 17, 16, 17);
    shoulders.cubicTo(22, 17, 27, 20, 27, 30);
    shoulders.closeSubpath();
    p.drawPath(shoulders);
    p.setBrush(QColor(245, 205, 165));
    p.setPen(QPen(QColor(170, 120, 80), 1.2));
    p.drawEllipse(QPointF(16, 10), 6, 6.5);
    p.restore();
}

void arrow(QPainter& p, QPointF tip, qreal length, qreal angleDegrees, const QColor& colour) {
    p.save();
    p.translate(tip);
    // A rotation of 0 points the arrow down and -90 points it right. The head reaches 7 units back
    // from the tip, so only a length above 7 leaves a shaft.
    p.rotate(angleDegrees);
    // Drawn pointing down, tip at the origin.
    const QPolygonF shape{{0, 0}, {-7, -7}, {-3, -7}, {-3, -length}, {3, -length}, {3, -7}, {7, -7}};
    p.setPen(QPen(colour.darker(150), 1.2));
    p.setBrush(colour);
    p.drawPolygon(shape);
    p.restore();
}

void products(QPainter& p) {
    box(p, {0, 0}, 1.0);
}

void customers(QPainter& p) {
    person(p, {0, 0}, 1.0, QColor(40, 110, 200));
}

void reports(QPainter& p) {
    p.setPen(QPen(Outline, 1.2));
    p.setBrush(Qt::white);
    QPainterPath sheet;
    sheet.moveTo(6, 2);
    sheet.lineTo(21, 2);
    sheet.lineTo(27, 8);
    sheet.lineTo(27, 30);
    sheet.lineTo(6, 30);
    sheet.closeSubpath();
    p.drawPath(sheet);
    // The folded corner is a grey triangle over the sheet's cut edge.
    p.setBrush(QColor(220, 220, 225));
    p.drawPolygon(QPolygonF{{21, 2}, {21, 8}, {27, 8}});
    p.setPen(Qt::NoPen);
    // Heights 8, 13 and 5 stand on y 27, each bar 4 wide and 5.5 from the last, so they span x 9
    // to 24, inside the axis from 8.5 to 25.
    const std::array<std::pair<qreal, QColor>, 3> bars{
        {{8, QColor(70, 160, 70)}, {13, QColor(40, 110, 200)}, {5, QColor(220, 90, 50)}}};
    qreal x = 9;
    for (const auto& [height, colour] : bars) {
        p.setBrush(colour);
        p.drawRect(QRectF(x, 27 - height, 4, height));
        x += 5.5;
    }
    p.setPen(QPen(Outline, 1.0));
    p.drawLine(QPointF(8.5, 27.5), QPointF(25, 27.5));
    p.setPen(QPen(QColor(150, 150, 160), 1.2));
    p.drawLine(QPointF(9, 6), QPointF(18, 6));
    p.drawLine(QPointF(9, 9.5), QPointF(16, 9.5));
}

void users(QPainter& p) {
    // The grey person is smaller and set up and to the right, and is drawn first so the blue one
    // overlaps it.
    person(p, {9, -2}, 0.75, QColor(130, 140, 155));
    person(p, {-2, 4}, 0.85, QColor(40, 110, 200));
    // A key: these are the people who may log in.
    p.setPen(QPen(QColor(150, 110, 10), 1.2));
    p.setBrush(QColor(240, 200, 60));
    // The bow sits at 23,22 with a white hole, the shank runs down to y 31, and one bit sticks out
    // to the right at y 28.
    p.drawEllipse(QPointF(23, 22), 4, 4);
    p.drawRect(QRectF(22, 25.5, 2.2, 5.5));
    p.drawRect(QRectF(24, 28, 2.5, 1.6));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(23, 21), 1.2, 1.2);
}

void settings(QPainter& p) {
    QPainterPath gear;
    const QPointF centre(16, 16);
    const int teeth = 8;
    // There are 32 points, four to a tooth: i % 4 of 0 or 1 lies on the outer radius 14, and 2 or
    // 3 on the inner 10.5. Each flat top and each gap spans 11.25°, and the -5° shift turns the
    // gear slightly.
    for (int i = 0; i < teeth * 4; ++i) {
        const qreal angle = qDegreesToRadians(360.0 * i / (teeth * 4) - 5.0);
        const qreal radius = (i % 4 < 2) ? 14.0 : 10.5;
        const QPointF point(centre.x() + radius * qCos(angle), centre.y() + radius * qSin(angle));
        if (i == 0)
            gear.moveTo(point);
        else
            gear.lineTo(point);
    }
    gear.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(centre, 4.5, 4.5);
    QLinearGradient metal(0, 2, 0, 30);
    metal.setColorAt(0, QColor(190, 195, 205));
    metal.setColorAt(1, QColor(110, 115, 130));
    p.setPen(QPen(QColor(70, 75, 90), 1.2));
    p.setBrush(metal);
    // Subtracting the hole leaves a real opening, so the transparent pixmap shows through the
    // centre.
    p.drawPath(gear.subtracted(hole));
}

void stockEntry(QPainter& p) {
    box(p, {3, 6}, 0.82);
    // The tip at 16,15 sits near the centre of the shrunk box's lid, at about 16.1, 14.2, so the
    // arrow drops into it.
    arrow(p, {16, 15}, 15, 0, QColor(60, 170, 70));
}

void deliveries(QPainter& p) {
    // A parcel on its way out.
    box(p, {0, 6}, 0.75);
    // The tip sits at the right edge and the shaft reaches back to x 19, just inside the box,
    // which ends at x 21.
    arrow(p, {31, 21}, 12, -90, QColor(230, 130, 30));
}

void backup(QPainter& p) {
    // A floppy disk: what a security copy has looked like for decades.
    p.setPen(QPen(QColor(20, 40, 90), 1.2));
    QPainterPath body;
    body.moveTo(4, 3);
    body.lineTo(25, 3);
    body.lineTo(29, 7);
    body.lineTo(29, 29);
    body.lineTo(4, 29);
    body.closeSubpath();
    QLinearGradient shade(0, 3, 0, 29);
    shade.setColorAt(0, QColor(60, 100, 180));
    shade.setColorAt(1, QColor(30, 60, 130));
    p.setBrush(shade);
    p.drawPath(body);
    p.setBrush(QColor(200, 205, 215));
    // A grey shutter with its slot crosses the top, and a white label with two ruled lines sits
    // lower down.
    p.drawRect(QRectF(9, 3, 13, 9));
    p.setBrush(QColor(30, 60, 130));
    p.drawRect(QRectF(17, 4.5, 3, 6));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(8, 16, 17, 13));
    p.setPen(QPen(QColor(150, 160, 180), 1.0));
    p.drawLine(QPointF(10, 20), QPointF(23, 20));
    p.drawLine(QPointF(10, 24), QPointF(23, 24));
}

void exitDoor(QPainter& p) {
    p.setPen(QPen(QColor(90, 60, 30), 1.2));
    p.setBrush(QColor(110, 80, 50));
    // The dark rectangle is the doorway; the lighter quad over it is the open door, whose free
    // edge runs past the frame down to y 32.
    p.drawRect(QRectF(4, 3, 16, 27));
    // The door standing open.
    QLinearGradient wood(6, 0, 16, 0);
    wood.setColorAt(0, QColor(200, 150, 90));
    wood.setColorAt(1, QColor(160, 110, 60));
    p.setBrush(wood);
    p.drawPolygon(QPolygonF{{4, 3}, {14, 6}, {14, 32}, {4, 30}});
    p.setBrush(QColor(240, 210, 90));
    p.drawEllipse(QPointF(11.5, 18), 1.3, 1.3);
    arrow(p, {31, 17}, 13, -90, QColor(215, 55, 45));
}

// render scales the painter by size / 32, so one grid unit is 0.75 px at 24 px and 2 px at 64 px.
QPixmap render(int position, int size) {
    QPixmap pixmap(size, size);
    // A new QPixmap's contents are undefined, so it is filled transparent first; this is also what
    // leaves unknown positions blank.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / Grid, size / Grid);
    // The positions are mapped here, not in the order the drawings are defined, and 9 is
    // deliveries.
    switch (position) {
    case 1:
        products(p);
        break;
    case 2:
        customers(p);
        break;
    case 3:
        reports(p);
        break;
    case 4:
        users(p);
        break;
    case 5:
        settings(p);
        break;
    case 6:
        stockEntry(p);
        break;
    case 7:
        backup(p);
        break;
    case 8:
        exitDoor(p);
        break;
    case 9:
        deliveries(p);
        break;
    default:
        break;
    }
    return pixmap;
}

} // namespace

QIcon toolbarIcon(int position) {
    QIcon icon;
    // One pixmap per size lets QIcon choose among them for the size asked, rather than rescaling a
    // single image.
    for (const int size : {16, 24, 32, 48, 64})
        icon.addPixmap(render(position, size));
    return icon;
}

} // namespace varunda
