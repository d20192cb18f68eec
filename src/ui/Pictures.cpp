/*
 * Paints the program's pictures in code with QPainter, so no image files are loaded. Splash and
 * about pictures start from an opaque gradient, icons from a transparent square, and the same
 * shield outline is then drawn over either. Each call paints afresh; nothing is cached or shared
 * between calls.
 */
#include "ui/Pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace Pictures {

namespace {

// Leaves its own pen and brush set on the painter, so callers must choose theirs afterwards.
void drawShield(QPainter &p, const QRectF &r, const QColor &fill)
{
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right(), r.top());
    path.lineTo(r.right(), r.top() + r.height() * 0.45);
    // The sides run straight for 45% of the height, then curve to meet at the bottom centre.
    path.quadTo(r.right(), r.bottom() - r.height() * 0.15, r.center().x(), r.bottom());
    path.quadTo(r.left(), r.bottom() - r.height() * 0.15, r.left(), r.top() + r.height() * 0.45);
    path.closeSubpath();
    // The outline scales with the shield but stays at least 1 wide: a 16-pixel icon's shield is
    // 12.8 wide, which would give only 0.8.
    p.setPen(QPen(QColor(30, 30, 30), std::max(1.0, r.width() / 16)));
    p.setBrush(fill);
    p.drawPath(path);
}

QPixmap scene(int w, int h)
{
    QPixmap pixmap(w, h);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(70, 80, 60));
    sky.setColorAt(1, QColor(150, 140, 100));
    p.fillRect(pixmap.rect(), sky);
    return pixmap;
}

// A square icon of size pixels: the shield in fill on a transparent ground.
QPixmap shieldIcon(int size, const QColor &fill)
{
    QPixmap pixmap(size, size);
    // A new pixmap's content is undefined, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    drawShield(p, QRectF(size * 0.1, size * 0.05, size * 0.8, size * 0.9), fill);
    return pixmap;
}

} // namespace

QPixmap splash()
{
    QPixmap pixmap = scene(290, 210);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    drawShield(p, QRectF(20, 40, 70, 90), QColor(120, 30, 30));
    QFont title(QStringLiteral("Serif"), 26, QFont::Bold);
    p.setFont(title);
    p.setPen(QColor(250, 240, 210));
    // Starts at 95 to clear the shield, whose outline ends near 92.
    p.drawText(QRect(95, 50, 190, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Brimvale"));
    QFont alias(QStringLiteral("Sans"), 11);
    p.setFont(alias);
    p.drawText(QRect(95, 100, 190, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("by Quillon"));
    return pixmap;
}

QPixmap aboutPhoto()
{
    QPixmap pixmap = scene(182, 302);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    drawShield(p, QRectF(31, 80, 120, 150), QColor(120, 30, 30));
    return pixmap;
}

QPixmap appIcon(int size) { return shieldIcon(size, QColor(120, 30, 30)); }

QIcon trayIcon() { return QIcon(appIcon(16)); }

QIcon trayFlashIcon() { return QIcon(shieldIcon(16, QColor(230, 190, 40))); }

QIcon trayTroubleIcon()
{
    // The shield greyed, with a red bar across: told apart from the usual icon at a glance.
    QPixmap pixmap = shieldIcon(16, QColor(120, 120, 120));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 0, 0));
    // Four pixels high from 6, so centred in 16; without a pen no outline thickens it.
    p.drawRect(QRectF(0, 6, 16, 4));
    return QIcon(pixmap);
}

} // namespace Pictures
