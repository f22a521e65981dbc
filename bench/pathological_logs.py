#!/usr/bin/env python3
"""Writes logs of ENTRIES keystrokes (default 10,000,000) that a naive text model would turn
into a hang, into DIR:

  left.log       text, then nothing but Left presses
  jumps.log      Ctrl Home, a character, Ctrl End, a character, over and over
  updown.log     thousands of short lines, then Up and Down across all of them
  words.log      one long word, then Ctrl Left and Ctrl Right across it
  boundary.log   a text of full chunks, then a character and Backspace, over and over, where
                 two full chunks meet (the new chunk is made and dropped every time)
  blankword.log  a tenth of the entries blanks, a tenth one word, then Ctrl Left and Ctrl
                 Right: every move crosses the whole word and meets the blanks
  longlines.log  two lines of a quarter of the entries each, then Up, End, Home, Down, Home,
                 End: every move crosses or seeks a whole line
  endbs.log      a third of the entries text, then Ctrl End and Backspace: a deletion of one
                 character each, every one beginning where the last left off, so their break
                 marks pile up at the text's end
  leftdel.log    the same with Left and Delete
  holdbs.log     half the entries text, then a held Backspace: one deletion of all of it

    pathological_logs.py DIR [ENTRIES]
"""
import struct
import sys

ENTRY = struct.Struct("<I3H4x")


def log(words):
    head = struct.pack("<4HIH", 22, 12, 2026, 0, 655360, 4) + b"test"
    pack = ENTRY.pack
    return head + b"".join([pack(655360 + 3 * i, 0, 0, w) for i, w in enumerate(words)])


def cycle(keys, count):
    return (keys * (count // len(keys) + 1))[:count]


def main():
    out = sys.argv[1]
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 10000000
    a, blank, enter, backspace, delete = 0x1E61, 0x3920, 0x1C0D, 0x0E08, 0x5300
    left, right, up, down, home, end = 0x4B00, 0x4D00, 0x4800, 0x5000, 0x4700, 0x4F00
    wordLeft, wordRight, textStart, textEnd = 0x7300, 0x7400, 0x7700, 0x7500
    half, tenth, quarter, third = n // 2, n // 10, n // 4, n // 3
    patterns = {
        "left": [a] * half + [left] * (n - half),
        "jumps": cycle([textStart, a, textEnd, a], n),
        "updown": cycle([a, a, a, enter], half) + cycle([up] * 5000 + [down] * 5000, n - half),
        "words": [a] * half + cycle([wordLeft, wordRight], n - half),
        "boundary": [a] * half + [textStart] + [right] * 1024 + cycle([a, backspace], n - half - 1025),
        "blankword": [blank] * tenth + [a] * tenth + cycle([wordLeft, wordRight], n - 2 * tenth),
        "longlines": [a] * quarter + [enter] + [a] * quarter +
                     cycle([up, end, home, down, home, end], n - 2 * quarter - 1),
        "endbs": [a] * third + cycle([textEnd, backspace], n - third),
        "leftdel": [a] * third + cycle([left, delete], n - third),
        "holdbs": [a] * half + [backspace] * (n - half),
    }
    for name, words in patterns.items():
        with open("%s/%s.log" % (out, name), "wb") as f:
            f.write(log(words))


if __name__ == "__main__":
    main()
