/*
 * Declares the dialog that edits the announcement options in the settings it is given and passes
 * the on/off choice to the announcer when saved.
 */
#pragma once

#include <QDialog>
#include <functional>

class Announcer;
class Dialogs;
class ListEditing;
struct Settings;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// Options > Announcement: the server messages of servmsg.txt and the timed announcements' switches.
class AnnounceDialog : public QDialog
{
    Q_OBJECT
public:
    // running: whether the checks (and so the announcements) are going.
    AnnounceDialog(Settings &settings, ListEditing &lists, Announcer &announcer, Dialogs &dialogs,
                   std::function<bool()> running, QWidget *parent = nullptr);

    // The constructor creates the widgets and Qt's parent ownership frees them with the dialog, so
    // callers must not delete them.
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

    // Held by reference and not owned: these objects must outlive the dialog.
    Settings &m_settings;
    ListEditing &m_lists;
    Announcer &m_announcer;
    Dialogs &m_dialogs;
    // Asked at the moment of saving, so the answer is current even if the checks started or
    // stopped while the dialog was open.
    std::function<bool()> m_running;
};
