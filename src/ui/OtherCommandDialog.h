#pragma once

#include "core/Task.h"

#include <QDialog>
#include <functional>

class ConsoleCommand;
class QLineEdit;
class QPushButton;

// Commands > Other: one free console command. The check cycle pauses while the window is open.
class OtherCommandDialog : public QDialog
{
    Q_OBJECT
public:
    // The check cycle as this window pauses it: whether it runs, and the Start/Stop button.
    struct Cycle
    {
        std::function<bool()> running;
        std::function<void()> startOrStop;
    };

    OtherCommandDialog(ConsoleCommand &console, Cycle cycle, QWidget *parent = nullptr);
    ~OtherCommandDialog() override;

    void done(int result) override;

    QLineEdit *txtCommand = nullptr;
    QPushButton *cmdSend = nullptr;
    QPushButton *cmdCancel = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void cmdSend_Click();
    Task<> sendThenClose(QString command);
    void restartCycle();

    ConsoleCommand &m_console;
    Cycle m_cycle;
    bool m_wasRunning = false;
    bool m_sent = false;
    Task<> m_sending; // last: ends with the window
};
