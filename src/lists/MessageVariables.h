#pragma once

#include <QString>

class Engine;

// The %variables% of messages.
class MessageVariables
{
public:
    explicit MessageVariables(Engine &engine) : m_engine(engine) {}

    // player: 1-based roster index, or -1 for none (the player variables then stay).
    QString expandVariables(const QString &text, int player) const;
    static QString replaceText(const QString &text, const QString &name, const QString &value);

private:
    Engine &m_engine;
};
