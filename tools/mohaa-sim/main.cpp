// A stand-in for a MoHAA 1.11 dedicated server's remote console, on a loopback UDP port, for
// Brimvale's tests and demos.
#include "Simulator.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

namespace {

// The raw string that --help prints as it stands, so its backslashes need no doubling and it must
// not contain a closing parenthesis directly followed by a double quote, which would end the
// literal early. The option list mirrors the strcmp chain in main, and the defaults it quotes
// (port 12203, split 8000, padded table) are set in Simulator::Options, so a change to either has
// to be repeated here. The control lines it describes are run by Simulator, not by this parser.
const char Help[] = R"(Usage: mohaa-sim [options]

Simulates the remote console of a MoHAA 1.11 dedicated server on 127.0.0.1. It never
binds or sends anywhere else.

Options:
  --port N            UDP port on 127.0.0.1 (default 12203; 0 picks a free one)
  --password TEXT     rcon password (default: none set, every rcon command is refused)
  --scenario FILE     control lines to run at start-up (see below)
  --log FILE          every command received, one per line (the rcon password left out)
  --datagram-log FILE every datagram received: milliseconds since start, a blank, the
                      bytes escaped (\\ \" and \xHH for anything not printable)
  --split BYTES       console text per reply datagram (default 8000); longer output goes
                      out in several datagrams, each with its own prefix, cut at any byte
  --rate-limit        drop requests beyond a burst of 10, then 1 a second, per address
  --table LAYOUT      the status table's header and dash line: padded (default, 73
                      characters each, as the current server build prints them) or plain
                      (71 and 72)
  --delay MS          hold every reply back this long
  --exit-on-eof       end when standard input closes (for test harnesses)
  --verbose           echo every command received on standard error
  --help              this text

Once bound it prints "ready PORT" on standard output.

What it answers:
  FF FF FF FF xx "rcon PASSWORD COMMAND"   console text, prefixed FF FF FF FF 01 "print" LF
      "Bad rconpassword." for a wrong password
  FF FF FF FF xx "getstatus" (any case)    FF FF FF FF 01 "statusResponse" LF, the info
      string (\key\value..., with \mapname\ and \cheats\), then one line per player:
      ping, a blank, the name in double quotes (connecting players ping 999, zombies
      are left out)
  The text is read up to the first LF or NUL, and every % becomes a dot, as the server does.
  Console commands: status (the fixed-width table; a name of 15 bytes or more is
  followed by one blank and pushes the later columns right), serverinfo, say TEXT,
  clientkick N ("Bad client slot: N" when empty), kick ARG, map NAME, any cvar of the
  info string (shown, or set with a value); anything else answers
  'Unknown command "WORD"'. A kick removes the player. Names are cut to 31 bytes.
  kick ARG reads ARG as the server does: digits only (an empty ARG too, as slot 0) kick
  that client slot; then a player's name (exact, then any case with colour codes left
  out); when no one bears it, "all" (any case) kicks every player and "allbots" every
  bot; otherwise "Player ARG is not on the server".

Control lines (scenario file, and standard input while it runs):
  Words are split at blanks; "..." groups words and may carry \\ \" \n \r \t \0 \xHH.
  WHO is #SLOT or a player's exact name. TEXT is the rest of the line as it stands, or
  one quoted string with escapes. On standard input every line is answered with one
  line: "ok", "ok VALUE" or "error: REASON". Lines starting with # are comments.

  add NAME [num=N ping=N score=N ip=A port=N qport=N rate=N lastmsg=N bot=0|1 state=S]
                      a player; S is active, connecting or zombie; answers the slot
  remove WHO          the player leaves
  rename WHO NEWNAME
  set WHO key=value...  change ping, score, ip, port, qport, rate, lastmsg, bot, state, name
  clear               every player leaves
  count               answers the number of players
  list                answers the players' names, quoted, in slot order
  map NAME            change the map
  cvar KEY TEXT       set a server variable (shown by getstatus and serverinfo)
  password TEXT       change the rcon password ("" for none)
  silent on|off       take requests in (and log them) but answer none
  drop N              leave the next N requests unanswered
  delay MS            hold every reply back MS milliseconds
  held                answers the number of replies delay holds back now
  split BYTES         console text per reply datagram
  ratelimit on|off
  nextprint TEXT      answer the next request with this console text instead
  nextraw TEXT        answer the next request with exactly these bytes instead
  statusprint TEXT    answer the next getstatus query with this console text (a print
                      datagram) instead of its status response
  table padded|plain  the status table's layout, as --table
  print TEXT          send console text now to whoever sent the last request
  raw TEXT            send exactly these bytes now to whoever sent the last request
  foreign TEXT        as print, but from another port
  clearlog            empty the command and datagram logs
  at SECS LINE        run LINE that many seconds after start-up
  after SECS LINE     run LINE that many seconds from now
  every SECS LINE     run LINE every SECS seconds
  quit

Example scenario:
  password secret
  map obj/obj_team2
  add "Sgt. Stone" ping=45 score=12
  add "Lagger" ping=850 ip=10.1.2.3 port=12203 qport=4321 rate=5000
  at 30 add "Newcomer" state=connecting
  at 35 set "Newcomer" state=active ping=70
  at 60 map dm/mohdm6

To point Brimvale at it: Host 127.0.0.1, Port the port above, the same password, and a
Local Port other than the simulator's.
)";

// Takes the word after the option at argv[i] and moves i onto it, so that the ++i of the loop in
// main then steps past both: with "--port 0" at 1 and 2, i becomes 2 here and 3 in the loop. The
// word is taken whatever it looks like, so "--password --verbose" sets the password to
// "--verbose". On failure neither i nor *value changes.
bool takeValue(int argc, char **argv, int &i, QByteArray *value)
{
    // When the option is the last argument, argv[i + 1] is the null pointer that ends argv, not a
    // word.
    if (i + 1 >= argc) {
        std::fprintf(stderr, "mohaa-sim: %s needs a value\n", argv[i]);
        return false;
    }
    *value = QByteArray(argv[++i]);
    return true;
}

// Reads a decimal number through takeValue; both limits are inclusive. *value is written on
// success alone, so a caller may pass the address of an option that already holds its default.
bool takeNumber(int argc, char **argv, int &i, int minimum, int maximum, int *value)
{
    QByteArray text;
    // takeValue has printed its own message by now, so a second one here would report the same
    // mistake twice.
    if (!takeValue(argc, argv, i, &text))
        return false;
    bool ok = false;
    // toInt gives 0 when it fails, on "", "12x" or a number too big for int. Since 0 is within
    // range for --port and --delay, the ok flag has to be tested as well as the limits.
    const int n = text.toInt(&ok);
    if (!ok || n < minimum || n > maximum) {
        // i already stands on the value, so the option's name is one place back.
        std::fprintf(stderr, "mohaa-sim: %s wants a number from %d to %d\n", argv[i - 1], minimum, maximum);
        return false;
    }
    *value = n;
    return true;
}

} // namespace

// Exit codes: 0 after --help, 2 for a bad command line, 1 when the simulator can't start,
// otherwise what the event loop returns. Options are read before any Qt application object exists,
// so help and usage errors end without opening a socket.
int main(int argc, char **argv)
{
    Simulator::Options options;
    // Arguments are handled strictly from left to right. A repeated option overrides the earlier
    // one, and --help takes effect when it is reached: after a bad option it is never seen, and
    // whatever follows it is not checked.
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        QByteArray value;
        int n = 0;
        if (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h")) {
            std::fputs(Help, stdout);
            return 0;
        } else if (!std::strcmp(arg, "--port")) {
            // The number goes through the int n because options.port is a quint16 and takeNumber
            // writes an int. The limit of 65535 makes the cast below lossless.
            if (!takeNumber(argc, argv, i, 0, 65535, &n))
                return 2;
            options.port = static_cast<quint16>(n);
        } else if (!std::strcmp(arg, "--password")) {
            // The password stays the raw bytes of the command line, unlike the file names below,
            // which are decoded to QString.
            if (!takeValue(argc, argv, i, &options.password))
                return 2;
        } else if (!std::strcmp(arg, "--scenario") || !std::strcmp(arg, "--log") || !std::strcmp(arg, "--datagram-log")) {
            if (!takeValue(argc, argv, i, &value))
                return 2;
            // The three file options differ just in where the name is stored, so a reference picks
            // the field and one assignment serves them: "--log x" ends up in commandLog. A fourth
            // file option needs a branch here too, or it would fall through to datagramLog.
            QString &target = !std::strcmp(arg, "--scenario") ? options.scenario
                : !std::strcmp(arg, "--log")                  ? options.commandLog
                                                              : options.datagramLog;
            target = QString::fromLocal8Bit(value);
        } else if (!std::strcmp(arg, "--split")) {
            // 65000 stays below 65507, the largest UDP payload over IPv4, which leaves room for
            // the prefix sent with the text.
            if (!takeNumber(argc, argv, i, 1, 65000, &options.split))
                return 2;
        } else if (!std::strcmp(arg, "--delay")) {
            // The upper limit is ten minutes in milliseconds; 0 means no delay.
            if (!takeNumber(argc, argv, i, 0, 600000, &options.delayMs))
                return 2;
        } else if (!std::strcmp(arg, "--table")) {
            if (!takeValue(argc, argv, i, &value))
                return 2;
            // The comparison is exact, so "Padded" is refused. With other words turned away here,
            // the assignment below can treat anything but "padded" as plain.
            if (value != "padded" && value != "plain") {
                std::fprintf(stderr, "mohaa-sim: --table is padded or plain\n");
                return 2;
            }
            options.paddedTable = value == "padded";
        } else if (!std::strcmp(arg, "--rate-limit")) {
            options.rateLimit = true;
        } else if (!std::strcmp(arg, "--exit-on-eof")) {
            options.exitOnEof = true;
        } else if (!std::strcmp(arg, "--verbose")) {
            options.verbose = true;
        } else {
            // Stray words without dashes land here too, as does "--port=5": the whole argument is
            // compared, so a value must be a separate word.
            std::fprintf(stderr, "mohaa-sim: unknown option %s (try --help)\n", arg);
            return 2;
        }
    }

    // Sockets and timers need the application object, so it is built before the simulator; being
    // declared first, it is also destroyed last.
    QCoreApplication app(argc, argv);
    Simulator simulator(options);
    // start() reports its own failure on standard error, so nothing is printed here.
    if (!simulator.start())
        return 1;
    // The port comes from the simulator and not from options, because with --port 0 the real
    // number is known only after binding. A harness can wait for this line before it sends
    // anything.
    std::printf("ready %u\n", static_cast<unsigned>(simulator.port()));
    // Standard output to a pipe is normally buffered in blocks. Without the flush the line could
    // sit in the buffer while exec() runs, and a waiting harness would not see it.
    std::fflush(stdout);
    return app.exec();
}
