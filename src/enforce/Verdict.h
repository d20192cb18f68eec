#pragma once

#include <QString>

// Why a player is kicked (or banned): a value the kick routine counts and bans by; its text is
// what the players, the logs and the history read.
enum class KickReason {
    TeamKills,
    BannedAddress,
    BannedName,
    HighPing,
    QPort,
    Rate,
    BadWordInName,
    StolenName,
    Admin,      // a kick from the grid
    AdminBan,   // the ban that follows a kick the admin asked to be a ban too
    OtherName,  // a banned player back under another name or address
};

inline QString reasonText(KickReason reason)
{
    switch (reason) {
    case KickReason::TeamKills:
        return QStringLiteral("for TKing");
    case KickReason::BannedAddress:
        return QStringLiteral("banned IP");
    case KickReason::BannedName:
        return QStringLiteral("banned name");
    case KickReason::HighPing:
        return QStringLiteral("high ping");
    case KickReason::QPort:
        return QStringLiteral("QPort");
    case KickReason::Rate:
        return QStringLiteral("Rate");
    case KickReason::BadWordInName:
        return QStringLiteral("bad word in name");
    case KickReason::StolenName:
        return QStringLiteral("stealing names");
    case KickReason::Admin:
        return QStringLiteral("[reason unspecified - admin initiated kick]");
    case KickReason::AdminBan:
        return QStringLiteral("[admin initiated kick]");
    case KickReason::OtherName:
        return QStringLiteral("Banned player under another name");
    }
    return {};
}

// What a rule found about one player: who (the roster row and the player as the rule saw him),
// why, and what is to be done.
struct Verdict
{
    enum class Action { Kick, Warn };

    int row = 0;
    QString slot; // the client number as seen ("----" when unknown)
    QString name;
    QString ip;
    KickReason why = KickReason::Admin;
    Action what = Action::Kick;
    // The other player of a pair: the verdict lapses once either of the two has been kicked
    // earlier in the check.
    int pairedWith = 0;

    bool operator==(const Verdict &) const = default;
};
