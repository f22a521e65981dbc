#!/usr/bin/env python3
"""An independent account of typvue-stats' --linear and --snotation outputs, written from their
definitions alone. The full text of the S-notation is a plain list, one item per character ever
typed or break mark, walked from the start for every live position (slow, and plain on purpose).
The log reader, key classes and editor come from stats_oracle.py, the keystroke walk and the
pause threshold in ticks from measures_oracle.py.

    snotation_oracle.py LOG REPORT (--linear | --snotation) [--pause S]
    snotation_oracle.py --check PROGRAM REPORT DIR LOG...
    snotation_oracle.py --golden DIR
    snotation_oracle.py --self-test
"""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from stats_oracle import DAY, TPS, names_from_report, read_log  # noqa: E402
from measures_oracle import (BACKSPACE, CTRL_HOME, DELETE, END, F1, GREY_DELETE, HOME, LEFT, RIGHT,  # noqa: E402
                             ALT_F, CTRL_END, Log, corner_logs, keystrokes_of, logs_to_check, threshold_ticks,
                             word_of)

SUBSCRIPT = str.maketrans("0123456789", "".join(chr(0x2080 + d) for d in range(10)))


def sub(n):
    """A revision number in Unicode subscript digits."""
    return str(n).translate(SUBSCRIPT)


# The linear account.

def linear(data, names, threshold):
    """Every entry in log order: text keys as their characters, other keys as [name], comments as
    <<text>>, and <seconds> right before each keystroke that ends a pause."""
    _, entries = read_log(data)
    keys = {k["entry"]: k for k in keystrokes_of(data)[0]}
    limit = threshold_ticks(threshold)
    out = []
    for number, (_, is_comment, word, comment) in enumerate(entries, 1):
        if is_comment:
            out.append("<<" + comment.decode("cp437") + ">>")
            continue
        k = keys[number]
        if k["interval"] is not None and k["interval"] >= limit:
            out.append("<%.1f>" % (k["interval"] / TPS))
        if k["class"] == "text":
            out.append(k["character"])
        else:
            out.append("[" + names.get(word, "Unknown").rstrip(" \t") + "]")
    return "".join(out)


# The S-notation.

class Full:
    """Every character ever typed, in text order, with the removed ones kept in place, and the
    break marks between them. A character is ["c", ch, insertion, deletion]; a mark ["b", n]."""

    def __init__(self):
        self.items = []

    def live(self, k):
        """The index in the items of live position k: just before the (k+1)-th standing
        character, or the very end when k is the count of standing characters."""
        seen = 0
        for i, item in enumerate(self.items):
            if item[0] == "c" and item[3] == 0:
                if seen == k:
                    return i
                seen += 1
        if seen != k:
            raise AssertionError("live position %d beyond %d standing characters" % (k, seen))
        return len(self.items)

    def standing(self):
        return "".join(item[1] for item in self.items if item[0] == "c" and item[3] == 0)


def full_text(data):
    """The full text after the log's keystrokes, and the text the keystrokes leave."""
    keys, final = keystrokes_of(data)
    full = Full()
    number = 0          # the last revision number given
    deletion = None     # the number of the deletion under way
    insertion = None    # the number of the insertion under way
    in_run = False      # within a run of consecutive text keystrokes
    stopped = 0         # the cursor the last keystroke that changed the text left

    def begin():
        nonlocal number
        number += 1
        full.items.insert(full.live(stopped), ["b", number])
        return number

    for k in keys:
        kind, cursor = k["class"], k["cursor"]
        if kind in ("backspace", "delete"):
            if deletion is None and k["removed"] is not None:
                deletion = begin()
        else:
            deletion = None
        if kind == "text":
            if not in_run:
                in_run = True
                if not k["atEnd"]:
                    insertion = begin()
        else:
            in_run = False
            insertion = None

        if kind == "text":
            full.items.insert(full.live(cursor), ["c", k["character"], insertion or 0, 0])
            stopped = cursor + 1
        elif k["removed"] is not None:
            at = cursor - 1 if kind == "backspace" else cursor
            item = full.items[full.live(at)]
            assert item[1] == k["removed"], (item, k)
            item[3] = deletion
            stopped = at
    assert full.standing() == final, (full.standing(), final)
    return full


def written(full):
    """The full text in S-notation: flat braces for insertions, brackets for deletions inside
    them or outside any brace, break marks at the innermost group both neighbours share."""
    out = []
    ins = dele = 0      # the open brace's and bracket's numbers, 0 when none is open
    marks = []          # break marks waiting for the character after them
    for item in full.items + [None]:
        if item is not None and item[0] == "b":
            marks.append(item[1])
            continue
        want_ins, want_del = (item[2], item[3]) if item is not None else (0, 0)
        # Close what the next character is not inside, then the marks, then open.
        if dele and (want_ins != ins or want_del != dele):
            out.append("]" + sub(dele))
            dele = 0
        if ins and want_ins != ins:
            out.append("}" + sub(ins))
            ins = 0
        out.extend("|" + sub(n) for n in marks)
        marks = []
        if item is None:
            break
        if want_ins != ins:
            out.append("{")
            ins = want_ins
        if want_del != dele:
            out.append("[")
            dele = want_del
        out.append(item[1])
    return "".join(out)


def snotation(data):
    return written(full_text(data))


# Logs aimed at the corners of these two outputs.

def corner_logs_here():
    logs = []
    # The worked examples.
    logs.append(("sn-sat.log", Log().type("The cat sat").keys([BACKSPACE] * 3).type("slept.")
                 .keys([CTRL_HOME] + [RIGHT] * 3).type(" black").data))
    logs.append(("sn-lay.log", Log().type("The cat sat").keys([LEFT] * 3 + [DELETE] * 3).type("lay").data))
    logs.append(("sn-dog.log", Log().type("The cat sat").keys([LEFT] * 4 + [BACKSPACE] * 3).type("dog")
                 .key(END).type(" down.").data))
    logs.append(("sn-xyz.log", Log().type("abcdef").keys([LEFT] * 3).type("XYZ").keys([LEFT, BACKSPACE, END])
                 .type("!").data))
    logs.append(("sn-flat.log", Log().type("ad").key(LEFT).type("bc").key(LEFT).type("X").data))
    # Revisions inside earlier insertions, three deep, and a deletion inside one.
    log = Log().type("ad").key(LEFT).type("bc").key(LEFT).type("XY").key(LEFT).type("Z")
    log.keys([LEFT, LEFT, BACKSPACE, RIGHT, BACKSPACE, DELETE]).key(CTRL_END).type(".")
    logs.append(("sn-nested.log", log.data))
    # A deletion over characters of several insertions and plain ones, Delete and Backspace mixed,
    # removal keys that remove nothing inside the run and outside it.
    log = Log().key(BACKSPACE).key(DELETE).type("abcdefgh").keys([LEFT] * 6).type("12").keys([RIGHT] * 2)
    log.type("34").keys([RIGHT, RIGHT, END, DELETE, LEFT, LEFT, LEFT, LEFT])
    log.keys([BACKSPACE, DELETE, BACKSPACE, GREY_DELETE, DELETE, BACKSPACE, BACKSPACE, BACKSPACE])
    log.keys([BACKSPACE, BACKSPACE, BACKSPACE, DELETE]).type("Q").keys([CTRL_HOME, BACKSPACE, DELETE])
    logs.append(("sn-span.log", log.data))
    # Leading-edge deletions followed by typing, again and again; an insertion at position 0.
    log = Log().type("Helo").keys([BACKSPACE] * 2).type("llo").key(HOME).type(">> ").key(CTRL_END)
    log.keys([BACKSPACE, BACKSPACE, BACKSPACE, BACKSPACE, BACKSPACE, BACKSPACE]).type("i")
    log.key(CTRL_HOME).keys([DELETE] * 3).type("\n").key(CTRL_HOME).type("0")
    logs.append(("sn-edge.log", log.data))
    # The empty text: a header alone, and removal keys on nothing.
    logs.append(("sn-empty.log", Log(5, b"").data))
    logs.append(("sn-nothing.log", Log().keys([BACKSPACE, DELETE, LEFT, F1]).comment(b"x").data))
    # The characters the notation itself uses, typed, revised and left.
    log = Log().type("[a]{b}|c|").keys([LEFT] * 3).type("]}").keys([LEFT, BACKSPACE, BACKSPACE])
    log.key(END).type("{").keys([BACKSPACE]).type("|\x5b")
    logs.append(("sn-brackets.log", log.data))
    # Comments between keystrokes, pauses after them, comments with code page 437 and controls.
    log = Log().type("a").comment(b"note").type("b", (40,)).comment(b"").comment(b"<<\x82\x01>>")
    log.keys([ALT_F], (133,)).type("c", (132,)).comment(b"end")
    logs.append(("sn-comments.log", log.data))
    # Code page 437 bytes typed and revised, the grey marker 0xE0 with and without a scan code.
    log = Log().keys([0x0082, 0x0094, 0x00A5, 0x00E0, 0x10E0, 0x00FF, 0x00B3]).keys([LEFT, LEFT])
    log.keys([0x0081, 0x00E1]).keys([BACKSPACE, LEFT, DELETE]).type("\t\n")
    logs.append(("sn-cp437.log", log.data))
    # Over midnight, with pauses on both sides of it.
    log = Log(DAY - 50).type("late", (3, 40)).keys([BACKSPACE], (60,)).type("er", (9, 200)).key(LEFT, 37)
    log.type("x", (10,))
    logs.append(("sn-midnight.log", log.data))
    # More than nine revisions, and more than ninety-nine.
    log = Log()
    for i in range(12):
        log.type("abcdefghijkl"[i]).key(BACKSPACE)
    logs.append(("sn-twelve.log", log.data))
    log = Log().type("0123456789" * 3)
    for i in range(60):
        log.keys([LEFT, LEFT]).type("x").key(BACKSPACE).key(RIGHT)
    logs.append(("sn-many.log", log.data))
    # Intervals from 0 to 400 ticks, for the pause marks' rounding.
    log = Log()
    for gap in range(0, 401):
        log.type("ab"[gap % 2], (gap,))
    logs.append(("sn-gaps.log", log.data))
    return logs


# Checks.

def self_test():
    names = {BACKSPACE: "Backspace", DELETE: "Delete", LEFT: "Left Arrow", 0x4BE0: "Gray Left Arrow",
             ALT_F: "Alt F"}

    def keys(sequence):
        """A log from (text or key word) items."""
        log = Log()
        for item in sequence:
            if isinstance(item, str):
                log.type(item)
            else:
                log.key(item)
        return log.data

    # The worked examples.
    examples = [
        (["The cat sat"] + [BACKSPACE] * 3 + ["slept.", CTRL_HOME] + [RIGHT] * 3 + [" black"],
         "The{ black}₂ cat [sat]₁|₁slept.|₂"),
        (["The cat sat"] + [LEFT] * 3 + [DELETE] * 3 + ["lay"], "The cat [sat]₁|₁lay"),
        (["The cat sat"] + [LEFT] * 4 + [BACKSPACE] * 3 + ["dog", END, " down."],
         "The [cat]₁|₂{dog}₂ sat|₁ down."),
        (["abcdef"] + [LEFT] * 3 + ["XYZ", LEFT, BACKSPACE, END, "!"], "abc{X[Y]₂Z}₁|₂def|₁!"),
        (["ad", LEFT, "bc", LEFT, "X"], "a{b}₁{X}₂{c}₁|₂d|₁"),
        # Worked by hand from the definitions: a break mark inside a brace, between two brackets.
        (["ad", LEFT, "bc", LEFT, BACKSPACE, RIGHT, BACKSPACE], "a{[b]₂|₃[c]₃}₁|₂d|₁"),
        # One deletion over a plain, an inserted and a plain character, split by the brace.
        (["abcd", LEFT, LEFT, DELETE, "X", END, BACKSPACE, BACKSPACE, BACKSPACE],
         "a[b]₃[c]₁|₂{[X]₃}₂|₃[d]₃|₁"),
        # Removal keys that remove nothing: no deletion begins, and one inside a run goes on with it.
        ([BACKSPACE, DELETE, "ab", DELETE, BACKSPACE, DELETE, BACKSPACE, HOME, BACKSPACE], "[ab]₁|₁"),
        # An insertion at position 0.
        (["bc", HOME, "a"], "{a}₁bc|₁"),
        # The notation's own characters typed.
        (["[x]{y}|"], "[x]{y}|"),
        (["|", BACKSPACE], "[|]₁|₁"),
        ([], ""),
    ]
    for sequence, expected in examples:
        got = snotation(keys(sequence))
        assert got == expected, (sequence, got, expected)
    # Twelve leading-edge deletions: multi-digit subscripts.
    data = Log()
    for c in "abcdefghijkl":
        data.type(c).key(BACKSPACE)
    expected = "".join("[%s]%s|%s" % (c, sub(i), sub(i)) for i, c in enumerate("abcdefghijkl", 1))
    assert snotation(data.data) == expected, snotation(data.data)
    assert sub(12) == "\u2081\u2082" and sub(0) == "\u2080"

    # The linear example: 44 ticks are 2.42 s, 53 are 2.91 s, 64 are 3.52 s.
    log = Log().type("Hello.").type(" ", (44,)).type("World").type("\n", (53,)).type("N", (64,))
    assert linear(log.data, names, 2.0) == "Hello.<2.4> World<2.9>\n<3.5>N"
    # A comment between two keystrokes: the pause mark comes right before the keystroke.
    log = Log().type("a").comment(b"note").type("b", (40,))
    assert linear(log.data, names, 2.0) == "a<<note>><2.2>b"
    # Other keys by name, an unknown word, a tab, code page 437 in text and comment.
    log = Log().keys([BACKSPACE, 0x4BE0, ALT_F, 0x0000]).type("\t").key(0x0082).comment(b"caf\x82")
    assert linear(log.data, names, 2.0) == "[Backspace][Gray Left Arrow][Alt F][Unknown]\t\u00e9<<caf\u00e9>>"
    # The threshold in whole ticks: 2 s is 37 ticks, so 36 is no pause; no mark before the first key.
    log = Log().key(word_of("x"), 500).type("y", (36,)).type("z", (37,))
    assert linear(log.data, names, 2.0) == "xy<2.0>z", linear(log.data, names, 2.0)
    assert linear(Log(5, b"").data, names, 2.0) == ""
    print("snotation_oracle: self-test passed")


def first_difference(got, expected):
    at = next((i for i, (a, b) in enumerate(zip(got, expected)) if a != b), min(len(got), len(expected)))
    return "byte %d: %r, expected %r" % (at, got[max(0, at - 30):at + 40], expected[max(0, at - 30):at + 40])


def check(program, report, scratch, given):
    logs = logs_to_check(program, report, scratch, given, corner_logs_here() + corner_logs())
    runs = 0
    for path, own in logs:
        with open(path, "rb") as f:
            data = f.read()
        sn = snotation(data).encode("utf-8")
        for pause in ("0.5", "2", "7.3"):
            for option, expected in (("--linear", linear(data, own, float(pause)).encode("utf-8")),
                                     ("--snotation", sn)):
                command = [program, option, "--pause", pause, path]
                got = subprocess.run(command, capture_output=True)
                runs += 1
                if got.returncode != 0:
                    return "%s: status %d: %s" % (" ".join(command), got.returncode,
                                                  got.stderr.decode("utf-8", "replace").strip())
                if got.stdout != expected:
                    return "%s: %s" % (" ".join(command), first_difference(got.stdout, expected))
    return "typvue-stats' --linear and --snotation agree with the definitions on %d logs (%d runs)" % (
        len(logs), runs)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    if len(sys.argv) > 1 and sys.argv[1] == "--self-test":
        self_test()
        return
    if len(sys.argv) > 1 and sys.argv[1] == "--check":
        if len(sys.argv) < 5:
            sys.exit("usage: snotation_oracle.py --check PROGRAM REPORT DIR LOG...")
        result = check(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:])
        print(result)
        sys.exit(0 if result.startswith("typvue-stats' ") else 1)
    if len(sys.argv) > 1 and sys.argv[1] == "--golden":
        examples = os.path.join(here, "..", "examples")
        with open(os.path.join(examples, "day1.log"), "rb") as f:
            data = f.read()
        names = names_from_report(os.path.join(examples, "day1.report"))
        with open(os.path.join(sys.argv[2], "day1.snotation"), "wb") as f:
            f.write(snotation(data).encode("utf-8"))
        with open(os.path.join(sys.argv[2], "day1.linear"), "wb") as f:
            f.write(linear(data, names, 2.0).encode("utf-8"))
        return
    parser = argparse.ArgumentParser()
    parser.add_argument("log")
    parser.add_argument("report")
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--linear", action="store_true")
    group.add_argument("--snotation", action="store_true")
    parser.add_argument("--pause", type=float, default=2.0)
    args = parser.parse_args()
    with open(args.log, "rb") as f:
        data = f.read()
    if args.linear:
        out = linear(data, names_from_report(args.report), args.pause)
    else:
        out = snotation(data)
    sys.stdout.buffer.write(out.encode("utf-8"))


if __name__ == "__main__":
    main()
