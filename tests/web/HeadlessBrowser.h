/*
 * Starts a headless browser on a URL, attaches to its page and lets a test evaluate JavaScript
 * there, all through two pipes. After start() has succeeded, evaluate() may be called as often as
 * needed, and close() ends the process; the destructor calls it too. Everything said to the
 * browser goes through call(), which sends one numbered message and blocks until the answer with
 * that number arrives, so the class works without an event loop and has one command in flight at a
 * time. The session id that start() obtains is what directs evaluate() at the page and not at the
 * browser as a whole.
 */
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

// Debian's Chromium, headless, driven over its DevTools pipe (fd 3 in, fd 4 out, one JSON
// message per NUL): the test reads the page's live DOM while the page stays open, as a user
// watching it would. Its own profile in a temporary folder, nothing fetched from outside.
class HeadlessBrowser
{
public:
    static QString executable() { return QStandardPaths::findExecutable(QStringLiteral("chromium")); }

    // Runs before the members are destroyed, so the process has ended by the time the temporary
    // profile folder is removed.
    ~HeadlessBrowser() { close(); }

    // Returns once the page is attached, without waiting for it to finish loading, so a caller
    // polls with evaluate() for what it expects. On failure it fills error, which must not be
    // null.
    bool start(const QUrl &url, QString *error)
    {
        // A browser that goes away mid-write must fail the test, not kill it.
        std::signal(SIGPIPE, SIG_IGN);
        int commands[2];
        int events[2];
        if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(events, O_CLOEXEC) != 0) {
            *error = QStringLiteral("pipe failed");
            return false;
        }
        // Above 3 and 4, so that the child can place them there whatever they were.
        const int childIn = ::fcntl(commands[0], F_DUPFD_CLOEXEC, 10);
        // If this end were 3, the child's first dup2 would overwrite it before the second could
        // copy it. The duplicates close on exec, while 3 and 4, being made by dup2, stay open in
        // the browser.
        const int childOut = ::fcntl(events[1], F_DUPFD_CLOEXEC, 10);
        ::close(commands[0]);
        ::close(events[1]);
        m_write = commands[1];
        m_read = events[0];
        // Runs in the child between fork and exec, where only async-signal-safe calls such as dup2
        // are allowed.
        m_process.setChildProcessModifier([childIn, childOut] {
            ::dup2(childIn, 3);
            ::dup2(childOut, 4);
        });
        QStringList arguments{QStringLiteral("--headless"),
                              QStringLiteral("--disable-gpu"),
                              QStringLiteral("--disable-background-networking"),
                              QStringLiteral("--disable-component-update"),
                              QStringLiteral("--disable-sync"),
                              QStringLiteral("--disable-extensions"),
                              QStringLiteral("--no-first-run"),
                              QStringLiteral("--no-default-browser-check"),
                              QStringLiteral("--user-data-dir=") + m_profile.filePath(QStringLiteral("profile")),
                              QStringLiteral("--remote-debugging-pipe")};
        // Its sandbox refuses to run as root.
        if (::geteuid() == 0)
            arguments << QStringLiteral("--no-sandbox");
        arguments << url.toString();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_profile.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_profile.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_profile.filePath(QStringLiteral("cache")));
        m_process.setProcessEnvironment(env);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(m_profile.filePath(QStringLiteral("stderr.txt")));
        m_process.start(executable(), arguments);
        // The parent then drops its copies of the child's ends; while it held them, a browser that
        // had exited would not show as end of file on m_read.
        const bool started = m_process.waitForStarted(60000);
        ::close(childIn);
        ::close(childOut);
        if (!started) {
            *error = m_process.errorString();
            return false;
        }
        const QJsonObject targets = call(QStringLiteral("Target.getTargets"));
        QString page;
        for (const QJsonValue &target : targets.value(u"targetInfos").toArray()) {
            if (target.toObject().value(u"type").toString() == u"page")
                page = target.toObject().value(u"targetId").toString();
        }
        if (page.isEmpty()) {
            *error = QStringLiteral("no page in the browser: ") + log();
            return false;
        }
        // With flatten, the page's messages travel on this same pipe, marked by their sessionId.
        const QJsonObject attached = call(QStringLiteral("Target.attachToTarget"),
                                          {{QStringLiteral("targetId"), page}, {QStringLiteral("flatten"), true}});
        m_session = attached.value(u"sessionId").toString();
        if (m_session.isEmpty()) {
            *error = QStringLiteral("could not attach to the page: ") + log();
            return false;
        }
        return true;
    }

    // The value of a JavaScript expression in the page; undefined when there was none.
    QJsonValue evaluate(const QString &expression)
    {
        const QJsonObject result = call(QStringLiteral("Runtime.evaluate"),
                                        {{QStringLiteral("expression"), expression},
                                         {QStringLiteral("returnByValue"), true}},
                                        m_session);
        // A missing key reads as an empty object, so a failed call ends up as undefined too.
        return result.value(u"result").toObject().value(u"value");
    }

    void close()
    {
        // Asks first and kills only after 30 seconds. The descriptors are closed last because the
        // request needs them, and set to -1 so that a second call does nothing.
        if (m_process.state() != QProcess::NotRunning) {
            call(QStringLiteral("Browser.close"));
            if (!m_process.waitForFinished(30000)) {
                m_process.kill();
                m_process.waitForFinished(30000);
            }
        }
        if (m_write >= 0)
            ::close(m_write);
        if (m_read >= 0)
            ::close(m_read);
        m_write = m_read = -1;
    }

    // What the browser said on standard error, for a failure's message.
    QString log() const
    {
        // Only the last 2000 bytes; empty if the file cannot be opened.
        QFile file(m_profile.filePath(QStringLiteral("stderr.txt")));
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll().right(2000)) : QString();
    }

private:
    // One command and its answer's result; empty when the browser did not answer.
    QJsonObject call(const QString &method, const QJsonObject &params = {}, const QString &session = {})
    {
        const int id = m_nextId++;
        QJsonObject message{{QStringLiteral("id"), id}, {QStringLiteral("method"), method},
                            {QStringLiteral("params"), params}};
        if (!session.isEmpty())
            message.insert(QStringLiteral("sessionId"), session);
        QByteArray bytes = QJsonDocument(message).toJson(QJsonDocument::Compact) + '\0';
        // A pipe may take only part of the message: if 60 of 100 bytes go out, the next round
        // sends the 40 from offset 60.
        for (qsizetype at = 0; at < bytes.size();) {
            const ssize_t n = ::write(m_write, bytes.constData() + at, size_t(bytes.size() - at));
            if (n <= 0)
                return {};
            at += n;
        }
        // One limit of 60 seconds for the whole answer, however many other messages arrive
        // meanwhile.
        QDeadlineTimer deadline(60000);
        for (;;) {
            qsizetype end;
            // One read can bring several messages or part of one; whatever follows the last NUL
            // stays in m_buffer for the next read or the next call.
            while ((end = m_buffer.indexOf('\0')) >= 0) {
                const QJsonObject answer = QJsonDocument::fromJson(m_buffer.left(end)).object();
                m_buffer.remove(0, end + 1);
                // Events carry no id and read as 0, which matches nothing since ids start at 1.
                // They are dropped, as is a late answer to an earlier call that gave up.
                if (answer.value(u"id").toInt() == id)
                    return answer.value(u"result").toObject();
            }
            pollfd fd{m_read, POLLIN, 0};
            if (deadline.hasExpired() || ::poll(&fd, 1, int(deadline.remainingTime())) <= 0)
                return {};
            char chunk[65536];
            const ssize_t n = ::read(m_read, chunk, sizeof chunk);
            if (n <= 0)
                return {};
            m_buffer.append(chunk, n);
        }
    }

    QTemporaryDir m_profile;
    QProcess m_process;
    int m_write = -1;
    int m_read = -1;
    int m_nextId = 1;
    QString m_session;
    QByteArray m_buffer;
};
