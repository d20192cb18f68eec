#pragma once

#include <QDateTime>
#include <QString>

class Clock;
class ServerHealth;
struct Settings;
struct Stats;

// status.txt in the working directory, for a monitoring script: plain "key: value" lines,
// replaced whole after each check, so a reader sees the old file or the new, never half.
class StatusFile
{
public:
    static inline const QString FileName = QStringLiteral("status.txt");

    StatusFile(const Clock &clock, const Settings &settings, const Stats &stats, const ServerHealth &health);

    // A check has ended; goodScan when its status request was read and merged.
    void checked(bool goodScan);
    // Operation stopped (Stop, or Brimvale closing): the file then says "health: stopped",
    // since now, until the next check.
    void stopped();
    // The text as written, CR LF line ends.
    QString text() const;
    QString filePath() const;
    // false (with the reason) when the file could not be replaced; the old one then stays.
    bool write(QString *error = nullptr) const;

    int mostPlayers() const { return m_mostPlayers; }
    // When a check last read the server's players; invalid before the first.
    QDateTime lastCheck() const { return m_lastCheck; }
    QDateTime lastGoodScan() const { return m_lastGoodScan; }

private:
    const Clock &m_clock;
    const Settings &m_settings;
    const Stats &m_stats;
    const ServerHealth &m_health;
    QDateTime m_lastCheck;
    QDateTime m_lastGoodScan;
    QDateTime m_stoppedAt;
    int m_mostPlayers = 0;
};
