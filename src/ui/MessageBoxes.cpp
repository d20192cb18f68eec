#include "ui/MessageBoxes.h"

#include <QMessageBox>

void MessageBoxes::message(const QString &text)
{
    QMessageBox::information(m_parent, QStringLiteral("Brimvale"), text, QMessageBox::Ok);
}

bool MessageBoxes::ask(const QString &text)
{
    return QMessageBox::question(m_parent, QStringLiteral("Brimvale"), text, QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}
