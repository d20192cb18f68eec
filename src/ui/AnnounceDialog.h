#pragma once

#include <QDialog>

class Assembly;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// frmAnnounce: the server messages of servmsg.txt and the timed announcements' switches.
class AnnounceDialog : public QDialog
{
    Q_OBJECT
public:
    AnnounceDialog(Assembly &engine, QWidget *parent = nullptr);

    QPlainTextEdit *txtAnnounce = nullptr;
    QCheckBox *chkAnnounce = nullptr;
    QLabel *lblAnnounce = nullptr;
    QComboBox *cboAnnounce = nullptr;
    QGroupBox *fraSequence = nullptr;
    QRadioButton *optSequential = nullptr;
    QRadioButton *optRandom = nullptr;
    QPushButton *cmdGameCodes = nullptr;
    QPushButton *cmdOkay = nullptr;
    QPushButton *cmdCancel = nullptr;

private:
    void Form_Load();
    void chkAnnounce_Click();
    void cmdOkay_Click();
    void cmdGameCodes_Click();

    Assembly &m_engine;
};
