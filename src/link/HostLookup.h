#pragma once

#include <QHostInfo>
#include <QObject>
#include <QString>
#include <functional>

// Server names are looked up through this, so that tests answer for the system's resolver.
class HostLookup
{
public:
    virtual ~HostLookup() = default;
    // Starts looking name up and returns its id; answer gets the result later, from the event
    // loop and never inside this call, unless context is gone by then.
    virtual int lookUp(const QString &name, QObject *context, std::function<void(const QHostInfo &)> answer) = 0;
    // The answer to id will not come.
    virtual void abort(int id) = 0;
};

// The system's resolver, in the background.
class SystemHostLookup : public HostLookup
{
public:
    int lookUp(const QString &name, QObject *context, std::function<void(const QHostInfo &)> answer) override
    {
        return QHostInfo::lookupHost(name, context, std::move(answer));
    }
    void abort(int id) override { QHostInfo::abortHostLookup(id); }
};
