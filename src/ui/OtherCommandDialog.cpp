#include "ui/OtherCommandDialog.h"

#include "enforce/ConsoleCommand.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

OtherCommandDialog::OtherCommandDialog(ConsoleCommand &console, Cycle cycle, QWidget *parent)
    : QDialog(parent), m_console(console), m_cycle(std::move(cycle))
{
    setWindowTitle(QStringLiteral("Other Command"));
    txtCommand = new QLineEdit(this);
    cmdSend = new QPushButton(QStringLiteral("Send"), this);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Enter sends on its release, from the field; no button may take the key press first.
    for (QPushButton *button : {cmdSend, cmdCancel})
        button->setAutoDefault(false);
    auto *note = new QLabel(
        QStringLiteral("Enter any valid console text. NOTE: you do not need to type \"rcon password\"."), this);

    auto *layout = new QGridLayout(this);
    layout->addWidget(txtCommand, 0, 0);
    layout->addWidget(cmdSend, 0, 1);
    layout->addWidget(cmdCancel, 0, 2);
    layout->addWidget(note, 1, 0, 1, 3);
    layout->setColumnStretch(0, 1);
    resize(520, sizeHint().height());

    txtCommand->installEventFilter(this);
    connect(cmdSend, &QPushButton::clicked, this, &OtherCommandDialog::cmdSend_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    m_wasRunning = m_cycle.running();
    if (m_wasRunning)
        m_cycle.startOrStop();
}

OtherCommandDialog::~OtherCommandDialog()
{
    restartCycle();
}

void OtherCommandDialog::done(int result)
{
    QDialog::done(result);
    restartCycle();
}

void OtherCommandDialog::restartCycle()
{
    // However the window closes, a cycle it stopped runs again, once.
    if (!m_wasRunning)
        return;
    m_wasRunning = false;
    if (!m_cycle.running())
        m_cycle.startOrStop();
}

bool OtherCommandDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtCommand && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && isVisible()) {
            cmdSend_Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void OtherCommandDialog::cmdSend_Click()
{
    // The queue waits with events running: a second Enter meanwhile must not send again.
    if (m_sent)
        return;
    m_sent = true;
    m_sending = sendThenClose(txtCommand->text());
}

Task<> OtherCommandDialog::sendThenClose(QString command)
{
    // Open until the command has gone out (and a ban was offered): a cycle restarted on the
    // close finds the queue free.
    co_await m_console.send(command);
    accept();
}
