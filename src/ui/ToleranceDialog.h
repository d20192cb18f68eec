#pragma once

#include <QDialog>
#include <QList>
#include <functional>

class BanExpiry;
class Dialogs;
class ListEditing;
struct Settings;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Options > Tolerances: every enforcement setting. Reads the settings when it opens and writes them
// back only on "Okay" (apart from the passes repair made on opening).
class ToleranceDialog : public QDialog
{
    Q_OBJECT
public:
    // applyCheckInterval: the check cycle's timer takes the stored interval (ms). The lists and
    // the timed bans are for the list editors opened from here.
    ToleranceDialog(Settings &settings, Dialogs &dialogs, std::function<void(int)> applyCheckInterval,
                    ListEditing &lists, const BanExpiry &banExpiry, QWidget *parent = nullptr);
    ~ToleranceDialog() override;

    // Patrol
    QLineEdit *txtScanInt = nullptr;
    QComboBox *cboStatusInterval = nullptr;
    // Police, left
    QCheckBox *chkBan = nullptr;
    QLabel *lblBanType = nullptr;
    QComboBox *cboBanType = nullptr;
    QLabel *lblBanFor = nullptr;
    QComboBox *cboBanFor = nullptr;
    // Shown while Ban Kicked Players is ticked with "TKing only", which never fires.
    QLabel *lblBanForNote = nullptr;
    QLabel *lblBanDuration = nullptr;
    QLineEdit *txtBanDuration = nullptr;
    QCheckBox *chkImpersonate = nullptr;
    QCheckBox *chkKickAliases = nullptr; // KickAliases
    QCheckBox *chkKickTelefrag = nullptr;
    QCheckBox *chkQPort = nullptr;
    QLabel *lblQPortMin = nullptr;
    QLineEdit *txtQPortMin = nullptr;
    QLabel *lblQPortMax = nullptr;
    QLineEdit *txtQPortMax = nullptr;
    // Police, right
    QCheckBox *chkEnableTK = nullptr;
    QLabel *lblKickScore = nullptr;
    QLineEdit *txtKickScore = nullptr;
    QCheckBox *chkKickPing = nullptr;
    QLabel *lblMaxPing = nullptr;
    QLineEdit *txtMaxPing = nullptr;
    QLabel *lblPasses = nullptr;
    QComboBox *cboPasses = nullptr;
    QCheckBox *chkSkipMap = nullptr;
    QCheckBox *chkRate = nullptr;
    QLabel *lblRateMin = nullptr;
    QLineEdit *txtRateMin = nullptr;
    QLabel *lblRateMax = nullptr;
    QLineEdit *txtRateMax = nullptr;
    // Prison
    QCheckBox *chkKick = nullptr;
    QCheckBox *chkForceKick = nullptr;
    QPushButton *cmdForceKickHelp = nullptr;
    QCheckBox *chkTellPlayers = nullptr;
    QLabel *lblTellPauseBefore = nullptr;
    QLineEdit *txtTellPause = nullptr;
    QLabel *lblTellPauseAfter = nullptr;
    QPushButton *cmdEditBan = nullptr;
    QPushButton *cmdEditIP = nullptr;
    QPushButton *cmdEditImmune = nullptr;
    // Nanny
    QCheckBox *chkNameKick = nullptr;
    QPushButton *cmdEditBadWords = nullptr;
    QCheckBox *chkWarn = nullptr;
    QComboBox *cboWarning = nullptr;

    QPushButton *cmdOkay = nullptr;
    QPushButton *cmdCancel = nullptr;

private:
    void showBanForNote();
    // The application-wide focus signal outlives the dialog's own members while it is torn down.
    QMetaObject::Connection m_focusWatch;
    struct Rule
    {
        QCheckBox *box;
        QList<QWidget *> followers;
    };

    void buildControls();
    void Form_Load();
    void applyRule(const Rule &rule);
    void txtScanInt_LostFocus();
    void cmdOkay_Click();
    void editList(const QString &fName, const QString &wTitle);

    Settings &m_settings;
    Dialogs &m_dialogs;
    std::function<void(int)> m_applyCheckInterval;
    ListEditing &m_lists;
    const BanExpiry &m_banExpiry;
    QList<Rule> m_rules;
};
