#pragma once

#include "core/Task.h"

#include <QDialog>

class Assembly;
class QLineEdit;
class QPushButton;

// frmOther: one free console command. The check cycle pauses while the window is open.
class OtherCommandDialog : public QDialog
{
    Q_OBJECT
public:
    OtherCommandDialog(Assembly &engine, QWidget *parent = nullptr);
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

    Assembly &m_engine;
    bool m_wasRunning = false;
    bool m_sent = false;
    Task<> m_sending; // last: ends with the window
};
