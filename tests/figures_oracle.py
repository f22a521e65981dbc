#!/usr/bin/env python3
"""An independent account of the figures a methods section cites, written from their
definitions alone: each interval's place (its location split before and after words,
sentences and paragraphs), full pause statistics for every location and every place, word
counts, the entries table's location, place and cursor, --table pauses' place, the --sessions
row, startedAt and version, and several thresholds in one run. The log reader, the replay, the
locations and the older figures come from stats_oracle.py and measures_oracle.py.

    figures_oracle.py LOG REPORT [--pause S[,S...]] (--json | --csv | --table pauses | --sessions)
    figures_oracle.py --self-test
    figures_oracle.py --check PROGRAM REPORT DIR [--parts P,...] [--typvue TYPVUE] LOG...

--parts holds the check to some of places (the places and pause statistics in JSON and --table
pauses), words (JSON text), columns (the entries table's), log (startedAt and version), sessions
(the study table's new columns) and thresholds (several in one run); by default all of them.
"""
import argparse
import copy
import csv
import decimal
import io
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from measures_oracle import (BACKSPACE, BLANKS, F1, LEFT, LOCATIONS, WORD, Log,  # noqa: E402
                             corner_logs, interval_figures, keystrokes_of, logs_to_check, measures,
                             threshold_ticks)
from stats_oracle import SEED_KEY_NAMES, TPS, analyse, leading, names_from_report, read_log, time_text, with_measures  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
PLACES = ("withinWord", "wordEnd", "wordStart", "betweenWords", "sentenceEnd", "sentenceGap",
          "sentenceStart", "paragraphEnd", "paragraphStart", "revision", "navigation", "other")
SENTENCE_ENDS = ".!?"
ENTRIES = ["entry", "kind", "tickCount", "time", "elapsedSeconds", "intervalSeconds", "keyWord", "key",
           "scanCode", "asciiValue", "class", "character", "textLength", "comment",
           "location", "place", "cursor"]
PAUSES = ["pause", "entry", "time", "elapsedSeconds", "seconds", "location", "place"]
MAX_THRESHOLDS = 8
OLD_LOCATION_FIELDS = ("intervals", "medianSeconds", "pauses", "pauseSeconds", "meanPauseSeconds")

# The study table: its 38 columns, then the new ones in their order. The seven locations'
# pause seconds and means may come location by location or as two runs of seven; both read as
# "pauseSecondsWithinWord ... meanPauseSecondsOther".
CAPITALS = {name: name[0].upper() + name[1:] for name in LOCATIONS + PLACES}
SESSIONS_OLD = (
    "file creator date start keystrokes comments typingSeconds activeSeconds keystrokesPerMinute "
    "wpmTyped wpmKept pauses pauseSeconds longestPauseSeconds bursts medianIntervalSeconds "
    "p90IntervalSeconds textKeys backspaces deletes navigation other unknown removedCharacters "
    "characters lines productProcessRatio pBursts rBursts deletions leadingEdgeDeletions insertions "
    "pausesWithinWord pausesWord pausesSentence pausesParagraph pausesRevision readError").split()
SECONDS_RUNS = [prefix + CAPITALS[name] for prefix in ("pauseSeconds", "meanPauseSeconds") for name in LOCATIONS]
SECONDS_PAIRS = [prefix + CAPITALS[name] for name in LOCATIONS for prefix in ("pauseSeconds", "meanPauseSeconds")]


def sessions_columns(seconds):
    return (SESSIONS_OLD + ["pausesNavigation", "pausesOther"] + seconds +
            ["pausesSentenceEnd", "pausesSentenceGap", "pausesSentenceStart", "pausesWordEnd",
             "pausesWordStart", "meanPBurstCharacters", "meanRBurstCharacters", "wordsTyped", "wordsKept",
             "startedAt", "pauseThresholdSeconds", "clockResolutionSeconds", "version"])


class Approx(float):
    """A figure with no exact order of operations in its definition (a square root of a sum of
    squares): the program's double must be within 1e-12 of the exact value, relatively."""


def version():
    """The program's version, as the project states it."""
    with open(os.path.join(HERE, "..", "CMakeLists.txt")) as f:
        return re.search(r"project\(typvue VERSION ([0-9.]+)", f.read()).group(1)


def place_of(location, c, p, q):
    """The place of an interval of `location`, for a key inserting c (None for other keys),
    with p just before the cursor and q the last non-blank before it (None where none is)."""
    if location == "word":
        if p in WORD and c not in WORD:
            return "wordEnd"
        if c in WORD and p not in WORD:  # also where there is no p
            return "wordStart"
        assert c not in WORD and p not in WORD, (c, p)
        return "betweenWords"
    if location == "sentence":
        if c in SENTENCE_ENDS:
            return "sentenceEnd"
        assert q is not None and q in SENTENCE_ENDS, (c, p, q)
        if c in BLANKS:
            return "sentenceGap"
        assert p in BLANKS, (c, p, q)
        return "sentenceStart"
    if location == "paragraph":
        return "paragraphEnd" if c == "\n" else "paragraphStart"
    return location


def rank(ticks, p, tps=TPS):
    """Nearest rank of sorted ticks: 1-based position ceil(p*n/100), in seconds."""
    return ticks[(p * len(ticks) + 99) // 100 - 1] / tps


def sample_sd(ticks, tps=TPS):
    """The sample standard deviation of whole ticks, in seconds, from exact integer sums."""
    n, s1, s2 = len(ticks), sum(ticks), sum(t * t for t in ticks)
    with decimal.localcontext() as context:
        context.prec = 60
        variance = decimal.Decimal(n * s2 - s1 * s1) / decimal.Decimal(n * (n - 1))
        return Approx(float(variance.sqrt() / decimal.Decimal(tps)))


def pause_statistics(below, over, tps=TPS):
    """A location's or place's figures from the ticks of its intervals below the threshold and
    of its pauses, for a clock of `tps` units a second: those it always had, and the full pause
    statistics."""
    figures = interval_figures(below, over, tps)
    pauses = sorted(over)
    every = sorted(below + over)
    figures.update({
        "pauseMedianSeconds": rank(pauses, 50, tps) if pauses else None,
        "pauseSdSeconds": sample_sd(pauses, tps) if len(pauses) >= 2 else None,
        "longestPauseSeconds": pauses[-1] / tps if pauses else None,
        "meanIntervalSeconds": sum(every) / tps / len(every) if every else None,
        "medianAllSeconds": rank(every, 50, tps) if every else None,
    })
    return figures


def started_at(data):
    """The header's date and start as an ISO 8601 local date and time."""
    (day, month, year, start, _), _ = read_log(data)
    return "%s-%s-%sT%s" % (leading(year, 4), leading(month, 2), leading(day, 2), time_text(start))


def words_kept(text):
    """The maximal runs of word characters."""
    return sum(ch in WORD and (i == 0 or text[i - 1] not in WORD) for i, ch in enumerate(text))


def account(data, names, threshold, slices=10):
    """Every figure of one log at one threshold: the JSON object, the entries rows and the
    pauses rows (lists of cells)."""
    base, entry_rows = analyse(data, names, threshold)
    older = with_measures(base, data, names, threshold, slices)
    _, tables = measures(data, names, threshold, slices)
    keys, final = keystrokes_of(data)
    limit = threshold_ticks(threshold)
    by_location = {name: ([], []) for name in LOCATIONS}
    by_place = {name: ([], []) for name in PLACES}
    columns = {}  # entry number: location, place, cursor
    typed = 0
    for k in keys:
        c, p = k["character"], k["p"]
        typed += k["class"] == "text" and c in WORD and p not in WORD
        if k["interval"] is None:
            columns[k["entry"]] = ("", "", str(k["cursor"]))
            continue
        place = place_of(k["location"], c, p, k["q"])
        pause = k["interval"] >= limit
        by_location[k["location"]][pause].append(k["interval"])
        by_place[place][pause].append(k["interval"])
        columns[k["entry"]] = (k["location"], place, str(k["cursor"]))

    # The older accounts' figures, with this account's own in their places (where the older
    # ones have some of them too, these are the ones that count).
    figures = {"version": version()}
    for key, value in older.items():
        if key in ("version", "pausePlaces"):
            continue
        figures[key] = value
        if key == "log":
            figures["log"] = dict(value, startedAt=started_at(data))
        elif key == "pauseLocations":
            figures["pauseLocations"] = {name: pause_statistics(*by_location[name]) for name in LOCATIONS}
            for name in LOCATIONS:  # the older account's figures are kept as they are
                assert all(figures["pauseLocations"][name][f] == value[name][f] for f in OLD_LOCATION_FIELDS)
            figures["pausePlaces"] = {name: pause_statistics(*by_place[name]) for name in PLACES}
        elif key == "text":
            figures["text"] = dict(value, wordsTyped=typed, wordsKept=words_kept(final))
    rows = [[str(cell) for cell in row] + list(columns[row[0]] if row[1] == "keystroke" else ("", "", ""))
            for row in entry_rows]
    pause_rows = [row[:6] + [columns[int(row[1])][1]] for row in tables["pauses"]]
    return figures, rows, pause_rows


def sessions_values(figures, file, seconds=SECONDS_RUNS):
    """The --sessions row of one log as (column, value) pairs, each value its JSON figure."""
    f = figures
    locations, places = f["pauseLocations"], f["pausePlaces"]
    old = {
        "file": file, "creator": f["log"]["creator"], "date": f["log"]["date"], "start": f["log"]["start"],
        "keystrokes": f["keystrokes"], "comments": f["comments"], "typingSeconds": f["typingSeconds"],
        "activeSeconds": f["activeSeconds"], "keystrokesPerMinute": f["keystrokesPerMinute"],
        "wpmTyped": f["wpmTyped"], "wpmKept": f["wpmKept"], "pauses": f["pauses"]["count"],
        "pauseSeconds": f["pauses"]["totalSeconds"], "longestPauseSeconds": f["pauses"]["longestSeconds"],
        "bursts": f["bursts"]["count"], "medianIntervalSeconds": f["intervals"]["medianSeconds"],
        "p90IntervalSeconds": f["intervals"]["p90Seconds"], "textKeys": f["keys"]["text"],
        "backspaces": f["keys"]["backspace"], "deletes": f["keys"]["delete"],
        "navigation": f["keys"]["navigation"], "other": f["keys"]["other"], "unknown": f["keys"]["unknown"],
        "removedCharacters": f["removedCharacters"], "characters": f["text"]["characters"],
        "lines": f["text"]["lines"], "productProcessRatio": f["productProcessRatio"],
        "pBursts": f["productionBursts"]["pause"], "rBursts": f["productionBursts"]["revision"],
        "deletions": f["revisions"]["deletions"], "leadingEdgeDeletions": f["revisions"]["leadingEdgeDeletions"],
        "insertions": f["revisions"]["insertions"], "readError": False,
    }
    for name in LOCATIONS:
        old["pauses" + CAPITALS[name]] = locations[name]["pauses"]
        old["pauseSeconds" + CAPITALS[name]] = locations[name]["pauseSeconds"]
        old["meanPauseSeconds" + CAPITALS[name]] = locations[name]["meanPauseSeconds"]
    for name in ("sentenceEnd", "sentenceGap", "sentenceStart", "wordEnd", "wordStart"):
        old["pauses" + CAPITALS[name]] = places[name]["pauses"]
    old.update({
        "meanPBurstCharacters": f["productionBursts"]["meanPauseBurstCharacters"],
        "meanRBurstCharacters": f["productionBursts"]["meanRevisionBurstCharacters"],
        "wordsTyped": f["text"]["wordsTyped"], "wordsKept": f["text"]["wordsKept"],
        "startedAt": f["log"]["startedAt"], "pauseThresholdSeconds": f["pauseThresholdSeconds"],
        "clockResolutionSeconds": 1 / TPS, "version": f["version"],
    })
    return [(column, old[column]) for column in sessions_columns(seconds)]


def cell_text(value, column):
    """A value as this account writes it into a cell."""
    if value is None:
        return ""
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, float):
        return "%.17g" % value
    if column == "creator" and value[:1] in ("=", "+", "-", "@", "\t", "\r"):
        return "'" + value
    return value


def same_cell(cell, value, column):
    """A cell of the program's table against its value: numbers as numbers, texts exactly."""
    if isinstance(value, float) and not isinstance(value, bool):
        try:
            return float(cell) == value
        except ValueError:
            return False
    return cell == cell_text(value, column)


def csv_text(rows):
    buffer = io.StringIO(newline="")
    csv.writer(buffer, lineterminator="\r\n").writerows(rows)
    return buffer.getvalue()


def thresholds_of(text):
    values = [float(v) for v in text.split(",")]
    assert 1 <= len(values) <= MAX_THRESHOLDS and all(0.1 <= v <= 3600 for v in values), text
    return values


def outputs(data, names, thresholds, file):
    """The account's --json, --csv, --table pauses and --sessions for one log and one or more
    thresholds, as text."""
    many = len(thresholds) > 1
    accounts = [account(data, names, t) for t in thresholds]
    first = ["pauseThresholdSeconds"] if many else []

    def lead(t):
        return [shortest_threshold(t)] if many else []
    if many:
        json_out = "".join(json.dumps(f, ensure_ascii=False) + "\n" for f, _, _ in accounts)
    else:
        json_out = json.dumps(accounts[0][0], indent=2, ensure_ascii=False) + "\n"
    entries = csv_text([first + ENTRIES] + [lead(t) + row for t, (_, rows, _) in zip(thresholds, accounts)
                                            for row in rows])
    pauses = csv_text([first + PAUSES] + [lead(t) + row for t, (_, _, rows) in zip(thresholds, accounts)
                                          for row in rows])
    sessions = [["file"] + first + [c for c, _ in sessions_values(accounts[0][0], file)][1:]]
    for t, (f, _, _) in zip(thresholds, accounts):
        pairs = sessions_values(f, file)
        sessions.append([pairs[0][1]] + lead(t) + [cell_text(v, c) for c, v in pairs[1:]])
    return {"json": json_out, "csv": entries, "pauses": pauses, "sessions": csv_text(sessions)}


def shortest_threshold(t):
    return repr(t)[:-2] if repr(t).endswith(".0") else repr(t)


# Logs aimed at the places' corners, and at the pause statistics.

def place_logs():
    logs = []
    gaps = (40, 2, 3, 133, 1, 37, 9, 10, 150)
    # Sentences and their gaps: blanks, tabs, a double space, a bracket after a full stop, a
    # decimal point, marks in a row, a closing bracket, and a sentence typed into the middle.
    log = Log().type("It ends. Next one!  Then\tthis? (Yes) 3.5 ok?! x... y ?) z.\t\tW", gaps)
    log.keys([LEFT] * 6, (2, 140)).type(" Mid. Er", gaps).key(F1, 40).type(",  q", gaps)
    logs.append(("places-sentences.log", log.data))
    # Words: commas, double spaces, hyphen and apostrophe, code page 437 letters, marks between
    # words, typing into a word, before it and after it.
    log = Log().type("Yes, no;  maybe -- don't stop-now caf\x82 \x81ber, a+b (c) \xa5a\xa6", gaps)
    log.keys([LEFT] * 5, (2, 50)).type("xy ", gaps).keys([BACKSPACE] * 2, (40, 3)).type("#", (41,))
    # Code page 437 letters above 0xA5 (sharp s, Greek) and signs that are not letters.
    log.key(0x4F00).type(" stra\xe1e \xe0\xe2\xe3 \xb0\xf8x \xe1. \xe9\xfd\xae", gaps)
    logs.append(("places-words.log", log.data))
    # Paragraphs: a newline after a word, after a sentence, empty lines, indentation by blanks
    # and tabs, a sentence end at a line's start, and a newline typed into a line.
    log = Log().type("end.\n\nNew para\n  \tIndented.\n. Odd\n", gaps).keys([LEFT] * 8, (38,))
    log.type("\nx", (200, 2)).key(BACKSPACE, 60).type("\n", (60,))
    logs.append(("places-paragraphs.log", log.data))
    # Pause statistics: one pause, two equal, many at one place, none at others.
    log = Log().type("a").type(" ", (40,)).type("b", (2,)).type(" ", (50,)).type("c", (2,))
    log.type(" ", (100,)).type("d", (3,)).type(".", (50,)).type(" ", (50,)).type("E", (900,))
    logs.append(("statistics.log", log.data))
    # Words kept and typed: removed, joined and split, typed before a word's first character.
    log = Log().type("ab").keys([BACKSPACE] * 2).type("cd ef").keys([LEFT] * 3).key(BACKSPACE)
    log.type(" ").keys([LEFT] * 4).type("z")
    logs.append(("words.log", log.data))
    return logs


# Where the program's figures are compared with the account's.

def agree(expected, got, where):
    """The first place the program's value differs from the account's, or None; objects
    have exactly the account's members, in any order."""
    if isinstance(expected, dict):
        if not isinstance(got, dict) or set(got) != set(expected):
            return "%s: members %s, expected %s" % (where, sorted(got) if isinstance(got, dict) else got,
                                                    sorted(expected))
        for key in expected:
            fault = agree(expected[key], got[key], where + "." + key)
            if fault:
                return fault
        return None
    if isinstance(expected, list):
        if not isinstance(got, list) or len(got) != len(expected):
            return "%s: %r items, expected %d" % (where, len(got) if isinstance(got, list) else got, len(expected))
        for i, (e, o) in enumerate(zip(expected, got)):
            fault = agree(e, o, "%s[%d]" % (where, i))
            if fault:
                return fault
        return None
    if isinstance(expected, Approx):
        ok = type(got) in (int, float) and abs(got - expected) <= 1e-12 * abs(expected)
    elif isinstance(expected, bool) or expected is None or isinstance(expected, str):
        ok = type(got) is type(expected) and got == expected
    elif isinstance(expected, int):
        ok = type(got) is int and got == expected  # a count is written as an integer
    else:
        ok = type(got) in (int, float) and got == expected
    return None if ok else "%s: %r, expected %r" % (where, got, expected)


# The parts of the check, so that each can be held against the program as soon as it has it.
PARTS = ("places", "words", "columns", "log", "sessions", "thresholds")
ACTIVE = set(PARTS)


def without_inactive(figures):
    """The JSON object less the members of the parts not checked."""
    figures = copy.deepcopy(figures)
    if "places" not in ACTIVE:
        figures.pop("pausePlaces", None)
        for name, fields in figures.get("pauseLocations", {}).items():
            figures["pauseLocations"][name] = {k: v for k, v in fields.items() if k in OLD_LOCATION_FIELDS}
    if "words" not in ACTIVE:
        for key in ("wordsTyped", "wordsKept"):
            figures.get("text", {}).pop(key, None)
    if "log" not in ACTIVE:
        figures.pop("version", None)
        figures.get("log", {}).pop("startedAt", None)
    return figures


def agree_json(expected, got, where):
    """The whole object as the account has it; members the account does not know (those of
    other parts of the program) are passed over at the top level only."""
    expected, got = without_inactive(expected), without_inactive(got)
    for key in expected:
        if key not in got:
            return "%s: no %s" % (where, key)
        fault = agree(expected[key], got[key], where + "." + key)
        if fault:
            return fault
    return None


def agree_rows(expected, got_text, where, threshold_column=False, width=None):
    """A table against the account's rows, cell by cell; a first pauseThresholdSeconds column
    is compared as a number. With `width`, only so many columns (after that one) count."""
    got = list(csv.reader(io.StringIO(got_text, newline="")))
    if csv_text(got) != got_text:
        return "%s: not written as RFC 4180 with CR LF line ends and the fewest quotes" % where
    if width is not None:
        cut = width + (1 if threshold_column else 0)
        got, expected = [row[:cut] for row in got], [row[:cut] for row in expected]
    if got[:1] != expected[:1]:
        return "%s: header %r, expected %r" % (where, got[:1], expected[:1])
    if len(got) != len(expected):
        return "%s: %d rows, expected %d" % (where, len(got) - 1, len(expected) - 1)
    for n, (g, e) in enumerate(zip(got[1:], expected[1:]), 1):
        if threshold_column and g[:1] and e[:1]:
            try:
                if float(g[0]) != float(e[0]):
                    return "%s row %d: threshold %s, expected %s" % (where, n, g[0], e[0])
            except ValueError:
                return "%s row %d: threshold %r" % (where, n, g[0])
            g, e = g[1:], e[1:]
        if g != e:
            i = next((i for i, (x, y) in enumerate(zip(g, e)) if x != y), min(len(g), len(e)))
            return "%s row %d column %s: %r, expected %r" % (
                where, n, expected[0][i + (1 if threshold_column else 0)] if i < len(e) else i,
                g[i] if i < len(g) else "(none)", e[i] if i < len(e) else "(none)")
    return None


def agree_sessions(accounts, got_text, where, many=None):
    """--sessions against the account, rows of (threshold, figures, file): the header, then
    each cell as its JSON figure."""
    many = len(accounts) > 1 if many is None else many
    got = list(csv.reader(io.StringIO(got_text, newline="")))
    if not got:
        return "%s: empty" % where
    at = got[0].index("pausesOther") + 1 if "pausesOther" in got[0] else 0
    seconds = SECONDS_PAIRS if got[0][at:at + 14] == SECONDS_PAIRS else SECONDS_RUNS
    header = sessions_columns(seconds)
    header = header[:1] + (["pauseThresholdSeconds"] if many else []) + header[1:]
    width = len(header) if "sessions" in ACTIVE else len(SESSIONS_OLD) + (1 if many else 0)
    got = [row[:width] for row in got]
    header = header[:width]
    if got[0] != header:
        return "%s: header %r,\n  expected %r" % (where, got[0], header)
    if len(got) != len(accounts) + 1:
        return "%s: %d rows, expected %d" % (where, len(got) - 1, len(accounts))
    for (threshold, figures, file), row in zip(accounts, got[1:]):
        pairs = sessions_values(figures, file, seconds)
        if many:
            pairs = pairs[:1] + [("pauseThresholdSeconds", threshold)] + pairs[1:]
        pairs = pairs[:width]
        if len(row) != len(pairs):
            return "%s: %d cells, expected %d" % (where, len(row), len(pairs))
        for (column, value), cell in zip(pairs, row):
            if not same_cell(cell, value, column):
                return "%s, %s at %s: %s is %r, expected %r" % (
                    where, file, threshold, column, cell, cell_text(value, column))
    return None


def run(command):
    got = subprocess.run(command, capture_output=True)
    return got.returncode, got.stdout.decode("utf-8"), got.stderr.decode("utf-8", "replace")


THRESHOLDS = ("0.5", "2", "7.3")  # 10, 37 and 133 ticks, which the corner logs' intervals straddle


def check_log(program, path, names):
    """The program on one log at each threshold alone and at all of them at once; returns the
    faults and the number of runs."""
    with open(path, "rb") as f:
        data = f.read()
    faults = []
    runs = 0
    accounts = {t: account(data, names, float(t)) for t in THRESHOLDS}

    def one(options, what):
        nonlocal runs
        runs += 1
        status, out, err = run([program] + options + [path])
        if status != 0:
            faults.append("%s %s: status %d: %s" % (path, what, status, err.strip()))
            return None
        return out
    for t in THRESHOLDS:
        figures, rows, pause_rows = accounts[t]
        out = one(["--json", "--pause", t], "--json")
        if out is not None:
            fault = agree_json(figures, json.loads(out), "%s --json --pause %s" % (path, t))
            faults += [fault] if fault else []
        out = one(["--csv", "--pause", t], "--csv")
        if out is not None:
            fault = agree_rows([ENTRIES] + rows, out, "%s --csv --pause %s" % (path, t),
                               width=None if "columns" in ACTIVE else len(ENTRIES) - 3)
            faults += [fault] if fault else []
        out = one(["--table", "pauses", "--pause", t], "--table pauses")
        if out is not None:
            fault = agree_rows([PAUSES] + pause_rows, out, "%s --table pauses --pause %s" % (path, t),
                               width=None if "places" in ACTIVE else len(PAUSES) - 1)
            faults += [fault] if fault else []
        out = one(["--sessions", "--pause", t], "--sessions")
        if out is not None:
            fault = agree_sessions([(float(t), figures, path)], out, "%s --sessions --pause %s" % (path, t))
            faults += [fault] if fault else []

    # All three thresholds in one run.
    if "thresholds" not in ACTIVE:
        return faults, runs
    every = ",".join(THRESHOLDS)
    out = one(["--json", "--pause", every], "--json --pause " + every)
    if out is not None:
        lines = out.split("\n")
        if lines[-1] != "" or len(lines) != len(THRESHOLDS) + 1:
            faults.append("%s --json --pause %s: %d lines, expected %d JSON Lines" % (
                path, every, len(lines) - 1, len(THRESHOLDS)))
        else:
            for t, line in zip(THRESHOLDS, lines):
                fault = agree_json(accounts[t][0], json.loads(line), "%s --json --pause %s, %s" % (path, every, t))
                faults += [fault] if fault else []
    out = one(["--table", "pauses", "--pause", every], "--table pauses --pause " + every)
    if out is not None:
        expected = [["pauseThresholdSeconds"] + PAUSES] + [[t] + row for t in THRESHOLDS for row in accounts[t][2]]
        fault = agree_rows(expected, out, "%s --table pauses --pause %s" % (path, every), True)
        faults += [fault] if fault else []
    out = one(["--sessions", "--pause", every], "--sessions --pause " + every)
    if out is not None:
        fault = agree_sessions([(float(t), accounts[t][0], path) for t in THRESHOLDS], out,
                               "%s --sessions --pause %s" % (path, every))
        faults += [fault] if fault else []
    return faults, runs


def check_usage(program, log):
    """Several thresholds: how many, which values, and the outputs that take only one."""
    faults = []
    runs = 0
    for options in (["--text", "--pause", "1,2"], ["--snotation", "--pause", "0.5,2"],
                    ["--svg", os.devnull, "--pause", "1,2"],
                    ["--json", "--pause", ",".join(["1"] * (MAX_THRESHOLDS + 1))],
                    ["--json", "--pause", "1,0.05"], ["--json", "--pause", "1,,2"],
                    ["--json", "--pause", "1,"], ["--json", "--pause", ",1"], ["--json", "--pause", "1,x"],
                    ["--json", "--pause", "2,3601"], ["--json", "--pause", "1,nan"]):
        runs += 1
        got = subprocess.run([program] + options + [log], capture_output=True)
        lines = got.stderr.decode("utf-8", "replace").splitlines()
        if got.returncode != 2 or got.stdout or len(lines) != 1:
            faults.append("%s: status %d, %d bytes out, stderr %r; a usage error is status 2, one line"
                          % (" ".join(options), got.returncode, len(got.stdout), lines))
        elif options[0] in ("--text", "--snotation", "--svg") and options[0] not in lines[0]:
            faults.append("%s: %r does not say that %s takes one threshold" % (" ".join(options), lines[0], options[0]))
    # Eight values are allowed, in the order given.
    values = ["3", "0.1", "2", "0.5", "1", "7.3", "3600", "1.5"]
    runs += 1
    status, out, err = run([program, "--json", "--pause", ",".join(values), log])
    got = [json.loads(line)["pauseThresholdSeconds"] for line in out.splitlines()] if status == 0 else None
    if got != [float(v) for v in values]:
        faults.append("--json --pause %s: thresholds %r (status %d %s)" % (",".join(values), got, status, err.strip()))
    return faults, runs


def check_study(program, logs, thresholds):
    """The logs as one study, at one threshold or several: --sessions, --table pauses, --table
    entries and --json, each log's rows or lines in the order the logs are named."""
    faults = []
    every = ",".join(thresholds)
    accounts = []
    for path, names in logs:
        with open(path, "rb") as f:
            data = f.read()
        accounts += [(t, path) + account(data, names, float(t)) for t in thresholds]
    paths = [path for path, _ in logs]
    many = len(thresholds) > 1
    where = "a study of %d logs at %s:" % (len(logs), every)
    status, out, err = run([program, "--sessions", "--pause", every] + paths)
    fault = ("%s --sessions: status %d: %s" % (where, status, err.strip()) if status else
             agree_sessions([(float(t), f, path) for t, path, f, _, _ in accounts], out, where + " --sessions", many))
    faults += [fault] if fault else []
    for table, header, index, width in (("pauses", PAUSES, 2, "places"), ("entries", ENTRIES, 1, "columns")):
        status, out, err = run([program, "--table", table, "--pause", every] + paths)
        expected = [["file"] + (["pauseThresholdSeconds"] if many else []) + header]
        expected += [[path] + ([t] if many else []) + row for t, path, *tables in accounts for row in tables[index]]
        if status:
            faults.append("%s --table %s: status %d: %s" % (where, table, status, err.strip()))
            continue
        # The file column leads; a threshold column after it is compared as a number.
        got = list(csv.reader(io.StringIO(out, newline="")))
        files = [row[:1] for row in got]
        rest = csv_text([row[1:] for row in got])
        fault = ("%s --table %s: files %r" % (where, table, [f for f, e in zip(files, expected) if f != e[:1]][:3])
                 if files != [row[:1] for row in expected] else
                 agree_rows([row[1:] for row in expected], rest, "%s --table %s" % (where, table), many,
                            None if width in ACTIVE else len(header) - (1 if table == "pauses" else 3)))
        faults += [fault] if fault else []
    status, out, err = run([program, "--json", "--pause", every] + paths)
    lines = out.splitlines() if not status else []
    if status or len(lines) != len(accounts):
        faults.append("%s --json: status %d, %d lines, expected %d" % (where, status, len(lines), len(accounts)))
    else:
        for (t, path, figures, _, _), line in zip(accounts, lines):
            got = json.loads(line)
            fault = ("%s --json: file %r, expected %r" % (where, got.get("file"), path) if got.get("file") != path
                     else agree_json(figures, got, "%s --json, %s at %s" % (where, path, t)))
            faults += [fault] if fault else []
    return faults, 4


def check(program, logs):
    faults = []
    runs = 0
    for path, names in logs:
        found, n = check_log(program, path, names)
        faults += found
        runs += n
    if len(logs) > 1:  # one log named alone is no study
        found, n = check_study(program, logs, ["2"])
        faults += found
        runs += n
    if "thresholds" not in ACTIVE:
        return faults, runs
    for found, n in ((check_study(program, logs, list(THRESHOLDS)) if len(logs) > 1 else ([], 0)),
                     check_usage(program, logs[0][0])):
        faults += found
        runs += n
    return faults, runs


def self_test():
    def places(s):
        """The place of each keystroke after the first when s is typed."""
        _, rows, _ = account(Log().type(s).data, {}, 2.0)
        return [row[15] for row in rows[1:]]

    # The worked examples, one place per keystroke after the first.
    cases = [
        # A sentence with a full stop, a space and a capital.
        ("It ends. Next", "withinWord wordEnd wordStart withinWord withinWord withinWord sentenceEnd "
                          "sentenceGap sentenceStart withinWord withinWord withinWord"),
        # A comma.
        ("Yes, no", "withinWord withinWord wordEnd betweenWords wordStart withinWord"),
        # A double space, between words and after a sentence.
        ("a  b", "wordEnd betweenWords wordStart"),
        ("Go.  On", "withinWord sentenceEnd sentenceGap sentenceGap sentenceStart withinWord"),
        # A new paragraph, an empty line, and indentation.
        ("end.\n\nNew", "withinWord withinWord sentenceEnd paragraphEnd paragraphEnd paragraphStart "
                        "withinWord withinWord"),
        ("a\n\t b", "paragraphEnd paragraphStart paragraphStart paragraphStart"),
        # A decimal point is a word's end and a word's start; a tab is a sentence's gap.
        ("3.5", "sentenceEnd wordStart"),
        ("Hi!\tYo", "withinWord sentenceEnd sentenceGap sentenceStart withinWord"),
        # A bracket after a sentence's gap starts the sentence; one after its mark is between words.
        ("ok. (x", "withinWord sentenceEnd sentenceGap sentenceStart wordStart"),
        ("ok?)", "withinWord sentenceEnd betweenWords"),
        ("no-one's", "withinWord withinWord withinWord withinWord withinWord withinWord withinWord"),
        ("caf\x82 \x81", "withinWord withinWord withinWord wordEnd wordStart"),
    ]
    for typed, expected in cases:
        assert places(typed) == expected.split(), (typed, places(typed), expected)
    # Mid-text: the characters before the cursor decide; keys that insert nothing keep their names.
    log = Log().type("ab cd").keys([LEFT, LEFT]).type("x").key(BACKSPACE).key(F1).type("\n")
    figures, rows, _ = account(log.data, {}, 2.0)
    assert [row[14:] for row in rows] == [
        ["", "", "0"], ["withinWord", "withinWord", "1"], ["word", "wordEnd", "2"], ["word", "wordStart", "3"],
        ["withinWord", "withinWord", "4"], ["navigation", "navigation", "5"], ["navigation", "navigation", "4"],
        ["word", "wordStart", "3"], ["revision", "revision", "4"], ["other", "other", "3"],
        ["paragraph", "paragraphEnd", "3"]], [row[14:] for row in rows]
    # A comment has no location, place or cursor; the first keystroke only its cursor.
    _, rows, _ = account(Log().comment(b"first").type("a").comment(b"then").type("b").data, {}, 2.0)
    assert [row[1] for row in rows] == ["comment", "keystroke", "comment", "keystroke"]
    assert [row[14:] for row in rows] == [["", "", ""], ["", "", "0"], ["", "", ""], ["withinWord", "withinWord", "1"]]

    # Pause statistics: word ends of 40, 50 and 100 ticks are pauses at 2 s (37 ticks), word
    # starts of 2, 2 and 3 are not.
    log = Log().type("a").type(" ", (40,)).type("b", (2,)).type(" ", (50,)).type("c", (2,))
    log.type(" ", (100,)).type("d", (3,))
    figures, _, pause_rows = account(log.data, {}, 2.0)
    end, start, word = (figures["pausePlaces"]["wordEnd"], figures["pausePlaces"]["wordStart"],
                        figures["pauseLocations"]["word"])
    assert end == {"intervals": 0, "medianSeconds": None, "pauses": 3, "pauseSeconds": 190 / TPS,
                   "meanPauseSeconds": 190 / TPS / 3, "pauseMedianSeconds": 50 / TPS,
                   "pauseSdSeconds": end["pauseSdSeconds"], "longestPauseSeconds": 100 / TPS,
                   "meanIntervalSeconds": 190 / TPS / 3, "medianAllSeconds": 50 / TPS}, end
    import statistics
    assert abs(end["pauseSdSeconds"] - statistics.stdev([40 / TPS, 50 / TPS, 100 / TPS])) < 1e-14
    assert abs(end["pauseSdSeconds"] - (3100 / 3) ** 0.5 / TPS) < 1e-14
    assert start == {"intervals": 3, "medianSeconds": 2 / TPS, "pauses": 0, "pauseSeconds": 0.0,
                     "meanPauseSeconds": None, "pauseMedianSeconds": None, "pauseSdSeconds": None,
                     "longestPauseSeconds": None, "meanIntervalSeconds": 7 / TPS / 3,
                     "medianAllSeconds": 2 / TPS}, start
    # The location pools both: six intervals, the third of 2 2 3 40 50 100 its median.
    assert word["intervals"] == 3 and word["pauses"] == 3 and word["medianAllSeconds"] == 3 / TPS
    assert word["meanIntervalSeconds"] == 197 / TPS / 6 and word["pauseSdSeconds"] == end["pauseSdSeconds"]
    assert [row[5:] for row in pause_rows] == [["word", "wordEnd"]] * 3
    assert all(figures["pausePlaces"][p]["pauses"] == 0 and figures["pausePlaces"][p]["meanIntervalSeconds"] is None
               for p in PLACES if p not in ("wordEnd", "wordStart", "withinWord"))
    # One pause has no SD; two equal ones an SD of 0; a pause at the threshold counts.
    figures, _, _ = account(Log().type("a").type(".", (37,)).data, {}, 2.0)
    assert figures["pausePlaces"]["sentenceEnd"]["pauses"] == 1
    assert figures["pausePlaces"]["sentenceEnd"]["pauseSdSeconds"] is None
    figures, _, _ = account(Log().type("a.").type(" ", (60,)).type(" ", (60,)).data, {}, 2.0)
    gap = figures["pausePlaces"]["sentenceGap"]
    assert gap["pauses"] == 2 and gap["pauseSdSeconds"] == 0 and gap["pauseMedianSeconds"] == 60 / TPS

    # Words: typed where p is not a word character (also at the text's start, before a word).
    for keys, typed, kept in ((Log().type("don't stop-now, 3.5 caf\x82!"), 5, 5),
                              (Log().type("stra\xe1e \xe0\xe2 \xb0\xf8"), 2, 2),
                              (Log().type("ab").keys([BACKSPACE] * 2).type("cd"), 2, 1),
                              (Log().type("ac").key(LEFT).type("b"), 1, 1),
                              (Log().type("a b").key(LEFT).key(BACKSPACE), 2, 1),
                              (Log().type("bc").key(0x4700).type("a"), 2, 1),
                              (Log().type("ab").key(LEFT).type(" "), 1, 2),
                              (Log().type(" ,. \n"), 0, 0), (Log(), 0, 0)):
        figures, _, _ = account(keys.data, {}, 2.0)
        assert (figures["text"]["wordsTyped"], figures["text"]["wordsKept"]) == (typed, kept), (
            figures["text"], typed, kept)

    # startedAt, as the example's header gives it.
    example = os.path.join(HERE, "..", "examples", "day1.log")
    with open(example, "rb") as f:
        assert started_at(f.read()) == "1996-11-14T09:04:01.50"

    # The study row: its columns in order, each its figure.
    figures, _, _ = account(Log().type("Hi. Yo").type(" ", (50,)).type("x", (40,)).data, {}, 2.0)
    row = dict(sessions_values(figures, "a.log"))
    assert len(row) == 38 + 2 + 14 + 5 + 2 + 2 + 1 + 3
    assert list(row)[38:41] == ["pausesNavigation", "pausesOther", "pauseSecondsWithinWord"]
    assert (row["pausesWordEnd"], row["pausesWordStart"], row["pausesWord"], row["pausesSentenceGap"]) == (1, 1, 2, 0)
    assert row["pauseSecondsWord"] == 90 / TPS and row["meanPauseSecondsWord"] == 45 / TPS
    assert row["meanPauseSecondsSentence"] is None and row["meanPBurstCharacters"] == 3.5
    assert (row["wordsTyped"], row["wordsKept"], row["version"]) == (3, 3, version())
    assert cell_text(row["meanRBurstCharacters"], "x") == "" and row["clockResolutionSeconds"] == 1 / TPS

    # Several thresholds: one JSON line each, in the order given; tables and the study table
    # with a first column.
    data = Log().type("ab").type("c", (40,)).type("d", (140,)).data
    out = outputs(data, {}, [7.3, 0.5, 2.0], "x.log")
    lines = out["json"].splitlines()
    assert [json.loads(line)["pauseThresholdSeconds"] for line in lines] == [7.3, 0.5, 2.0]
    assert [json.loads(line)["pauses"]["count"] for line in lines] == [1, 2, 2]
    pauses = list(csv.reader(io.StringIO(out["pauses"], newline="")))
    assert pauses[0] == ["pauseThresholdSeconds"] + PAUSES
    assert [row[0] + ":" + row[2] for row in pauses[1:]] == ["7.3:4", "0.5:3", "0.5:4", "2:3", "2:4"]
    sessions = list(csv.reader(io.StringIO(out["sessions"], newline="")))
    assert sessions[0][:3] == ["file", "pauseThresholdSeconds", "creator"] and len(sessions) == 4
    assert [row[1] for row in sessions[1:]] == ["7.3", "0.5", "2"]
    assert [float(row[-3]) for row in sessions[1:]] == [7.3, 0.5, 2.0]
    one = outputs(data, {}, [2.0], "x.log")
    assert json.loads(one["json"]) == json.loads(lines[2])

    # The comparisons themselves catch a fault.
    figures, rows, _ = account(Log().type("a. b").data, {}, 2.0)
    wrong = json.loads(json.dumps(figures))
    wrong["pausePlaces"]["sentenceGap"]["intervals"] += 1
    assert agree_json(figures, wrong, "x") and not agree_json(figures, json.loads(json.dumps(figures)), "x")
    wrong = json.loads(json.dumps(figures))
    wrong["pausePlaces"]["extra"] = wrong["pausePlaces"]["other"]
    assert agree_json(figures, wrong, "x")
    assert agree_rows([ENTRIES] + rows, csv_text([ENTRIES] + rows), "x") is None
    rows[2][15] = "wordEnd"
    assert agree_rows([ENTRIES] + rows, csv_text([ENTRIES] + rows[:2] + [rows[2][:15] + ["wordStart"] + rows[2][16:]]
                                                 + rows[3:]), "x")
    assert agree(Approx(1.0), 1.0 + 2 ** -45, "x") is None and agree(Approx(1.0), 1.0 + 2 ** -35, "x")
    assert agree(Approx(0.0), 0.0, "x") is None and agree(Approx(0.0), 1e-300, "x")
    print("figures_oracle: self-test passed")


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--self-test":
        self_test()
        return
    if len(sys.argv) > 1 and sys.argv[1] == "--check":
        # --check PROGRAM REPORT DIR [--typvue TYPVUE] LOG...: a folder stands for the files below it.
        program, report, scratch, given = sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:]
        if given[:1] == ["--parts"]:
            ACTIVE.clear()
            ACTIVE.update(part for part in given[1].split(",") if part)
            assert ACTIVE <= set(PARTS), given[1]
            given = given[2:]
        typvue = None
        if given[:1] == ["--typvue"]:
            typvue, given = given[1], given[2:]
        given = [found for log in given for found in (
            sorted(os.path.join(d, n) for d, _, names in os.walk(log) for n in names)
            if os.path.isdir(log) else [log])]
        # Each given log's keys are named as typvue's report of it names them.
        beside = os.path.join(os.path.dirname(os.path.abspath(program)), "typvue")
        corners = [] if typvue else corner_logs() + place_logs()  # generated logs go alone
        typvue = typvue or (beside if os.path.exists(beside) else None)
        logs = []
        for path in given:
            names = names_from_report(report)
            names.update(SEED_KEY_NAMES)
            if typvue:
                with open(os.path.join(scratch, "figures.report"), "wb") as f:
                    subprocess.run([typvue, path], stdout=f, stderr=subprocess.DEVNULL)
                names.update(names_from_report(os.path.join(scratch, "figures.report")))
            logs.append((path, names))
        logs += logs_to_check(program, report, scratch, [], corners)
        faults, runs = check(program, logs)
        for fault in faults:
            print(fault)
        if faults:
            print("%d faults" % len(faults))
            sys.exit(1)
        print("typvue-stats agrees with the account of places, pause statistics, words and "
              "thresholds on %d logs (%d runs)" % (len(logs), runs))
        return
    parser = argparse.ArgumentParser()
    parser.add_argument("log")
    parser.add_argument("report")
    parser.add_argument("--pause", default="2")
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--json", action="store_true")
    group.add_argument("--csv", action="store_true")
    group.add_argument("--table", choices=["pauses"])
    group.add_argument("--sessions", action="store_true")
    args = parser.parse_args()
    with open(args.log, "rb") as f:
        data = f.read()
    out = outputs(data, names_from_report(args.report), thresholds_of(args.pause), args.log)
    form = "json" if args.json else "csv" if args.csv else "pauses" if args.table else "sessions"
    sys.stdout.buffer.write(out[form].encode("utf-8"))


if __name__ == "__main__":
    main()
