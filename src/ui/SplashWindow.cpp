/*
 * Sizes a frameless splash label to its picture, set first.
 */
#include "ui/SplashWindow.h"

#include "ui/Pictures.h"

SplashWindow::SplashWindow()
{
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setPixmap(Pictures::splash());
    setFixedSize(pixmap().size());
}
