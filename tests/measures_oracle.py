#!/usr/bin/env python3
"""An independent account of typvue-stats' writing-research measures: pause locations,
production bursts, revisions, the product/process ratio and time slices. Plain Python, a plain
string for the text; the log reader, key classes and editor moves come from stats_oracle.py.

    measures_oracle.py LOG REPORT [--pause S] [--slices N] (--json | --table NAME)
    measures_oracle.py --check PROGRAM REPORT DIR LOG...
    measures_oracle.py --golden DIR
    measures_oracle.py --self-test
"""
import argparse
import json
import math
import os
import string
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from stats_oracle import DAY, NAVIGATION, SEED_KEY_NAMES, TPS, Text, classify, edge_log, names_from_report, read_log, time_text  # noqa: E402

# Word characters: a letter of any script, the digits, '-' and "'"; of code page 437 the currency
# signs among its accented letters (0x9B to 0x9E) too, as Typtra logs always had them.
WORD = {ch for ch in (bytes([b]).decode("cp437") for b in range(256)) if ch.isalpha()} | \
    set(string.digits + "-'") | {bytes([b]).decode("cp437") for b in range(0x9B, 0x9F)}
BLANKS = " \t"
LOCATIONS = ("withinWord", "word", "sentence", "paragraph", "revision", "navigation", "other")
TABLES = {
    "pauses": ["pause", "entry", "time", "elapsedSeconds", "seconds", "location"],
    "bursts": ["burst", "entry", "time", "elapsedSeconds", "seconds", "characters", "end"],
    "revisions": ["revision", "kind", "leadingEdge", "entry", "time", "elapsedSeconds",
                  "pauseBeforeSeconds", "position", "characters", "text"],
    "slices": ["slice", "startSeconds", "endSeconds", "keystrokes", "textKeys", "removedCharacters",
               "pauses", "pauseSeconds", "textLength"],
}
FIELDS = ("pauseThresholdTicks", "productProcessRatio", "pauseLocations", "productionBursts",
          "revisions", "slices")


def threshold_ticks(threshold, tps=TPS):
    """The least whole d with d / tps >= threshold, found by the same division the test uses."""
    d = max(0, math.floor(threshold * tps) - 2)
    while d / tps < threshold:
        d += 1
    return d


def text_location(s, cursor, c, word=WORD):
    """Where typing c at `cursor` into s falls; `word` holds (`in`) the word characters."""
    if c == "\n":
        return "paragraph"
    line = s.rfind("\n", 0, cursor) + 1
    if all(ch in BLANKS for ch in s[line:cursor]):
        return "paragraph"
    p = s[cursor - 1]  # the line holds a non-blank before the cursor, so p exists
    if c in ".!?":
        return "sentence"
    back = cursor
    while back > 0 and s[back - 1] in BLANKS:
        back -= 1
    if back > 0 and s[back - 1] in ".!?" and (p in BLANKS or c in BLANKS):
        return "sentence"
    if p not in word or c not in word:
        return "word"
    return "withinWord"


def keystrokes_of(data):
    """Each keystroke with its interval, elapsed ticks, class, and the text and cursor before it:
    p the character just before the cursor, q the last one before it that is not a blank."""
    _, entries = read_log(data)
    text = Text()
    out = []
    previous = None
    elapsed = 0
    for number, (tick, is_comment, word, _) in enumerate(entries, 1):
        if is_comment:
            continue
        interval = None
        if previous is not None:
            interval = tick - previous if tick >= previous else max(0, tick + DAY - previous)
            elapsed += interval
        previous = tick
        key_class, character = classify(word)
        before, cursor = text.s, text.cursor
        back = cursor
        while back > 0 and before[back - 1] in BLANKS:
            back -= 1
        if key_class == "text":
            location = text_location(before, cursor, character)
        elif key_class in ("backspace", "delete"):
            location = "revision"
        else:
            location = key_class  # navigation or other
        removed = None
        if key_class == "text":
            text.s = before[:cursor] + character + before[cursor:]
            text.cursor = cursor + 1
        elif key_class == "backspace" and cursor > 0:
            removed = before[cursor - 1]
            text.s = before[:cursor - 1] + before[cursor:]
            text.cursor = cursor - 1
        elif key_class == "delete" and cursor < len(before):
            removed = before[cursor]
            text.s = before[:cursor] + before[cursor + 1:]
        elif key_class == "navigation":
            text.move(NAVIGATION[word >> 8])
        out.append({"entry": number, "tick": tick, "interval": interval, "elapsed": elapsed,
                    "class": key_class, "character": character, "location": location,
                    "cursor": cursor, "atEnd": cursor == len(before), "removed": removed,
                    "p": before[cursor - 1] if cursor else None, "q": before[back - 1] if back else None,
                    "length": len(text.s)})
    return out, text.s


def g(x):
    return "%.17g" % x


def formula_safe(cell):
    return "'" + cell if cell[:1] in ("=", "+", "-", "@", "\t", "\r") else cell


def csv_bytes(header, rows):
    def quote(cell):
        if any(ch in cell for ch in ',"\r\n'):
            return '"' + cell.replace('"', '""') + '"'
        return cell
    lines = [",".join(header)] + [",".join(quote(c) for c in row) for row in rows]
    return "".join(line + "\r\n" for line in lines).encode("utf-8")


def interval_figures(below, over, tps=TPS):
    """A location's figures from the ticks of its intervals below the threshold and of its pauses."""
    ticks = sorted(below)
    n = len(ticks)
    total = sum(over)
    return {
        "intervals": n,
        "medianSeconds": ticks[(50 * n + 99) // 100 - 1] / tps if n else None,
        "pauses": len(over),
        "pauseSeconds": total / tps,
        "meanPauseSeconds": total / tps / len(over) if over else None,
    }


def measures(data, names, threshold, slices):
    """The new JSON fields and the rows of the four new tables (lists of CSV cell strings).
    Key names do not enter these measures; `names` is taken for the same call as analyse()."""
    del names
    keys, final = keystrokes_of(data)
    return measures_of(keys, final, threshold, slices)


def measures_of(keys, final, threshold, slices, tps=TPS, time_of=time_text):
    """The measures of keystrokes as keystrokes_of() gives them, for a clock of `tps` units a
    second whose times of day time_of() writes. A keystroke's "character" is the text it put in
    (one character here; any length where a log types more at once) and "removed" the text it
    took out, in text order, or None; a keystroke of class text may take out text too (typing
    over a selection): that is a deletion of its own, and its text begins an insertion. A
    keystroke may also say how many characters it adds to a burst ("burstCharacters", else 1),
    that its removal is a deletion of its own ("alone"), and, for a text keystroke's removal,
    whether that is at the leading edge ("removalAtEnd", else "atEnd")."""
    limit = threshold_ticks(threshold, tps)
    text_keys = sum(k["class"] == "text" for k in keys)

    def is_pause(k):
        return k["interval"] is not None and k["interval"] >= limit

    # Pause locations.
    below = {name: [] for name in LOCATIONS}
    over = {name: [] for name in LOCATIONS}
    pause_rows = []
    for k in keys[1:]:
        if is_pause(k):
            over[k["location"]].append(k["interval"])
            pause_rows.append([str(len(pause_rows) + 1), str(k["entry"]), time_of(k["tick"]),
                               g(k["elapsed"] / tps), g(k["interval"] / tps), k["location"]])
        else:
            below[k["location"]].append(k["interval"])
    locations = {name: interval_figures(below[name], over[name], tps) for name in LOCATIONS}

    # Production bursts.
    bursts = []
    current = None
    for k in keys:
        if current is not None:
            end = ("pause" if is_pause(k) else
                   "revision" if k["class"] in ("backspace", "delete", "navigation") else
                   "other" if k["class"] == "other" else None)
            if end:
                current["end"] = end
                bursts.append(current)
                current = None
            else:
                current["characters"] += k.get("burstCharacters", 1)
                current["ticks"] += k["interval"]
        if current is None and k["class"] == "text":
            current = {"first": k, "characters": k.get("burstCharacters", 1), "ticks": 0}
    if current is not None:
        current["end"] = "end"
        bursts.append(current)

    def mean_characters(of):
        return sum(b["characters"] for b in of) / len(of) if of else None

    production = {"count": len(bursts)}
    for end in ("pause", "revision", "other", "end"):
        production[end] = sum(b["end"] == end for b in bursts)
    production.update({
        "meanCharacters": mean_characters(bursts),
        "meanPauseBurstCharacters": mean_characters([b for b in bursts if b["end"] == "pause"]),
        "meanRevisionBurstCharacters": mean_characters([b for b in bursts if b["end"] == "revision"]),
        "longestCharacters": max((b["characters"] for b in bursts), default=0),
    })
    burst_rows = [[str(n), str(b["first"]["entry"]), time_of(b["first"]["tick"]),
                   g(b["first"]["elapsed"] / tps), g(b["ticks"] / tps), str(b["characters"]), b["end"]]
                  for n, b in enumerate(bursts, 1)]

    # Revisions.
    revisions = []
    deletion = insertion = None
    in_run = False
    for k in keys:
        if k["class"] in ("backspace", "delete"):
            if k.get("alone"):
                deletion = None  # a removal that is a deletion of its own
            if deletion is None and k["removed"] is not None:
                deletion = {"kind": "deletion", "first": k, "leading": k["atEnd"], "text": ""}
                revisions.append(deletion)
            if deletion is not None and k["removed"] is not None:
                # Backspace eats leftwards, Delete rightwards: the removed span in text order.
                if k["class"] == "backspace":
                    deletion["text"] = k["removed"] + deletion["text"]
                else:
                    deletion["text"] += k["removed"]
            if k.get("alone"):
                deletion = None
        else:
            deletion = None
            if k["removed"] is not None:
                revisions.append({"kind": "deletion", "first": k,
                                  "leading": k.get("removalAtEnd", k["atEnd"]), "text": k["removed"]})
        if k["class"] == "text":
            if not in_run or k["removed"] is not None:
                in_run = True
                insertion = None
                if not k["atEnd"]:
                    insertion = {"kind": "insertion", "first": k, "leading": False, "text": ""}
                    revisions.append(insertion)
            if insertion is not None:
                insertion["text"] += k["character"]
        else:
            in_run = False
            insertion = None
    deletions = [r for r in revisions if r["kind"] == "deletion"]
    insertions = [r for r in revisions if r["kind"] == "insertion"]
    revision_counts = {
        "deletions": len(deletions),
        "leadingEdgeDeletions": sum(r["leading"] for r in deletions),
        "insertions": len(insertions),
        "charactersDeleted": sum(len(r["text"]) for r in deletions),
        "charactersInserted": sum(len(r["text"]) for r in insertions),
    }
    revision_rows = []
    for n, r in enumerate(revisions, 1):
        k = r["first"]
        revision_rows.append([str(n), r["kind"], "true" if r["leading"] else "false", str(k["entry"]),
                              time_of(k["tick"]), g(k["elapsed"] / tps),
                              "" if k["interval"] is None else g(k["interval"] / tps),
                              str(k["cursor"]), str(len(r["text"])), formula_safe(r["text"])])

    # Time slices.
    typing = keys[-1]["elapsed"] if keys else 0
    count = slices
    rows = [{"keystrokes": 0, "textKeys": 0, "removed": 0, "pauses": 0, "pauseTicks": 0, "length": None}
            for _ in range(count)]
    for k in keys:
        s = min(count - 1, k["elapsed"] * count // typing) if typing else 0
        row = rows[s]
        row["keystrokes"] += 1
        row["textKeys"] += k["class"] == "text"
        row["removed"] += k["removed"] is not None
        if is_pause(k):
            row["pauses"] += 1
            row["pauseTicks"] += k["interval"]
        row["length"] = k["length"]
    slice_list = []
    length = 0
    for s, row in enumerate(rows):
        length = length if row["length"] is None else row["length"]
        slice_list.append({
            "slice": s + 1,
            "startSeconds": s * typing / (count * tps),
            "endSeconds": (s + 1) * typing / (count * tps),
            "keystrokes": row["keystrokes"],
            "textKeys": row["textKeys"],
            "removedCharacters": row["removed"],
            "pauses": row["pauses"],
            "pauseSeconds": row["pauseTicks"] / tps,
            "textLength": length,
        })
    slice_rows = [[str(x["slice"]), g(x["startSeconds"]), g(x["endSeconds"]), str(x["keystrokes"]),
                   str(x["textKeys"]), str(x["removedCharacters"]), str(x["pauses"]), g(x["pauseSeconds"]),
                   str(x["textLength"])] for x in slice_list]

    figures = {
        "pauseThresholdTicks": limit,
        "productProcessRatio": len(final) / text_keys if text_keys else None,
        "pauseLocations": locations,
        "productionBursts": production,
        "revisions": revision_counts,
        "slices": slice_list,
    }
    tables = {"pauses": pause_rows, "bursts": burst_rows, "revisions": revision_rows, "slices": slice_rows}
    return figures, tables


def table_bytes(tables, name):
    return csv_bytes(TABLES[name], tables[name])


def json_text(figures):
    return json.dumps(figures, indent=2, ensure_ascii=False) + "\n"


# Logs aimed at the corners of the definitions.

SCAN = {}
for _row, _scan in (("1234567890-=", 0x02), ("qwertyuiop[]", 0x10), ("asdfghjkl;'`", 0x1E),
                    ("zxcvbnm,./", 0x2C), ("!@#$%^&*()_+", 0x02), ("QWERTYUIOP{}", 0x10),
                    ("ASDFGHJKL:\"~", 0x1E), ("ZXCVBNM<>?", 0x2C)):
    for _i, _ch in enumerate(_row):
        SCAN[_ch] = _scan + _i
SCAN.update({"\\": 0x2B, "|": 0x2B, " ": 0x39})

BACKSPACE, DELETE, GREY_DELETE = 0x0E08, 0x5300, 0x53E0
LEFT, RIGHT, UP, DOWN, HOME, END = 0x4B00, 0x4D00, 0x4800, 0x5000, 0x4700, 0x4F00
CTRL_HOME, CTRL_END, CTRL_LEFT, CTRL_RIGHT = 0x7700, 0x7500, 0x7300, 0x7400
ALT_F, F1, ESC = 0x2100, 0x3B00, 0x011B


def word_of(ch):
    if ch == "\n":
        return 0x1C0D
    if ch == "\t":
        return 0x0F09
    if ch in SCAN:
        return SCAN[ch] << 8 | ord(ch)
    return ord(ch)  # a code page 437 byte, typed on the keypad with Alt: no scan code


class Log:
    """A log written entry by entry; each keystroke comes `gap` ticks after the one before."""

    def __init__(self, tick=654321, creator=b"measures"):
        self.data = struct.pack("<4HIH", 14, 11, 1996, 0, tick, len(creator)) + creator
        self.tick = tick

    def key(self, word, gap=2):
        self.tick = (self.tick + gap) % DAY
        self.data += struct.pack("<I3H4x", self.tick, 0, 0, word)
        return self

    def keys(self, words, gaps=(2,)):
        for i, word in enumerate(words):
            self.key(word, gaps[i % len(gaps)])
        return self

    def type(self, s, gaps=(2,)):
        return self.keys([word_of(ch) for ch in s], gaps)

    def at(self, tick, word):
        self.tick = tick
        self.data += struct.pack("<I3H4x", tick, 0, 0, word)
        return self

    def comment(self, text):
        self.data += struct.pack("<I2H6x", self.tick, 0x0100, len(text)) + text
        return self


# Intervals on both sides of the three thresholds the check uses (10, 37 and 133 ticks).
MIXED = (1, 3, 36, 37, 140, 9, 10, 2, 133, 132, 5)


def corner_logs():
    logs = []

    # Every location example: |T after an other key, within words, hyphen, apostrophe, blanks
    # after a sentence end, a decimal point, a new line, tabs as blanks, code page 437 letters.
    log = Log().key(ALT_F).type("The hello world, non-linear don't end. Next!\tOk? 3.5 line\nNew", MIXED)
    log.type("\n  Indented\n\tTabbed caf\x82s \x81ber \xa5a\xa6b end.\tTab", MIXED)
    log.keys([LEFT, LEFT, LEFT], (140, 1)).type("x. Y", MIXED).keys([F1], (3,)).type("z", (140,))
    logs.append(("locations.log", log.data))

    # Bursts: a pause before keystroke 2, an other key inside a run, ends by each reason.
    log = Log().type("a", (1,)).type("bc", (150, 2)).key(F1, 2).type("de", (2,)).key(BACKSPACE, 2)
    log.type("fg", (3,)).key(LEFT, 200).type("h", (2,)).comment(b"inside a burst").type("ij", (2,))
    log.key(ESC, 2).key(BACKSPACE, 40).type("k", (300,)).key(RIGHT, 1).type("l", (1,))
    logs.append(("bursts.log", log.data))

    # Deletions and insertions.
    log = Log().key(BACKSPACE)                           # removes nothing, no deletion
    log.type("abcdefgh").keys([LEFT] * 4)
    log.keys([BACKSPACE, DELETE, BACKSPACE, GREY_DELETE])  # mixed run: "cdef" in text order
    log.type("XY")                                        # an insertion right after it
    log.keys([END, DELETE, DELETE])                       # Delete at the end removes nothing
    log.keys([BACKSPACE, BACKSPACE, BACKSPACE])           # a leading-edge deletion
    log.key(HOME).key(BACKSPACE).key(RIGHT)               # nothing before the cursor
    log.keys([BACKSPACE, BACKSPACE, DELETE])              # a, nothing, then the b after
    log.type("Q").key(F1)                                 # QX, the cursor between them
    log.type("=1+1", (40, 2))                             # a formula-looking insertion
    log.keys([CTRL_END, BACKSPACE, DELETE, BACKSPACE, BACKSPACE])  # Delete inside a run, at the end
    log.comment(b"between").keys([BACKSPACE, LEFT, LEFT]).type('-a,"b"\n')
    log.keys([CTRL_HOME]).type("\tt").key(CTRL_HOME).type("+p@")
    log.keys([RIGHT, DELETE, DELETE]).comment(b"passed over").keys([BACKSPACE, DELETE, F1])
    log.keys([UP, DOWN, CTRL_LEFT]).type("m").keys([CTRL_RIGHT, BACKSPACE]).type("\x82\x90")
    logs.append(("revisions.log", log.data))

    # Over midnight, and a count that went down by more than a day.
    log = Log(DAY - 60).type("night ", (7, 20, 40)).type("owl.", (1,)).type(" Up", (135, 2))
    logs.append(("midnight.log", log.data))
    log = Log(5).type("go", (3,)).at(3000000, word_of("s")).at(10, word_of("!")).type(" ok", (135,))
    logs.append(("count-jumps.log", log.data))

    # No time passes.
    log = Log(500).type("ab", (0,)).key(BACKSPACE, 0).key(LEFT, 0).type("c", (0,))
    logs.append(("zero-time.log", log.data))
    logs.append(("one-key.log", Log(77).type("Q").data))
    logs.append(("no-keys.log", Log(77).comment(b"nothing typed").data))
    logs.append(("no-text.log", Log(9).keys([BACKSPACE, LEFT, F1, DELETE, ESC], (3, 140, 37)).data))

    # Equal steps put keystrokes exactly on slice edges.
    logs.append(("even.log", Log(100).type("abcdefghijkl", (10,)).data))

    # A longer session that mixes everything, from a fixed seed.
    import random
    rng = random.Random(16)
    log = Log(DAY - 2000, b"=seeded, \"mixed\"")
    pool = [word_of(c) for c in "aeiou tnrsl-'.!?,\n\t"] + [0x0082, 0x0094, 0x00A5, 0x00E0]
    pool += [BACKSPACE] * 6 + [DELETE, GREY_DELETE, LEFT, LEFT, RIGHT, UP, DOWN, HOME, END,
                                CTRL_LEFT, CTRL_RIGHT, CTRL_HOME, CTRL_END, F1, 0x10E0]
    for i in range(600):
        log.key(rng.choice(pool), rng.choice(MIXED + (0, 1, 2, 2, 3, 4, 6, 500)))
        if i % 97 == 0:
            log.comment(b"c%d" % i)
    logs.append(("seeded.log", log.data))

    logs.append(("edge.log", edge_log()))
    return logs


def same(expected, got, where):
    """The first place the program's value differs from the account's, or None."""
    if isinstance(expected, dict):
        if not isinstance(got, dict) or set(got) != set(expected):  # in any order, as JSON has it
            return "%s: keys %s, expected %s" % (where, sorted(got) if isinstance(got, dict) else got, sorted(expected))
        for key in expected:
            fault = same(expected[key], got[key], where + "." + key)
            if fault:
                return fault
        return None
    if isinstance(expected, list):
        if not isinstance(got, list) or len(got) != len(expected):
            return "%s: %r items, expected %d" % (where, len(got) if isinstance(got, list) else got, len(expected))
        for i, (e, o) in enumerate(zip(expected, got)):
            fault = same(e, o, "%s[%d]" % (where, i))
            if fault:
                return fault
        return None
    if isinstance(expected, bool) or expected is None or isinstance(expected, str):
        return None if type(got) is type(expected) and got == expected else "%s: %r, expected %r" % (where, got, expected)
    if isinstance(expected, int):
        ok = type(got) is int and got == expected  # a count must be written as an integer
    else:
        ok = type(got) in (int, float) and got == expected
    return None if ok else "%s: %r, expected %r" % (where, got, expected)


# What the figures of a methods section added to these outputs, which figures_oracle.py
# accounts for: the locations' full pause statistics and the pause table's place column. This
# account checks that the rest stays as it was.
ADDED_LOCATION_FIELDS = ("pauseMedianSeconds", "pauseSdSeconds", "longestPauseSeconds",
                         "meanIntervalSeconds", "medianAllSeconds")


def without_additions(out, table=None):
    if table is None:
        for location in out.get("pauseLocations", {}).values():
            for field in ADDED_LOCATION_FIELDS:
                location.pop(field, None)
        return out
    if table != "pauses":
        return out
    return b"".join(line[:line.rindex(b",")] + b"\r\n" for line in out.split(b"\r\n")[:-1])


def check(program, logs):
    runs = 0
    for log_path, names in logs:
        with open(log_path, "rb") as f:
            data = f.read()
        count = len(keystrokes_of(data)[0])
        for pause in ("0.5", "2", "7.3"):
            for n in sorted({1, 3, 10, count + 1, 1000}):
                figures, tables = measures(data, names, float(pause), n)
                options = ["--pause", pause, "--slices", str(n), log_path]
                got = subprocess.run([program, "--json"] + options, capture_output=True)
                runs += 1
                if got.returncode != 0:
                    return "%s --json %s: status %d: %s" % (program, " ".join(options), got.returncode,
                                                            got.stderr.decode("utf-8", "replace").strip())
                try:
                    out = without_additions(json.loads(got.stdout.decode("utf-8")))
                except ValueError as e:
                    return "%s --json %s: not JSON: %s" % (program, " ".join(options), e)
                for field in FIELDS:
                    if field not in out:
                        return "--json %s: no %s" % (" ".join(options), field)
                    fault = same(figures[field], out[field], field)
                    if fault:
                        return "--json %s: %s" % (" ".join(options), fault)
                for name in TABLES:
                    got = subprocess.run([program, "--table", name] + options, capture_output=True)
                    runs += 1
                    expected = table_bytes(tables, name)
                    if got.returncode != 0:
                        return "--table %s %s: status %d" % (name, " ".join(options), got.returncode)
                    got.stdout = without_additions(got.stdout, name)
                    if got.stdout != expected:
                        a, b = got.stdout.split(b"\n"), expected.split(b"\n")
                        line = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
                        return "--table %s %s: line %d is %r, expected %r" % (
                            name, " ".join(options), line + 1, a[line][:200] if line < len(a) else b"(none)",
                            b[line][:200] if line < len(b) else b"(none)")
    return runs


def self_test():
    # The location examples, cursor at the end of the text before.
    for before, c, where in (("hel", "l", "withinWord"), ("non", "-", "withinWord"),
                             ("hello", " ", "word"), ("hello ", "w", "word"), ("end", ".", "sentence"),
                             ("end.", " ", "sentence"), ("end. ", "N", "sentence"), ("3.", "5", "word"),
                             ("line\n", "N", "paragraph"), ("", "T", "paragraph"),
                             ("end.\t", "N", "sentence"), ("x\n \t", "y", "paragraph"),
                             ("caf", "\x82", "withinWord"), ("don", "'", "withinWord"),
                             ("a", "\xa6", "withinWord"), ("\xa5", "\x80", "withinWord"), ("ok", "?", "sentence"),
                             ("Stra", "\xe1", "withinWord"), ("\xe0", "\xe2", "withinWord"), ("a", "\xe6", "withinWord"),
                             ("a", "\x9c", "withinWord"), ("a", "\xb0", "word"), ("a", "\xec", "word"),
                             ("a", "\xfd", "word"), ("\xe1", "\xf8", "word"),
                             ("ok", "!", "sentence"), ("ok!", "\t", "sentence"), ("end.", "N", "word"),
                             ("a", "\n", "paragraph"), ("a", "\x7e", "word")):
        s = before.encode("latin-1").decode("cp437")
        got = text_location(s, len(s), c.encode("latin-1").decode("cp437"))
        assert got == where, (before, c, got, where)
    # Mid-text: only what is before the cursor counts.
    assert text_location("hello", 3, "x") == "withinWord"
    assert text_location("ab\ncd", 3, "x") == "paragraph"
    # Thresholds: 0.5 s is 9.10 ticks, 2 s 36.41, 7.3 s 132.91; each rounds up.
    assert [threshold_ticks(t) for t in (0.5, 2, 7.3, 0.1)] == [10, 37, 133, 2]
    assert threshold_ticks(37 / TPS) == 37
    # abcdefgh, four Lefts, Backspace Delete Backspace Delete, XY: the text is abXYgh.
    log = Log().type("abcdefgh").keys([LEFT] * 4 + [BACKSPACE, DELETE, BACKSPACE, DELETE]).type("XY")
    figures, tables = measures(log.data, {}, 2.0, 2)
    assert figures["revisions"] == {"deletions": 1, "leadingEdgeDeletions": 0, "insertions": 1,
                                    "charactersDeleted": 4, "charactersInserted": 2}
    assert [r[1:3] + r[7:] for r in tables["revisions"]] == [["deletion", "false", "4", "4", "cdef"],
                                                             ["insertion", "false", "2", "2", "XY"]]
    assert figures["productProcessRatio"] == 6 / 10
    assert figures["productionBursts"]["count"] == 2 and figures["productionBursts"]["revision"] == 1
    assert figures["productionBursts"]["end"] == 1 and figures["productionBursts"]["longestCharacters"] == 8
    # 18 keystrokes two ticks apart: T = 34; the tenth has e = 18, 18*2 // 34 = 1.
    assert [x["keystrokes"] for x in figures["slices"]] == [9, 9]
    assert figures["slices"][1]["startSeconds"] == 34 / (2 * TPS)
    # A leading-edge Backspace run with a Backspace that removes nothing, and a formula text.
    log = Log().type("ab").keys([BACKSPACE] * 3).type("z").key(HOME).type("=1")
    figures, tables = measures(log.data, {}, 2.0, 1)
    assert tables["revisions"][0][1:3] + tables["revisions"][0][7:] == ["deletion", "true", "2", "2", "ab"]
    assert tables["revisions"][1][9] == "'=1"
    assert csv_bytes(["a"], [['x,"y"'], ["p\nq"], ["'=1"]]) == b'a\r\n"x,""y"""\r\n"p\nq"\r\n\'=1\r\n'
    # A pause before keystroke 2 ends a one-character burst.
    figures, tables = measures(Log().type("a").type("b", (40,)).data, {}, 2.0, 10)
    assert tables["bursts"] == [["1", "1", time_text(654323), "0", "0", "1", "pause"],
                                ["2", "2", time_text(654363), g(40 / TPS), "0", "1", "end"]]
    assert figures["pauseLocations"]["withinWord"]["pauses"] == 1
    print("measures_oracle: self-test passed")


def logs_to_check(program, report, scratch, given, corners):
    """The given logs with the report's key names, and the corner logs written into `scratch`,
    each named by its own report from the typvue beside `program` where there is one."""
    names = names_from_report(report)
    names.update(SEED_KEY_NAMES)
    logs = [(path, names) for path in given]
    typvue = os.path.join(os.path.dirname(os.path.abspath(program)), "typvue")
    for name, data in corners:
        path = os.path.join(scratch, name)
        with open(path, "wb") as f:
            f.write(data)
        own = dict(names)
        if os.path.exists(typvue):
            report_path = path[:-4] + ".report"
            with open(report_path, "wb") as f:
                subprocess.run([typvue, path], stdout=f, stderr=subprocess.DEVNULL)
            own.update(names_from_report(report_path))
        logs.append((path, own))
    return logs


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    if len(sys.argv) > 1 and sys.argv[1] == "--self-test":
        self_test()
        return
    if len(sys.argv) > 1 and sys.argv[1] == "--check":
        program, report, scratch, given = sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:]
        logs = logs_to_check(program, report, scratch, given, corner_logs())
        result = check(program, logs)
        if isinstance(result, str):
            print(result)
            sys.exit(1)
        print("typvue-stats' measures agree with the definitions on %d logs (%d runs)" % (len(logs), result))
        return
    if len(sys.argv) > 1 and sys.argv[1] == "--golden":
        out = sys.argv[2]
        examples = os.path.join(here, "..", "examples")
        with open(os.path.join(examples, "day1.log"), "rb") as f:
            _, tables = measures(f.read(), names_from_report(os.path.join(examples, "day1.report")), 2.0, 10)
        for name in TABLES:
            with open(os.path.join(out, "day1.stats.%s.csv" % name), "wb") as f:
                f.write(table_bytes(tables, name))
        # The pause table with its place column is the account of places'.
        from figures_oracle import outputs
        with open(os.path.join(examples, "day1.log"), "rb") as f:
            pauses = outputs(f.read(), names_from_report(os.path.join(examples, "day1.report")), [2.0], "")["pauses"]
        with open(os.path.join(out, "day1.stats.pauses.csv"), "wb") as f:
            f.write(pauses.encode("utf-8"))
        return
    parser = argparse.ArgumentParser()
    parser.add_argument("log")
    parser.add_argument("report")
    parser.add_argument("--pause", type=float, default=2.0)
    parser.add_argument("--slices", type=int, default=10, choices=range(1, 1001), metavar="N")
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--json", action="store_true")
    group.add_argument("--table", choices=sorted(TABLES))
    args = parser.parse_args()
    with open(args.log, "rb") as f:
        figures, tables = measures(f.read(), names_from_report(args.report), args.pause, args.slices)
    if args.json:
        sys.stdout.buffer.write(json_text(figures).encode("utf-8"))
    else:
        sys.stdout.buffer.write(table_bytes(tables, args.table))


if __name__ == "__main__":
    main()
