#pragma once

#include <QDialog>
#include <QStringList>
#include <QUrl>
#include <functional>

class Dialogs;
class QLabel;
class QPushButton;

// The About box: the application's identity, the game's web site and the system-information tool.
class AboutBox : public QDialog
{
    Q_OBJECT
public:
    AboutBox(Dialogs &dialogs, QWidget *parent = nullptr);

    static QUrl webSite();
    // System-information programs looked for, in this order.
    static QStringList sysInfoPrograms();

    // Opens a web address with the desktop's handler; tests put a recorder here.
    std::function<void(const QUrl &)> openUrl;
    // Where the programs are looked for; empty for the PATH.
    QStringList searchPaths;

    void StartSysInfo();

    QLabel *lblTitle = nullptr;
    QLabel *lblVersion = nullptr;
    QLabel *lblDescription = nullptr;
    QLabel *lblDisclaimer = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdSysInfo = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Dialogs &m_dialogs;
};
