#!/usr/bin/env python3
"""The yardstick for Brimvale's status parse: a full status table read the way game-server
admin scripts read it, line by line with one compiled regular expression with named groups.

    status_regex.py FILE [--repeat N] [--batches B]

FILE holds the status text (8-bit, CR LF). Prints the players found, then the median CPU time of
one parse over B batches of N parses, in seconds, as "players=P seconds=S".
"""

import re
import statistics
import sys
import time

ROW = re.compile(
    r"^\s*(?P<slot>\d+)\s+(?P<score>-?\d+)\s+(?P<ping>\d+|CNCT|ZMBI)\s+(?P<name>.*?)\s+"
    r"(?P<lastmsg>\d+)\s+(?P<address>\S+):(?P<port>\d+)\s+(?P<qport>\d+)\s+(?P<rate>\d+)\s*$"
)


def parse(text):
    players = []
    for line in text.splitlines():
        m = ROW.match(line)
        if m:
            players.append(m.groupdict())
    return players


def main(argv):
    args = argv[1:]
    repeat, batches = 200, 9
    path = None
    while args:
        a = args.pop(0)
        if a == "--repeat":
            repeat = int(args.pop(0))
        elif a == "--batches":
            batches = int(args.pop(0))
        else:
            path = a
    if path is None:
        print(__doc__, file=sys.stderr)
        return 2
    with open(path, "rb") as f:
        text = f.read().decode("latin-1")
    players = parse(text)
    times = []
    for _ in range(batches):
        start = time.thread_time()
        for _ in range(repeat):
            parse(text)
        times.append((time.thread_time() - start) / repeat)
    print("players=%d seconds=%.9f" % (len(players), statistics.median(times)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
