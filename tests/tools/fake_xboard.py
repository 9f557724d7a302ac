#!/usr/bin/env python3
"""A stand-in XBoard engine for the match tool's tests.

It answers the protocol-2 handshake and "ping", and on each "go" says the next
line of its script (given as arguments): "move e2e4", "1/2-1/2 {Draw}", or
"silent" to say nothing. Every move it is sent it takes without a word."""

import sys

script = sys.argv[1:]
for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    if words[0] == "protover":
        print('feature ping=1 setboard=1 san=0 usermove=0 time=1 variants="normal,losers" done=1')
    elif words[0] == "ping":
        print("pong " + words[1])
    elif words[0] == "go":
        answer = script.pop(0) if script else "silent"
        if answer != "silent":
            print(answer)
    elif words[0] == "quit":
        break
    sys.stdout.flush()
