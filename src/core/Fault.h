#pragma once

#include <QString>
#include <exception>
#include <string>

// A trapped fault: what the error log records of it.
class Fault : public std::exception
{
public:
    // The numbers ErrLog.txt has always written for these faults, kept so old logs read alike.
    enum Number {
        OutOfMemory = 7,
        SubscriptOutOfRange = 9,
        InternalError = 51,
        FileNotFound = 53,
        DeviceIoError = 57,
        PermissionDenied = 70,
        PathFileAccessError = 75,
        PathNotFound = 76,
        SendFailed = 126, // the datagram could not be sent; operation goes on
    };

    Fault(int number, QString description, QString source, int lastOsError = 0);

    // The fault being handled inside a catch block, whatever was thrown.
    static Fault current(const QString &source);

    const char *what() const noexcept override { return m_what.c_str(); }

    int number;
    QString description;
    QString source;
    int lastOsError;

private:
    std::string m_what;
};
