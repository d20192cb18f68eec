/*
 * Plays the game server on the loopback address, driven by control lines from a scenario file and
 * from standard input. start() opens the logs and sockets, runs the scenario and only then listens
 * to standard input; after that the event loop drives everything. readDatagrams() passes each
 * datagram to handle(), which logs it, decides whether it gets an answer, and takes that answer
 * from the queued replies or from m_model. control() changes the same state between datagrams.
 * Answers and injected packets leave through sendTo(), at once or after a delay.
 */
#include "Simulator.h"

#include "SimText.h"

#include <QCoreApplication>
#include <QNetworkDatagram>
#include <QSocketNotifier>
#include <QTimer>
#include <QUdpSocket>

#include <cstdio>
#include <unistd.h>

namespace {

// The length is given by hand: four FF, one 01 and the six bytes of print with its line feed make
// 11. It must change along with the text.
const QByteArray ReplyPrefix("\xFF\xFF\xFF\xFF\x01print\n", 11);
const QByteArray Connectionless("\xFF\xFF\xFF\xFF", 4);

// Flushed after each line because standard output is buffered in blocks when it is a pipe, and a
// controlling program would otherwise wait for an answer that is still in the buffer.
void say(const QByteArray &text)
{
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Goes to standard error, so that standard output carries nothing but the answers to control
// lines.
void complain(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fprintf(stderr, "mohaa-sim: %s\n", bytes.constData());
    std::fflush(stderr);
}

// Returns false and leaves value alone for any other word, including ON in capitals.
bool onOff(const QByteArray &word, bool *value)
{
    if (word == "on" || word == "1") {
        *value = true;
        return true;
    }
    if (word == "off" || word == "0") {
        *value = false;
        return true;
    }
    return false;
}

} // namespace

Simulator::Simulator(const Options &options) : m_options(options)
{
    m_model.password = options.password;
    m_model.paddedTable = options.paddedTable;
}

// Asks the socket, not the options, so that it gives the real port when port 0 let the system
// choose one. It is 0 before start() has made the socket.
quint16 Simulator::port() const { return m_socket ? m_socket->localPort() : 0; }

bool Simulator::start()
{
    // Started before anything else because log times and the "at" control both count from here.
    m_uptime.start();
    const auto open = [](QFile &file, const QString &path) {
        // An empty path means no log is wanted. The file then stays closed, and logLine() and
        // clearlog skip it.
        if (path.isEmpty())
            return true;
        file.setFileName(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return true;
        complain(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        return false;
    };
    if (!open(m_commandLog, m_options.commandLog) || !open(m_datagramLog, m_options.datagramLog))
        return false;

    // Loopback only, both for the console port and for the foreign sender.
    m_socket = new QUdpSocket(this);
    // DontShareAddress makes the bind fail when another program already holds the port, instead of
    // letting two sockets share it.
    if (!m_socket->bind(QHostAddress::LocalHost, m_options.port, QAbstractSocket::DontShareAddress)) {
        complain(QStringLiteral("cannot bind 127.0.0.1:%1: %2").arg(m_options.port).arg(m_socket->errorString()));
        return false;
    }
    connect(m_socket, &QUdpSocket::readyRead, this, &Simulator::readDatagrams);
    // A second socket on a port the system picks; the "foreign" control sends through it, so the
    // client gets a packet from a port other than the one it queries.
    m_foreign = new QUdpSocket(this);
    m_foreign->bind(QHostAddress::LocalHost, 0);

    // Runs with the logs and sockets ready, so scenario lines can use every control. Datagrams
    // that arrive meanwhile wait in the socket, because readyRead is handled only once the event
    // loop runs. The first failing line stops the start.
    if (!m_options.scenario.isEmpty()) {
        QFile file(m_options.scenario);
        if (!file.open(QIODevice::ReadOnly)) {
            complain(QStringLiteral("cannot read %1: %2").arg(m_options.scenario, file.errorString()));
            return false;
        }
        int number = 0;
        while (!file.atEnd()) {
            QByteArray line = file.readLine();
            ++number;
            while (line.endsWith('\n') || line.endsWith('\r'))
                line.chop(1);
            QByteArray answer;
            if (!control(line, &answer)) {
                complain(QStringLiteral("%1:%2: %3").arg(m_options.scenario).arg(number).arg(QString::fromLatin1(answer)));
                return false;
            }
        }
    }

    // Made last, so that no control line from standard input can run before the scenario is
    // complete.
    m_stdin = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_stdin, &QSocketNotifier::activated, this, &Simulator::readStdin);
    return true;
}

void Simulator::readStdin()
{
    char buffer[4096];
    // One plain read for each notification: the notifier promises that one read will not block,
    // and a buffered reader could hold back lines without the notifier firing again. A line may
    // arrive in pieces; the unfinished part stays in m_stdinBuffer until its line feed comes.
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
        // At end of input the descriptor stays readable, so an enabled notifier would fire without
        // pause.
        m_stdin->setEnabled(false);
        if (m_options.exitOnEof)
            QCoreApplication::quit();
        return;
    }
    m_stdinBuffer.append(buffer, n);
    qsizetype end;
    while ((end = m_stdinBuffer.indexOf('\n')) >= 0) {
        QByteArray line = m_stdinBuffer.left(end);
        m_stdinBuffer.remove(0, end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        // Datagrams that came before the line are handled first: the answer then tells the
        // one controlling that everything it saw sent has been dealt with.
        readDatagrams();
        QByteArray answer;
        if (control(line, &answer))
            say(answer.isEmpty() ? QByteArray("ok") : "ok " + answer);
        else
            say("error: " + answer);
    }
}

void Simulator::logLine(QFile &file, const QByteArray &line)
{
    if (!file.isOpen())
        return;
    file.write(line + '\n');
    // Flushed at once so that another process reading the log sees each entry as soon as it is
    // written.
    file.flush();
}

void Simulator::readDatagrams()
{
    // Empties the socket completely, since readStdin() also calls this and relies on nothing being
    // left waiting when it returns.
    while (m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        if (!datagram.isValid())
            break;
        handle(datagram.data(), datagram.senderAddress(), static_cast<quint16>(datagram.senderPort()));
    }
}

bool Simulator::allowedByRate(const QHostAddress &from)
{
    if (!m_options.rateLimit)
        return true;
    // A burst of 10, then one request a second, per source address.
    const qint64 now = m_uptime.elapsed();
    // Tokens are refilled only when a request comes, from the time since the previous one. Ten
    // requests at the same moment empty a full bucket and the eleventh is refused; one second
    // later a single token is back and one request passes.
    Bucket &bucket = m_buckets[from.toIPv4Address()];
    // A bucket not yet used starts its clock now.
    if (bucket.lastMs == 0 && bucket.tokens == 10)
        bucket.lastMs = now;
    bucket.tokens = std::min(10.0, bucket.tokens + (now - bucket.lastMs) / 1000.0);
    // Set for refused requests too, because the time up to now has already been turned into tokens
    // and must not count twice.
    bucket.lastMs = now;
    if (bucket.tokens < 1)
        return false;
    bucket.tokens -= 1;
    return true;
}

void Simulator::handle(const QByteArray &datagram, const QHostAddress &from, quint16 fromPort)
{
    // Logged before any check, so this log also shows datagrams that are then ignored.
    logLine(m_datagramLog, QByteArray::number(m_uptime.elapsed()) + ' ' + SimText::escape(datagram));
    if (!from.isLoopback() || !datagram.startsWith(Connectionless))
        return;

    // The server skips the byte after the four FF, stops at a line feed or NUL, and turns
    // every % into a dot.
    QByteArray text = datagram.mid(5);
    const qsizetype stop = [&] {
        const qsizetype lf = text.indexOf('\n');
        const qsizetype nul = text.indexOf('\0');
        if (lf < 0)
            return nul;
        // The earlier of the two ends the text. indexOf() gives -1 for a byte that is absent, so
        // the plain minimum is right only when both were found.
        return nul < 0 ? lf : std::min(lf, nul);
    }();
    if (stop >= 0)
        text.truncate(stop);
    text.replace('%', '.');

    const QList<SimText::Token> words = SimText::splitConsole(text);
    const QByteArray verb = words.isEmpty() ? QByteArray() : words.at(0).text.toLower();
    QByteArray command = text;
    QByteArray givenPassword;
    if (verb == "rcon") {
        givenPassword = words.size() > 1 ? words.at(1).text : QByteArray();
        // Cut from the text itself instead of joined from the words, which keeps the quotes and
        // spacing of the command. In "rcon pw status" the second word ends at 7, the rest is "
        // status", and the loop below strips its leading blank.
        command = words.size() > 1 ? text.mid(words.at(1).end) : QByteArray();
        while (!command.isEmpty() && static_cast<unsigned char>(command.at(0)) <= ' ')
            command.remove(0, 1);
    }
    // For rcon this is the command without the password. It is written before the rate limit,
    // silence and drops, so the log also holds commands that get no answer.
    logLine(m_commandLog, command);
    if (m_options.verbose)
        complain(QStringLiteral("<- ") + QString::fromLatin1(command));

    // Remembered even when no answer follows, so that raw, print and foreign can reach the client
    // while the server is silent.
    m_lastClient = from;
    m_lastClientPort = fromPort;
    // The order of these checks matters: a silent server still uses up rate tokens, and drop
    // counts only requests that passed the rate limit while the server was not silent.
    if (!allowedByRate(from))
        return;
    if (m_silent)
        return;
    if (m_dropNext > 0) {
        --m_dropNext;
        return;
    }
    // A queued reply answers the next request whatever its verb or password; m_model does not see
    // that request.
    if (!m_nextReplies.isEmpty()) {
        sendTo(m_socket, m_nextReplies.takeFirst(), from, fromPort, true);
        return;
    }

    if (verb == "rcon") {
        QByteArray output;
        if (m_model.password.isEmpty())
            output = "No rconpassword set on the server.\n";
        else if (givenPassword != m_model.password)
            output = "Bad rconpassword.\n";
        else
            output = m_model.execute(command);
        // Verbs other than rcon and getstatus get no answer.
        sendTo(m_socket, printDatagrams(output), from, fromPort, true);
    } else if (verb == "getstatus") {
        if (!m_statusPrints.isEmpty())
            sendTo(m_socket, printDatagrams(m_statusPrints.takeFirst()), from, fromPort, true);
        else
            sendTo(m_socket, {m_model.statusResponse()}, from, fromPort, true);
    }
}

QList<QByteArray> Simulator::printDatagrams(const QByteArray &text) const
{
    // Long output fills one buffer after another; each goes out with its own prefix, cut
    // wherever the buffer happened to fill.
    const qsizetype size = std::max(1, m_options.split);
    QList<QByteArray> datagrams;
    qsizetype at = 0;
    // The body runs once even for empty text, so a command without output is still answered with a
    // bare prefix. With a split of 4, 10 bytes go out as 4, 4 and 2, and 8 bytes as two datagrams
    // without an empty third.
    do {
        datagrams.append(ReplyPrefix + text.mid(at, size));
        at += size;
    } while (at < text.size());
    return datagrams;
}

void Simulator::sendTo(QUdpSocket *socket, const QList<QByteArray> &datagrams, const QHostAddress &to, quint16 toPort,
                       bool delayed)
{
    if (!to.isLoopback())
        return;
    // Copies everything it needs, because with a delay it runs after the caller's values are gone.
    const auto send = [socket, datagrams, to, toPort] {
        for (const QByteArray &datagram : datagrams)
            socket->writeDatagram(datagram, to, toPort);
    };
    if (delayed && m_options.delayMs > 0) {
        // Counts whole replies, not datagrams; the "held" control reports it. The delay is fixed
        // here for each reply, so after the delay is lowered a newer reply can overtake one still
        // held.
        ++m_held;
        QTimer::singleShot(m_options.delayMs, Qt::PreciseTimer, this, [this, send] {
            --m_held;
            send();
        });
    } else
        send();
}

bool Simulator::setFields(int index, const QList<QByteArray> &assignments, bool allowNum, QByteArray *answer)
{
    SimPlayer &p = m_model.players[index];
    for (const QByteArray &assignment : assignments) {
        // Splits at the first equals sign, so a value may contain more of them: name=a=b sets the
        // name a=b.
        const qsizetype eq = assignment.indexOf('=');
        const QByteArray key = eq < 0 ? assignment : assignment.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : assignment.mid(eq + 1);
        int n = 0;
        const bool numeric = SimText::toInt(value, &n);
        if (eq < 0) {
            *answer = "expected key=value: " + assignment;
            return false;
        }
        // The fields with text values come before the check for a number, which would reject them.
        // Everything after that check can use n.
        if (key == "ip") {
            p.ip = value;
        } else if (key == "name") {
            p.name = ServerModel::clientName(value);
        } else if (key == "state") {
            if (value == "active")
                p.state = SimPlayer::State::Active;
            else if (value == "connecting")
                p.state = SimPlayer::State::Connecting;
            else if (value == "zombie")
                p.state = SimPlayer::State::Zombie;
            else {
                *answer = "state is active, connecting or zombie";
                return false;
            }
        } else if (!numeric) {
            *answer = "not a number: " + assignment;
            return false;
        } else if (key == "ping") {
            p.ping = n;
        } else if (key == "score") {
            p.score = n;
        } else if (key == "port") {
            p.port = n;
        } else if (key == "qport") {
            p.qport = n;
        } else if (key == "rate") {
            p.rate = n;
        } else if (key == "lastmsg") {
            p.lastmsg = n;
        } else if (key == "bot") {
            // Any number other than 0 makes the player a bot.
            p.bot = n != 0;
        } else if (key == "num" && allowNum) {
            p.num = n;
        } else {
            *answer = "unknown field: " + key;
            return false;
        }
    }
    return true;
}

bool Simulator::schedule(const QByteArray &verb, const QList<QByteArray> &args, const QByteArray &line,
                         qsizetype restFrom, QByteArray *answer)
{
    bool ok = false;
    // With fewer than two arguments ok stays false, so the check below also covers a missing
    // control line.
    const double secs = args.size() > 1 ? args.at(0).toDouble(&ok) : 0;
    if (!ok || secs < 0) {
        *answer = verb + " needs seconds and a control line";
        return false;
    }
    // Kept as raw text and split only when it runs, so its quotes and escapes are decoded once. A
    // mistake in it therefore shows up at that time, on standard error, and not in the answer to
    // this line.
    const QByteArray later = line.mid(restFrom);
    const auto run = [this, later] {
        QByteArray why;
        if (!control(later, &why))
            complain(QStringLiteral("timed step failed: %1: %2").arg(QString::fromLatin1(later), QString::fromLatin1(why)));
    };
    qint64 ms = qRound64(secs * 1000);
    // "at" counts from the start of the simulator and "after" from now. "at 5" given at 2000 ms
    // waits 3000 ms; a time already past runs as soon as the event loop is reached.
    if (verb == "at")
        ms = std::max<qint64>(0, ms - m_uptime.elapsed());
    if (verb == "every") {
        // Tested after rounding to milliseconds, so 0.0004 seconds is refused as well. A timer
        // with interval 0 would fire on every pass of the event loop.
        if (ms <= 0) {
            *answer = "every needs a positive interval";
            return false;
        }
        auto *timer = new QTimer(this);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, run);
        timer->start(static_cast<int>(ms));
    } else {
        QTimer::singleShot(static_cast<int>(ms), Qt::PreciseTimer, this, run);
    }
    return true;
}

bool Simulator::control(const QByteArray &line, QByteArray *answer)
{
    // On success answer holds the optional result, on failure the reason; callers add "ok" or
    // "error" themselves.
    answer->clear();
    QList<SimText::Token> tokens;
    QString error;
    // The whole line is split first even for verbs that take free text, so a quoted part anywhere
    // in it must be well formed.
    if (!SimText::splitControl(line, &tokens, &error)) {
        *answer = error.toLatin1();
        return false;
    }
    if (tokens.isEmpty() || tokens.at(0).text.startsWith('#'))
        return true; // blank line or comment
    const QByteArray verb = tokens.at(0).text.toLower();
    QList<QByteArray> args;
    for (qsizetype i = 1; i < tokens.size(); ++i)
        args.append(tokens.at(i).text);
    const qsizetype afterVerb = tokens.at(0).end;
    // Reads the argument from the line and not from the words, which keeps runs of blanks in
    // unquoted text.
    const auto text = [&](QByteArray *out) {
        if (SimText::restOfLine(line, afterVerb, out, &error))
            return true;
        *answer = error.toLatin1();
        return false;
    };
    const auto needArgs = [&](qsizetype n, const char *usage) {
        if (args.size() >= n)
            return true;
        *answer = QByteArray("usage: ") + usage;
        return false;
    };
    // Uses args.at(0), so needArgs() has to come first in the conditions below.
    const auto player = [&](int *index) {
        *index = m_model.find(args.at(0));
        if (*index >= 0)
            return true;
        *answer = "no such player: " + args.at(0);
        return false;
    };
    // Refuses negative numbers, which keeps -1 free to mean the lowest free slot in add.
    // setFields() does not use it, so a score may be negative.
    const auto number = [&](const QByteArray &word, int *n) {
        if (SimText::toInt(word, n) && *n >= 0)
            return true;
        *answer = "not a number: " + word;
        return false;
    };

    int index = -1;
    int n = 0;
    bool on = false;
    QByteArray body;

    if (verb == "add") {
        if (!needArgs(1, "add NAME [num=N ping=N score=N ip=A port=N qport=N rate=N lastmsg=N bot=0|1 state=S]"))
            return false;
        int slot = -1;
        QList<QByteArray> fields;
        for (qsizetype i = 1; i < args.size(); ++i) {
            // The slot is taken out of the fields because addPlayer() needs it before the player
            // exists.
            if (args.at(i).startsWith("num=")) {
                if (!number(args.at(i).mid(4), &slot))
                    return false;
            } else {
                fields.append(args.at(i));
            }
        }
        slot = m_model.addPlayer(args.at(0), slot);
        if (slot < 0) {
            *answer = "slot already taken";
            return false;
        }
        // Slot and list index differ when slots are free: with players in slots 0 and 5, a new one
        // in slot 3 is at index 1.
        if (!setFields(m_model.indexOfSlot(slot), fields, false, answer)) {
            // setFields() writes straight into the player, so one with a bad field is taken out
            // again and a failed add leaves no one behind.
            m_model.removeAt(m_model.indexOfSlot(slot));
            return false;
        }
        *answer = QByteArray::number(slot);
        return true;
    }
    if (verb == "remove") {
        if (!needArgs(1, "remove WHO") || !player(&index))
            return false;
        m_model.removeAt(index);
        return true;
    }
    if (verb == "rename") {
        if (!needArgs(2, "rename WHO NEWNAME") || !player(&index))
            return false;
        m_model.players[index].name = ServerModel::clientName(args.at(1));
        return true;
    }
    if (verb == "set") {
        if (!needArgs(2, "set WHO key=value ...") || !player(&index))
            return false;
        return setFields(index, args.mid(1), false, answer);
    }
    if (verb == "clear") {
        m_model.players.clear();
        return true;
    }
    if (verb == "count") {
        *answer = QByteArray::number(m_model.players.size());
        return true;
    }
    if (verb == "held") {
        *answer = QByteArray::number(m_held);
        return true;
    }
    if (verb == "list") {
        QList<QByteArray> names;
        for (const SimPlayer &p : m_model.players)
            names.append(SimText::quote(p.name));
        *answer = names.join(' ');
        return true;
    }
    if (verb == "map") {
        if (!needArgs(1, "map NAME"))
            return false;
        m_model.setMap(args.at(0));
        return true;
    }
    if (verb == "cvar") {
        if (!needArgs(1, "cvar KEY VALUE"))
            return false;
        // Starts after the key, so the value may contain blanks. With only a key given, the value
        // is empty.
        if (!SimText::restOfLine(line, tokens.at(1).end, &body, &error)) {
            *answer = error.toLatin1();
            return false;
        }
        m_model.setCvar(args.at(0), body);
        return true;
    }
    if (verb == "password") {
        if (!text(&body))
            return false;
        m_model.password = body;
        return true;
    }
    if (verb == "silent" || verb == "ratelimit") {
        if (args.size() != 1 || !onOff(args.at(0), &on)) {
            *answer = verb + " on|off";
            return false;
        }
        (verb == "silent" ? m_silent : m_options.rateLimit) = on;
        // Forgets the tokens already spent, so switching the limit makes each address start over.
        if (verb == "ratelimit")
            m_buckets.clear();
        return true;
    }
    if (verb == "drop" || verb == "delay" || verb == "split") {
        // N replaces the count still left from an earlier drop and is not added to it; 0 ends
        // dropping.
        if (!needArgs(1, "drop N | delay MS | split BYTES") || !number(args.at(0), &n))
            return false;
        if (verb == "split" && n < 1) {
            *answer = "split needs at least 1 byte";
            return false;
        }
        (verb == "drop" ? m_dropNext : verb == "delay" ? m_options.delayMs : m_options.split) = n;
        return true;
    }
    if (verb == "raw" || verb == "print" || verb == "foreign") {
        if (!text(&body))
            return false;
        // Port 0 stands for no client so far.
        if (m_lastClientPort == 0) {
            *answer = "no client has sent anything yet";
            return false;
        }
        // Sent at once whatever the delay setting, so an injected packet can arrive ahead of a
        // held reply. Only raw goes out without the print prefix.
        sendTo(verb == "foreign" ? m_foreign : m_socket, verb == "raw" ? QList<QByteArray>{body} : printDatagrams(body),
               m_lastClient, m_lastClientPort, false);
        return true;
    }
    if (verb == "nextraw" || verb == "nextprint") {
        if (!text(&body))
            return false;
        // One entry answers one request, even when it holds several datagrams. nextprint is cut
        // with the split size in force now, whereas statusprint below keeps its text whole and is
        // cut when sent.
        m_nextReplies.append(verb == "nextraw" ? QList<QByteArray>{body} : printDatagrams(body));
        return true;
    }
    if (verb == "statusprint") {
        if (!text(&body))
            return false;
        m_statusPrints.append(body);
        return true;
    }
    if (verb == "table") {
        if (args.size() != 1 || (args.at(0) != "padded" && args.at(0) != "plain")) {
            *answer = "table padded|plain";
            return false;
        }
        m_model.paddedTable = args.at(0) == "padded";
        return true;
    }
    if (verb == "clearlog") {
        for (QFile *file : {&m_commandLog, &m_datagramLog}) {
            if (file->isOpen()) {
                file->resize(0);
                // resize() does not move the write position; without the seek the next entry would
                // land at the old offset, after a gap of zero bytes.
                file->seek(0);
            }
        }
        return true;
    }
    if (verb == "at" || verb == "after" || verb == "every") {
        if (tokens.size() < 3) {
            *answer = verb + " needs seconds and a control line";
            return false;
        }
        // The third word's begin, not its end, marks where the inner control line starts,
        // including an opening quote.
        return schedule(verb, args, line, tokens.at(2).begin, answer);
    }
    if (verb == "quit") {
        // Put off to the event loop so that the answer to this line is still written. It also
        // makes quit work in a scenario, where the loop is not running yet and a direct call would
        // have no effect.
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        return true;
    }
    *answer = "unknown control: " + tokens.at(0).text;
    return false;
}
