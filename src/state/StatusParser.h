#pragma once

#include <QString>

class Engine;

// Reads the latest status reply out of the activity output text into ScanPlayers and the map.
// Positions are 1-based, as the reply layout is described.
class StatusParser
{
public:
    explicit StatusParser(Engine &engine) : m_engine(engine) {}

    // -1 nothing usable, 0 a light status with two equal names (roster untouched), 1 merged.
    int GetScores(const QString &cmd);
    int GoodStatus(const QString &reply, const QString &cmd);
    bool ParseScores(const QString &rows, const QString &cmd);
    static QString GetRow(const QString &text, int pos);
    void GetMapName(const QString &reply, const QString &cmd);
    static int FindSpace(const QString &text);
    bool HasDuplicateNames() const;
    int FindPlayer(int num) const;

private:
    Engine &m_engine;
};
