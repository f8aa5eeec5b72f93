/*
 * Draws each toolbar and menu picture with QPainter on a transparent square pixmap. The shapes use
 * a 16-by-16 design grid that is scaled to the requested size. Sizes 16, 24 and 32 are gathered
 * into one QIcon, from which Qt picks the closest for each use. drawPage is shared by Copy and
 * Paste for their sheets of paper.
 */
#include "DCommandIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

void drawPage(QPainter& p, const QRectF& r, const QColor& fill) {
    p.setPen(QPen(QColor(70, 70, 70), 1));
    p.setBrush(fill);
    p.drawRect(r);
    p.setPen(QPen(QColor(140, 140, 140), 1));
    for (qreal y = r.top() + 3; y < r.bottom() - 1; y += 2.5) {
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
    }
}

QPixmap draw(DCommandIcons::Kind kind, int size) {
    QPixmap pixmap(size, size);
    // The shapes cover only part of the square, so the rest must be transparent rather than
    // whatever a new pixmap holds.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Scaling by size/16 lets every shape below use 16-unit coordinates; at size 24 each unit is
    // 1.5 pixels. The .5 positions centre one-unit pens on pixel rows at size 16, keeping edges
    // sharp.
    p.scale(size / 16.0, size / 16.0);
    using Kind = DCommandIcons::Kind;
    switch (kind) {
        case Kind::Export: {
            p.setPen(QPen(QColor(30, 100, 40), 1));
            p.setBrush(QColor(225, 245, 225));
            p.drawRect(QRectF(1.5, 1.5, 10, 12));
            p.setPen(QPen(QColor(30, 100, 40), 0.8));
            // Rows at 4.5, 7.5 and 10.5, together with the upright line at x=5, rule the sheet
            // into a grid.
            for (qreal y = 4.5; y < 13; y += 3) {
                p.drawLine(QPointF(1.5, y), QPointF(11.5, y));
            }
            p.drawLine(QPointF(5, 1.5), QPointF(5, 13.5));
            p.setPen(QPen(QColor(20, 80, 180), 2, Qt::SolidLine, Qt::RoundCap));
            // The arrow is a shaft from x=8 to 14 at y=10, with two barbs meeting at its tip.
            p.drawLine(QPointF(8, 10), QPointF(14, 10));
            p.drawLine(QPointF(11.5, 7.5), QPointF(14, 10));
            p.drawLine(QPointF(11.5, 12.5), QPointF(14, 10));
            break;
        }
        case Kind::Cut: {
            // Two blades crossing above two open red rings for the handles.
            p.setPen(QPen(QColor(60, 60, 60), 1.3, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(4, 1.5), QPointF(10, 11));
            p.drawLine(QPointF(12, 1.5), QPointF(6, 11));
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(QColor(180, 30, 30), 1.4));
            p.drawEllipse(QPointF(4.5, 12.5), 2.3, 2.3);
            p.drawEllipse(QPointF(11.5, 12.5), 2.3, 2.3);
            break;
        }
        case Kind::Copy:
            // The back sheet is drawn first, so the white front sheet, five across and three down,
            // covers part of it.
            drawPage(p, QRectF(1.5, 1.5, 8, 10), QColor(240, 240, 240));
            drawPage(p, QRectF(6.5, 4.5, 8, 10), Qt::white);
            break;
        case Kind::Paste:
            p.setPen(QPen(QColor(110, 70, 20), 1));
            p.setBrush(QColor(200, 150, 80));
            p.drawRoundedRect(QRectF(1.5, 2.5, 10, 12), 1, 1);
            p.setBrush(QColor(150, 150, 150));
            // The grey clip sits across the board's top edge, under the sheet drawn next.
            p.drawRect(QRectF(4.5, 1.5, 4, 2.5));
            drawPage(p, QRectF(6.5, 6.5, 8, 8), Qt::white);
            break;
        case Kind::About: {
            p.setPen(QPen(QColor(20, 70, 160), 1));
            p.setBrush(QColor(60, 120, 210));
            p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            // The dot and bar of a white "i" on the blue disc.
            p.drawEllipse(QPointF(8, 4.8), 1.1, 1.1);
            p.drawRect(QRectF(7, 6.8, 2, 5.5));
            break;
        }
        case Kind::Start: {
            QPainterPath path;
            // A closed right-pointing triangle.
            path.moveTo(4, 2);
            path.lineTo(13.5, 8);
            path.lineTo(4, 14);
            path.closeSubpath();
            p.setPen(QPen(QColor(20, 110, 40), 1));
            p.setBrush(QColor(60, 170, 80));
            p.drawPath(path);
            break;
        }
        case Kind::Stop:
            p.setPen(QPen(QColor(150, 20, 20), 1));
            p.setBrush(QColor(210, 60, 50));
            p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 1.5, 1.5);
            break;
        case Kind::Clear:
            p.setPen(QPen(QColor(90, 90, 90), 1));
            p.setBrush(QColor(220, 220, 220));
            p.drawRect(QRectF(3.5, 4.5, 9, 10));
            // The lid line across the top, its handle above it, and two ribs on the bin.
            p.drawLine(QPointF(2, 3.5), QPointF(14, 3.5));
            p.drawRect(QRectF(6.5, 1.5, 3, 2));
            p.drawLine(QPointF(6.5, 7), QPointF(6.5, 12.5));
            p.drawLine(QPointF(9.5, 7), QPointF(9.5, 12.5));
            break;
        case Kind::Free: {
            // A check mark: the name is free.
            QPainterPath path;
            path.moveTo(2.5, 8.5);
            path.lineTo(6.5, 12.5);
            path.lineTo(13.5, 3.5);
            p.setPen(QPen(QColor(20, 130, 40), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
            break;
        }
    }
    return pixmap;
}

}  // namespace

QIcon DCommandIcons::icon(Kind kind) {
    QIcon icon;
    // Several sizes let the icon scale without blurring a single bitmap.
    for (int size : {16, 24, 32}) {
        icon.addPixmap(draw(kind, size));
    }
    return icon;
}
