/*
 * Lists the name and address pairs found by the store as a tree, and bans the selected name or
 * address. refresh() rebuilds the whole tree from the search text and the grouping, and runs at
 * each change of either, at the start and after a ban. The tree has three levels: groups, their
 * pairs, and the actions that concern a pair. NameRole and AddressRole on an item carry what can
 * be banned, and both selectionChanged() and ban() go by these rather than by the shown texts.
 */
#include "ui/PlayersWindow.h"

#include "enforce/BanAction.h"
#include "players/PlayerStore.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString AdminBan = QStringLiteral("[admin initiated ban]");

// An invalid time gives an empty text.
QString when(const QDateTime &t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm")); }

} // namespace

PlayersWindow::PlayersWindow(PlayerStore &store, BanAction &bans, QWidget *parent)
    : QDialog(parent), m_store(store), m_bans(bans)
{
    setWindowTitle(QStringLiteral("Players"));
    txtSearch = new QLineEdit(this);
    txtSearch->setPlaceholderText(QStringLiteral("Part of a name or an address"));
    cboGroup = new QComboBox(this);
    cboGroup->addItems({QStringLiteral("By address"), QStringLiteral("By name")});
    treePlayers = new QTreeWidget(this);
    treePlayers->setHeaderLabels({QStringLiteral("Address / Name"), QStringLiteral("First seen"),
                                  QStringLiteral("Last seen"), QStringLiteral("Times seen")});
    // Spares the tree from measuring each row, which counts when a search finds many.
    treePlayers->setUniformRowHeights(true);
    treePlayers->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    lblFound = new QLabel(this);
    // ban() writes player names into this label; as plain text, markup in a name shows as it was
    // typed.
    lblFound->setTextFormat(Qt::PlainText);
    cmdBanName = new QPushButton(QStringLiteral("Ban Name"), this);
    cmdBanAddress = new QPushButton(QStringLiteral("Ban Address"), this);
    cmdClose = new QPushButton(QStringLiteral("Close"), this);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Find:"), this));
    top->addWidget(txtSearch, 1);
    top->addWidget(cboGroup);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(lblFound, 1);
    buttons->addWidget(cmdBanName);
    buttons->addWidget(cmdBanAddress);
    buttons->addWidget(cmdClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(treePlayers, 1);
    layout->addLayout(buttons);
    resize(720, 480);

    // Connected only when all the widgets exist: addItems above has already changed the combo
    // box's index, and refresh() reads the tree, the label and the buttons.
    connect(txtSearch, &QLineEdit::textChanged, this, &PlayersWindow::refresh);
    connect(cboGroup, &QComboBox::currentIndexChanged, this, &PlayersWindow::refresh);
    connect(treePlayers, &QTreeWidget::itemSelectionChanged, this, &PlayersWindow::selectionChanged);
    connect(cmdBanName, &QPushButton::clicked, this, [this] { ban(false); });
    connect(cmdBanAddress, &QPushButton::clicked, this, [this] { ban(true); });
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
    refresh();
}

void PlayersWindow::refresh()
{
    treePlayers->clear();
    const QList<PlayerStore::Pair> pairs = m_store.search(txtSearch->text());
    // Fetched once for all pairs, then matched to each with concerns(); an action that concerns
    // several pairs appears under each of them.
    const QList<PlayerStore::Action> actions = m_store.actionsOf(pairs);
    const bool byAddress = cboGroup->currentIndex() == 0;
    // Groups in the order of their latest sighting.
    QList<QString> order;
    // QMap sorts by key, so order keeps the sequence in which the keys came. Pairs from addresses
    // B, A, B give group B with two members, then A.
    QMap<QString, QList<PlayerStore::Pair>> groups;
    for (const PlayerStore::Pair &p : pairs) {
        // By name, pairs are gathered under nameKey(), while the group shows the name as its first
        // member has it.
        const QString key = byAddress ? p.address : PlayerStore::nameKey(p.name);
        if (!groups.contains(key))
            order.append(key);
        groups[key].append(p);
    }
    for (const QString &key : order) {
        const QList<PlayerStore::Pair> &members = groups[key];
        auto *group = new QTreeWidgetItem(treePlayers);
        const PlayerStore::Pair &first = members.first();
        group->setText(0, byAddress ? first.address : first.name);
        // A group gets only the role it is grouped by, so an address group can be banned by
        // address but not by name.
        group->setData(0, byAddress ? AddressRole : NameRole, byAddress ? first.address : first.name);
        // The group's times span its members, from the earliest first sighting to the latest last
        // one, and its count is their sum: 3 and 5 make 8.
        QDateTime firstSeen = first.firstSeen, lastSeen = first.lastSeen;
        int scans = 0;
        for (const PlayerStore::Pair &p : members) {
            firstSeen = std::min(firstSeen, p.firstSeen);
            lastSeen = std::max(lastSeen, p.lastSeen);
            scans += p.scans;
            auto *row = new QTreeWidgetItem(group);
            row->setText(0, byAddress ? p.name : p.address);
            row->setText(1, when(p.firstSeen));
            row->setText(2, when(p.lastSeen));
            row->setText(3, QString::number(p.scans));
            row->setData(0, NameRole, p.name);
            row->setData(0, AddressRole, p.address);
            for (const PlayerStore::Action &a : actions) {
                if (!PlayerStore::concerns(a, p))
                    continue;
                // An action row carries neither role, so selecting it disables both ban buttons.
                auto *action = new QTreeWidgetItem(row);
                action->setText(0, a.action + QStringLiteral(": ") + a.reason);
                action->setText(2, when(a.when));
            }
        }
        group->setText(1, when(firstSeen));
        group->setText(2, when(lastSeen));
        group->setText(3, QString::number(scans));
        // Opens the group onto its pairs; the actions under a pair stay folded until the user
        // opens them.
        group->setExpanded(true);
    }
    // A closed store is reported first, whatever was typed. The count given last is of pairs, not
    // of groups.
    if (!m_store.isOpen())
        lblFound->setText(QStringLiteral("The players database is not available."));
    else if (txtSearch->text().trimmed().isEmpty())
        lblFound->setText(QStringLiteral("Type part of a name or an address."));
    else
        lblFound->setText(QString::number(pairs.size()) + QStringLiteral(" names and addresses found."));
    // The items selected before are gone, so the buttons are set anew.
    selectionChanged();
}

void PlayersWindow::selectionChanged()
{
    const QTreeWidgetItem *item = treePlayers->currentItem();
    // The current item can be one that is not selected, and that must not enable a ban.
    const bool selected = item && treePlayers->selectedItems().contains(item);
    cmdBanName->setEnabled(selected && !item->data(0, NameRole).toString().isEmpty());
    cmdBanAddress->setEnabled(selected && !item->data(0, AddressRole).toString().isEmpty());
}

void PlayersWindow::ban(bool byAddress)
{
    const QTreeWidgetItem *item = treePlayers->currentItem();
    if (!item)
        return;
    // Copied out now, because refresh() below deletes the item.
    const QString name = item->data(0, NameRole).toString();
    const QString address = item->data(0, AddressRole).toString();
    if ((byAddress ? address : name).isEmpty())
        return;
    // Both texts are passed on, whichever is banned; from a group row the other one is empty.
    m_bans.banEntry(byAddress, name, address, AdminBan);
    const QString what = byAddress ? QStringLiteral("Banned address ") + address : QStringLiteral("Banned name ") + name;
    refresh();
    // Written after refresh(), which puts its own text in the label.
    lblFound->setText(what + u'.');
}
