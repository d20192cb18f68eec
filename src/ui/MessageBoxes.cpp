#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>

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
    QMessageBox::information(owner(m_parent), QStringLiteral("Brimvale"), text, QMessageBox::Ok);
}

bool MessageBoxes::ask(const QString &text)
{
    return QMessageBox::question(owner(m_parent), QStringLiteral("Brimvale"), text,
                                 QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}
