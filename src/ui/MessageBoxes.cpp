#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

namespace {

// A box asked for from inside a dialog stands over that dialog.
QWidget *owner(QWidget *fallback)
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return fallback;
}

} // namespace

void MessageBoxes::message(const QString &text)
{
    if (m_unattended) {
        std::fprintf(stderr, "Brimvale: %s\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
        return;
    }
    QMessageBox::information(owner(m_parent), QStringLiteral("Brimvale"), text, QMessageBox::Ok);
}

bool MessageBoxes::ask(const QString &text)
{
    if (m_unattended) {
        std::fprintf(stderr, "Brimvale: %s [answered No]\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
        return false;
    }
    return QMessageBox::question(owner(m_parent), QStringLiteral("Brimvale"), text,
                                 QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}
