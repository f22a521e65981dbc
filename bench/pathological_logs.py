#!/usr/bin/env python3
"""Writes logs of ENTRIES keystrokes (default 1,000,000) that a naive text model would turn
into a hang, into DIR:

  left.log    text, then nothing but Left presses
  jumps.log   Ctrl Home, a character, Ctrl End, a character, over and over
  updown.log  thousands of short lines, then Up and Down across all of them
  words.log   one long word, then Ctrl Left and Ctrl Right across it
  boundary.log  a text of full chunks, then a character and Backspace, over and over, where
              two full chunks meet (the new chunk is made and dropped every time)

    pathological_logs.py DIR [ENTRIES]
"""
import struct
import sys


def log(words):
    head = struct.pack("<4HIH", 22, 12, 2026, 0, 655360, 4) + b"test"
    body = b"".join(struct.pack("<I3H4x", 655360 + 3 * i, 0, 0, w) for i, w in enumerate(words))
    return head + body


def main():
    out = sys.argv[1]
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 1000000
    a, enter = 0x1E61, 0x1C0D
    half = n // 2
    patterns = {
        "left": [a] * half + [0x4B00] * (n - half),
        "jumps": ([0x7700, a, 0x7500, a] * (n // 4 + 1))[:n],
        "updown": ([a, a, a, enter] * (half // 4 + 1))[:half] + ([0x4800] * 5000 + [0x5000] * 5000) * ((n - half) // 10000 + 1),
        "words": [a] * half + ([0x7300, 0x7400] * (n // 4 + 1)),
        "boundary": [a] * half + [0x7700] + [0x4D00] * 1024 + [a, 0x0E08] * (n // 4 + 1),
    }
    for name, words in patterns.items():
        with open("%s/%s.log" % (out, name), "wb") as f:
            f.write(log(words[:n]))


if __name__ == "__main__":
    main()
