#pragma once

#include "link/HostLookup.h"

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <map>

// Answers for the system's resolver, from the event loop as the real one does: "localhost" is
// 127.0.0.1 and every other name is not found. With hold() set, lookups wait until the test
// calls answerAll(), so the still-looking-up path can be seen.
class FakeHostLookup : public HostLookup
{
public:
    QStringList asked; // every name looked up, in order
    bool hold = false;

    int lookUp(const QString &name, QObject *context, std::function<void(const QHostInfo &)> answer) override
    {
        asked << name;
        const int id = ++m_lastId;
        m_pending[id] = Pending{name, context, std::move(answer)};
        if (!hold)
            QTimer::singleShot(0, context, [this, id] { answerOne(id); });
        return id;
    }
    void abort(int id) override { m_pending.erase(id); }

    int pending() const { return static_cast<int>(m_pending.size()); }
    // Every lookup still waiting gets its answer now.
    void answerAll()
    {
        while (!m_pending.empty())
            answerOne(m_pending.begin()->first);
    }

private:
    struct Pending
    {
        QString name;
        QPointer<QObject> context;
        std::function<void(const QHostInfo &)> answer;
    };

    void answerOne(int id)
    {
        const auto it = m_pending.find(id);
        if (it == m_pending.end())
            return;
        const Pending p = it->second;
        m_pending.erase(it);
        if (!p.context)
            return;
        QHostInfo info(id);
        info.setHostName(p.name);
        if (p.name.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) {
            info.setAddresses({QHostAddress(QHostAddress::LocalHost)});
        } else {
            info.setError(QHostInfo::HostNotFound);
            info.setErrorString(QStringLiteral("Host not found"));
        }
        p.answer(info);
    }

    int m_lastId = 0;
    std::map<int, Pending> m_pending;
};
