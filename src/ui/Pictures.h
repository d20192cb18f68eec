#pragma once

#include <QIcon>
#include <QPixmap>

// The pictures are drawn here rather than shipped.
namespace Pictures {
QPixmap splash();         // 290 x 210, lettered with the name and the author's alias
QPixmap aboutPhoto();     // 182 x 302
QIcon trayIcon();         // 16 x 16
QIcon trayFlashIcon();    // 16 x 16, the other phase of the flashing
QIcon trayTroubleIcon();  // 16 x 16, while the server does not answer or refuses the password
QPixmap appIcon(int size);
} // namespace Pictures
