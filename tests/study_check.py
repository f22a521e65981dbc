#!/usr/bin/env python3
"""typvue-stats over a study, checked from the outside.

  study_check.py jsonlines STATS WORKDIR LOG...   JSON Lines read back line by line with
      json.loads and with jq, each line against the single log's --json, and every --sessions
      value against the single log's JSON figure of the same meaning
  study_check.py progress STATS WORKDIR LOG...    the progress line under a pseudo-terminal,
      and its absence without one or with --no-progress

The study is made in WORKDIR from the LOG files, in nested folders, some named .LOG.
"""

import csv
import io
import json
import os
import pty
import re
import shutil
import subprocess
import sys
import tempfile
import time

NEW_COLUMNS = "pausesNavigation, pausesOther, pauseSecondsWithinWord, pauseSecondsWord, pauseSecondsSentence, pauseSecondsParagraph, pauseSecondsRevision, pauseSecondsNavigation, pauseSecondsOther, meanPauseSecondsWithinWord, meanPauseSecondsWord, meanPauseSecondsSentence, meanPauseSecondsParagraph, meanPauseSecondsRevision, meanPauseSecondsNavigation, meanPauseSecondsOther, pausesSentenceEnd, pausesSentenceGap, pausesSentenceStart, pausesWordEnd, pausesWordStart, meanPBurstCharacters, meanRBurstCharacters, wordsTyped, wordsKept, startedAt, pauseThresholdSeconds, clockResolutionSeconds, version"

SESSIONS_COLUMNS = (
    "file, creator, date, start, keystrokes, comments, typingSeconds, activeSeconds, "
    "keystrokesPerMinute, wpmTyped, wpmKept, pauses, pauseSeconds, longestPauseSeconds, bursts, "
    "medianIntervalSeconds, p90IntervalSeconds, textKeys, backspaces, deletes, navigation, other, "
    "unknown, removedCharacters, characters, lines, productProcessRatio, pBursts, rBursts, "
    "deletions, leadingEdgeDeletions, insertions, pausesWithinWord, pausesWord, pausesSentence, "
    "pausesParagraph, pausesRevision, readError, " + NEW_COLUMNS).split(", ")

# Each --sessions column as the JSON figure of the same meaning.
SESSIONS_FIGURES = {
    "creator": ("log", "creator"), "date": ("log", "date"), "start": ("log", "start"),
    "keystrokes": ("keystrokes",), "comments": ("comments",),
    "typingSeconds": ("typingSeconds",), "activeSeconds": ("activeSeconds",),
    "keystrokesPerMinute": ("keystrokesPerMinute",), "wpmTyped": ("wpmTyped",),
    "wpmKept": ("wpmKept",), "pauses": ("pauses", "count"),
    "pauseSeconds": ("pauses", "totalSeconds"), "longestPauseSeconds": ("pauses", "longestSeconds"),
    "bursts": ("bursts", "count"), "medianIntervalSeconds": ("intervals", "medianSeconds"),
    "p90IntervalSeconds": ("intervals", "p90Seconds"), "textKeys": ("keys", "text"),
    "backspaces": ("keys", "backspace"), "deletes": ("keys", "delete"),
    "navigation": ("keys", "navigation"), "other": ("keys", "other"),
    "unknown": ("keys", "unknown"), "removedCharacters": ("removedCharacters",),
    "characters": ("text", "characters"), "lines": ("text", "lines"),
    "productProcessRatio": ("productProcessRatio",), "pBursts": ("productionBursts", "pause"),
    "rBursts": ("productionBursts", "revision"), "deletions": ("revisions", "deletions"),
    "leadingEdgeDeletions": ("revisions", "leadingEdgeDeletions"),
    "insertions": ("revisions", "insertions"),
    "pausesWithinWord": ("pauseLocations", "withinWord", "pauses"),
    "pausesWord": ("pauseLocations", "word", "pauses"),
    "pausesSentence": ("pauseLocations", "sentence", "pauses"),
    "pausesParagraph": ("pauseLocations", "paragraph", "pauses"),
    "pausesRevision": ("pauseLocations", "revision", "pauses"),
    "pausesNavigation": ('pauseLocations', 'navigation', 'pauses'),
    "pausesOther": ('pauseLocations', 'other', 'pauses'),
    "pauseSecondsWithinWord": ('pauseLocations', 'withinWord', 'pauseSeconds'),
    "pauseSecondsWord": ('pauseLocations', 'word', 'pauseSeconds'),
    "pauseSecondsSentence": ('pauseLocations', 'sentence', 'pauseSeconds'),
    "pauseSecondsParagraph": ('pauseLocations', 'paragraph', 'pauseSeconds'),
    "pauseSecondsRevision": ('pauseLocations', 'revision', 'pauseSeconds'),
    "pauseSecondsNavigation": ('pauseLocations', 'navigation', 'pauseSeconds'),
    "pauseSecondsOther": ('pauseLocations', 'other', 'pauseSeconds'),
    "meanPauseSecondsWithinWord": ('pauseLocations', 'withinWord', 'meanPauseSeconds'),
    "meanPauseSecondsWord": ('pauseLocations', 'word', 'meanPauseSeconds'),
    "meanPauseSecondsSentence": ('pauseLocations', 'sentence', 'meanPauseSeconds'),
    "meanPauseSecondsParagraph": ('pauseLocations', 'paragraph', 'meanPauseSeconds'),
    "meanPauseSecondsRevision": ('pauseLocations', 'revision', 'meanPauseSeconds'),
    "meanPauseSecondsNavigation": ('pauseLocations', 'navigation', 'meanPauseSeconds'),
    "meanPauseSecondsOther": ('pauseLocations', 'other', 'meanPauseSeconds'),
    "pausesSentenceEnd": ('pausePlaces', 'sentenceEnd', 'pauses'),
    "pausesSentenceGap": ('pausePlaces', 'sentenceGap', 'pauses'),
    "pausesSentenceStart": ('pausePlaces', 'sentenceStart', 'pauses'),
    "pausesWordEnd": ('pausePlaces', 'wordEnd', 'pauses'),
    "pausesWordStart": ('pausePlaces', 'wordStart', 'pauses'),
    "meanPBurstCharacters": ('productionBursts', 'meanPauseBurstCharacters'),
    "meanRBurstCharacters": ('productionBursts', 'meanRevisionBurstCharacters'),
    "wordsTyped": ('text', 'wordsTyped'),
    "wordsKept": ('text', 'wordsKept'),
    "startedAt": ('log', 'startedAt'),
    "pauseThresholdSeconds": ('pauseThresholdSeconds',),
    "clockResolutionSeconds": ('clock', 'resolutionSeconds'),
    "version": ('version',),
}

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)


def make_study(workdir, logs, copies=0):
    """The logs in nested folders; returns the folder and its logs' paths in byte order."""
    study = os.path.join(workdir, "study")
    shutil.rmtree(study, ignore_errors=True)
    relative = []
    for i, log in enumerate(logs):
        name = os.path.basename(log).replace(".log", "")
        suffix = ".LOG" if i % 3 == 1 else ".log"
        relative.append(f"g{i % 3}/s{i % 2}/{name}{suffix}")
    for i in range(copies):
        relative.append(f"many/{i:04d}.log")
    for i, path in enumerate(relative):
        os.makedirs(os.path.join(study, os.path.dirname(path)), exist_ok=True)
        shutil.copyfile(logs[i % len(logs)], os.path.join(study, path))
    with open(os.path.join(study, "g0", "notes.txt"), "w") as notes:
        notes.write("not a log\n")
    relative.sort(key=lambda p: p.encode())
    return study, [study + "/" + p for p in relative]


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, check=False, **kwargs)


def figure(document, path):
    for key in path:
        document = document[key]
    return document


def same_cell(cell, value, column):
    if value is None:
        return cell == ""
    if isinstance(value, bool):
        return cell == ("true" if value else "false")
    if isinstance(value, int):
        return cell == str(value)
    if isinstance(value, float):
        return cell != "" and float(cell) == value
    if column == "creator" and value[:1] in ("=", "+", "-", "@", "\t", "\r"):
        return cell == "'" + value  # the spreadsheet-formula rule
    return cell == value


def check_json_lines(stats, workdir, logs):
    study, expected = make_study(workdir, logs)
    result = run([stats, "--json", "-j", "4", study])
    check(result.returncode == 0, f"--json over the study exits 0, not {result.returncode}")
    check(result.stderr == b"", f"--json over the study says nothing: {result.stderr!r}")
    text = result.stdout.decode()
    check(text.endswith("\n"), "JSON Lines end with a line end")
    lines = text.splitlines()
    parsed = [json.loads(line) for line in lines]
    check([p["file"] for p in parsed] == expected, "one line a log, in byte order of their paths")
    check(all(list(p)[0] == "file" for p in parsed), "file is each line's first field")

    if shutil.which("jq"):
        jq = run(["jq", "-c", "."], input=result.stdout)
        check(jq.returncode == 0, f"jq reads the JSON Lines: {jq.stderr!r}")
        again = [json.loads(line) for line in jq.stdout.decode().splitlines()]
        check(again == parsed, "jq reads the same objects line by line")
    else:
        print("no jq: its half of the check skipped")

    singles = {}
    for line in parsed:
        single = run([stats, "--json", line["file"]])
        check(single.returncode == 0, f"{line['file']}: the single log's --json exits 0")
        singles[line["file"]] = json.loads(single.stdout)
        check(line.get("readError") is False, f"{line['file']}: readError false")
        figures = {k: v for k, v in line.items() if k not in ("file", "readError")}
        check(figures == singles[line["file"]], f"{line['file']}: the line is the log's own --json")

    sessions = run([stats, "--sessions", "-j", "3", study])
    check(sessions.returncode == 0, "--sessions over the study exits 0")
    rows = list(csv.reader(io.StringIO(sessions.stdout.decode(), newline="")))
    check(rows[0] == SESSIONS_COLUMNS, f"--sessions' header row: {rows[0]}")
    check([row[0] for row in rows[1:]] == expected, "--sessions: one row a log, in order")
    for row in rows[1:]:
        check(len(row) == len(SESSIONS_COLUMNS), f"{row[0]}: every column has a cell")
        single = singles.get(row[0], {})
        for column, cell in zip(SESSIONS_COLUMNS, row):
            if column == "file":
                continue
            value = False if column == "readError" else figure(single, SESSIONS_FIGURES[column])
            check(same_cell(cell, value, column), f"{row[0]}: {column} is {cell!r}, its JSON {value!r}")


LINE = re.compile(r"typvue-stats: [0-9]{1,3}(,[0-9]{3})* of [0-9]{1,3}(,[0-9]{3})* logs, "
                  r"[0-9]+\.[0-9] MB(, [0-9]{1,3}(,[0-9]{3})* s left)? *")


def run_on_terminal(args):
    """Runs with standard error on a pseudo-terminal: standard output, what the terminal
    showed, the exit status and the seconds taken."""
    master, slave = pty.openpty()
    started = time.monotonic()
    # Standard output into a file, so that the child never waits on it while the terminal is read.
    output = tempfile.TemporaryFile()
    child = subprocess.Popen(args, stdout=output, stderr=slave, stdin=subprocess.DEVNULL)
    os.close(slave)
    shown = b""
    while True:
        try:
            piece = os.read(master, 65536)
        except OSError:  # the terminal's last writer has gone
            break
        if not piece:
            break
        shown += piece
    status = child.wait()
    os.close(master)
    output.seek(0)
    out = output.read()
    return out, shown.decode(), status, time.monotonic() - started


# What the progress check returns when the machine has no pseudo-terminal to give (a chroot
# without /dev/pts): CTest counts it as skipped, not passed.
NO_TERMINAL = 77


def check_progress(stats, workdir, logs):
    try:
        os.close(os.open("/dev/ptmx", os.O_RDWR | os.O_NOCTTY))
    except OSError as error:
        print(f"skipped: no pseudo-terminal here ({error})")
        return NO_TERMINAL
    study, expected = make_study(workdir, logs, copies=1200)
    count = f"{len(expected):,}"
    plain = run([stats, "--sessions", "-j", "2", study])
    check(plain.returncode == 0, "the study runs")
    check(plain.stderr == b"", f"no progress when standard error is not a terminal: {plain.stderr[:200]!r}")

    out, shown, status, seconds = run_on_terminal([stats, "--sessions", "-j", "2", study])
    check(status == 0, "the study runs on a terminal")
    check(out == plain.stdout, "the output is the same with progress shown")
    check(shown.startswith(f"\rtypvue-stats: 0 of {count} logs, 0.0 MB"),
          f"the progress line is drawn at the start: {shown[:80]!r}")
    check("\n" not in shown, "the progress line is rewritten in place, never a new line")
    drawn = shown.split("\r")[1:]
    check(len(drawn) >= 2 and drawn[-1] == "" and drawn[-2].strip() == "" and drawn[-2] != "",
          f"the line is cleared at the end: {shown[-120:]!r}")
    lines = [d for d in drawn if d.strip()]
    check(all(LINE.fullmatch(d) for d in lines), f"every line reads as progress: {lines[:3]}")
    check(all(f" of {count} logs" in d for d in lines), "every line counts the whole study")
    check(len(lines) <= 2 + 10 * seconds, f"at most ten lines a second: {len(lines)} in {seconds:.2f} s")

    quiet = run_on_terminal([stats, "--sessions", "--no-progress", study])
    check(quiet[1] == "" and quiet[2] == 0, f"--no-progress shows none: {quiet[1][:80]!r}")
    one = run_on_terminal([stats, "--sessions", expected[0]])
    check(one[1] == "" and one[2] == 0, f"one log shows none: {one[1][:80]!r}")

    # Standard output on the same terminal: a progress line would land inside its rows.
    master, slave = pty.openpty()
    child = subprocess.Popen([stats, "--sessions", "-j", "2", study], stdout=slave, stderr=slave,
                             stdin=subprocess.DEVNULL)
    os.close(slave)
    shown = b""
    while True:
        try:
            piece = os.read(master, 65536)
        except OSError:
            break
        if not piece:
            break
        shown += piece
    status = child.wait()
    os.close(master)
    # The terminal turns each line end into CR LF; nothing else may be there.
    check(status == 0, "the study runs with both channels on one terminal")
    rows = shown.replace(b"\r\r\n", b"\n").replace(b"\r\n", b"\n")
    check(b"typvue-stats" not in shown and rows == plain.stdout.replace(b"\r\n", b"\n"),
          f"a terminal standard output gets the rows alone, no progress: {shown[-120:]!r}")


def main():
    if len(sys.argv) < 5 or sys.argv[1] not in ("jsonlines", "progress"):
        print(__doc__, file=sys.stderr)
        return 2
    mode, stats, workdir, logs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    os.makedirs(workdir, exist_ok=True)
    if (check_json_lines if mode == "jsonlines" else check_progress)(stats, workdir, logs) == NO_TERMINAL:
        return NO_TERMINAL
    if failures:
        print(f"{len(failures)} checks failed", file=sys.stderr)
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
