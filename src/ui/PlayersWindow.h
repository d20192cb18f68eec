#pragma once

#include <QDialog>

class BanAction;
class PlayerStore;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// Every name seen from every address: type part of a name or an address, and the window lists
// the pairs that match and the rest of the players behind them, grouped by address or by name,
// with their kicks and bans. The selected name or address can be banned from here.
class PlayersWindow : public QDialog
{
    Q_OBJECT
public:
    PlayersWindow(PlayerStore &store, BanAction &bans, QWidget *parent = nullptr);

    // The item's name and address, as the tree keeps them.
    static constexpr int NameRole = Qt::UserRole;
    static constexpr int AddressRole = Qt::UserRole + 1;

    QLineEdit *txtSearch = nullptr;
    QComboBox *cboGroup = nullptr;
    QTreeWidget *treePlayers = nullptr;
    QLabel *lblFound = nullptr;
    QPushButton *cmdBanName = nullptr;
    QPushButton *cmdBanAddress = nullptr;
    QPushButton *cmdClose = nullptr;

    void refresh();

private:
    void selectionChanged();
    void ban(bool byAddress);

    PlayerStore &m_store;
    BanAction &m_bans;
};
