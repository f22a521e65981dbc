#!/usr/bin/env python3
"""An independent account of typvue-stats' figures, written from their definitions alone:
plain Python, a plain string for the text, and key names read from a report that typvue's
own generator wrote. It writes the JSON, CSV or text that typvue-stats must give.

    stats_oracle.py LOG REPORT (--json | --csv | --text | --summary) [--pause SECONDS]

The summary for people is laid out as the README shows it, with LF line ends.
"""
import argparse
import csv
import decimal
import io
import json
import math
import struct
import sys

TPS = 18.20648193
DAY = 1573040


def leading(value, width):
    """A number in `width` digits; a wider one shows its leading digits."""
    return str(value).zfill(width)[:width]


def time_text(ticks):
    # The report's double steps: seconds, whole seconds, hundredths cut.
    seconds = ticks / TPS
    whole = math.floor(seconds)
    hundredths = int((seconds - whole) * 100.0)
    return "%s:%02d:%02d.%02d" % (leading(whole // 3600, 2), whole % 3600 // 60, whole % 60, hundredths)


# Keys the seed logs type that the example may not, named as the key table names them: the
# characters of the US layout by themselves, and the grey cursor keys and editing keys that the
# writer-model seed presses.
def _layout_names():
    names = {0x3920: "Space", 0x1C0D: "Enter", 0x0E08: "Backspace", 0x1F13: "Ctrl S"}
    rows = [(0x02, "1234567890-=", "!@#$%^&*()_+"), (0x10, "qwertyuiop[]", "QWERTYUIOP{}"),
            (0x1E, "asdfghjkl;'`", 'ASDFGHJKL:"~'), (0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?")]
    for first, plain, shifted in rows:
        for i, (low, high) in enumerate(zip(plain, shifted)):
            names[(first + i) << 8 | ord(low)] = low
            names[(first + i) << 8 | ord(high)] = high
    names.update({0x4BE0: "Gray Left Arrow", 0x4DE0: "Gray Right Arrow", 0x48E0: "Gray Up Arrow",
                  0x50E0: "Gray Down Arrow", 0x47E0: "Gray Home", 0x4FE0: "Gray End",
                  0x73E0: "Ctrl Gray Left Arrow", 0x74E0: "Ctrl Gray Right Arrow",
                  0x77E0: "Ctrl Gray Home", 0x75E0: "Ctrl Gray End", 0x49E0: "Gray Page Up",
                  0x51E0: "Gray Page Down", 0x53E0: "Gray Delete"})
    return names


SEED_KEY_NAMES = _layout_names()


def names_from_report(path):
    names = {}
    with open(path, "rb") as f:
        for line in f.read().split(b"\r\n"):
            if len(line) == 77 and line[38:39] == b"h" and line[54:55] == b"h":
                word = int(line[36:38], 16) << 8 | int(line[52:54], 16)
                names[word] = line[3:27].decode("ascii").rstrip(" ")
    return names


def formula_guarded(text):
    """A log's text as a CSV cell holds it: one a spreadsheet would run as a formula (it
    begins with =, +, -, @, a tab or a carriage return) gets a leading apostrophe."""
    return "'" + text if text[:1] in ("=", "+", "-", "@", "\t", "\r") and text else text


def read_log(data):
    at = 0

    def take(n):
        nonlocal at
        field = data[at:at + n]
        at += len(field)
        return field, field + b"\0" * (n - len(field))

    _, date = take(8)
    day, month, year, _ = struct.unpack("<4H", date)
    _, start = take(4)
    _, length = take(2)
    creator, _ = take(struct.unpack("<H", length)[0])
    entries = []
    while True:
        _, tick = take(4)
        got, record = take(10)
        if not got:
            break
        kind, comment_length, word = struct.unpack("<3H", record[:6])
        text = take(comment_length)[0] if kind == 0x0100 else None
        entries.append((struct.unpack("<I", tick)[0], kind == 0x0100, word, text))
    return (day, month, year, struct.unpack("<I", start)[0], creator), entries


def interval_between(previous, tick):
    """Whole ticks from one keystroke to the next; the count goes down only at midnight."""
    return tick - previous if tick >= previous else max(0, tick + DAY - previous)


def pauses(entries, threshold):
    """Each pause as (typing time at the keystroke before it, its ticks), in log order."""
    found = []
    previous = None
    elapsed = 0
    for tick, is_comment, _, _ in entries:
        if is_comment:
            continue
        if previous is not None:
            interval = interval_between(previous, tick)
            if interval / TPS >= threshold:
                found.append((elapsed, interval))
            elapsed += interval
        previous = tick
    return found


NAVIGATION = {0x4B: "left", 0x4D: "right", 0x48: "up", 0x50: "down", 0x47: "home", 0x4F: "end",
              0x73: "wordLeft", 0x74: "wordRight", 0x77: "textStart", 0x75: "textEnd"}


def classify(word):
    if word in (0x1C0D, 0xE00D):
        return "text", "\n"
    if word == 0x0F09:
        return "text", "\t"
    if word == 0x0E08:
        return "backspace", None
    if word in (0x5300, 0x53E0):
        return "delete", None
    if word & 0xFF in (0x00, 0xE0) and word >> 8 in NAVIGATION:
        return "navigation", None
    ascii_value = word & 0xFF
    if 0x20 <= ascii_value <= 0x7E or (ascii_value >= 0x80 and not (ascii_value == 0xE0 and word >> 8)):
        return "text", bytes([ascii_value]).decode("cp437")
    return "other", None


class Text:
    def __init__(self):
        self.s = ""
        self.cursor = 0

    def line_start(self, p):
        return self.s.rfind("\n", 0, p) + 1

    def line_end(self, p):
        end = self.s.find("\n", p)
        return len(self.s) if end < 0 else end

    def move(self, how):
        s, c = self.s, self.cursor
        if how == "left":
            c = max(0, c - 1)
        elif how == "right":
            c = min(len(s), c + 1)
        elif how == "home":
            c = self.line_start(c)
        elif how == "end":
            c = self.line_end(c)
        elif how == "up":
            start = self.line_start(c)
            if start > 0:
                previous = self.line_start(start - 1)
                c = previous + min(c - start, start - 1 - previous)
        elif how == "down":
            end = self.line_end(c)
            if end < len(s):
                c = end + 1 + min(c - self.line_start(c), self.line_end(end + 1) - end - 1)
        elif how == "wordLeft":
            while c > 0 and s[c - 1] in " \t\n":
                c -= 1
            while c > 0 and s[c - 1] not in " \t\n":
                c -= 1
        elif how == "wordRight":
            while c < len(s) and s[c] not in " \t\n":
                c += 1
            while c < len(s) and s[c] in " \t\n":
                c += 1
        elif how == "textStart":
            c = 0
        elif how == "textEnd":
            c = len(s)
        self.cursor = c


def with_measures(figures, data, names, threshold, slices):
    """The figures with the writing measures of measures_oracle.py in their places."""
    from measures_oracle import measures
    extra, _ = measures(data, names, threshold, slices)
    placed = {}
    for key, value in figures.items():
        placed[key] = value
        if key == "pauseThresholdSeconds":
            placed["pauseThresholdTicks"] = extra["pauseThresholdTicks"]
        elif key == "wpmKept":
            placed["productProcessRatio"] = extra["productProcessRatio"]
        elif key == "removedCharacters":
            for name in ("pauseLocations", "productionBursts", "revisions"):
                placed[name] = extra[name]
    placed["slices"] = extra["slices"]
    return placed


def analyse(data, names, threshold):
    (day, month, year, start, creator), entries = read_log(data)
    text = Text()
    rows = []
    keystrokes = comments = total = pause_count = pause_ticks = 0
    longest = None
    previous = None
    burst = longest_burst = 0
    within = []
    classes = {"text": 0, "backspace": 0, "delete": 0, "navigation": 0, "other": 0}
    unknown = removed = 0
    key_counts = {}
    segments = [{"comment": None, "keystrokes": 0, "textKeys": 0, "ticks": 0, "first": None, "last": None}]
    for number, (tick, is_comment, word, comment) in enumerate(entries, 1):
        if is_comment:
            comments += 1
            segments.append({"comment": comment.decode("cp437"), "keystrokes": 0, "textKeys": 0,
                             "ticks": 0, "first": None, "last": None})
            rows.append([number, "comment", tick, time_text(tick), "", "", "", "", "", "", "", "",
                         len(text.s), formula_guarded(comment.decode("cp437"))])
            continue
        segment = segments[-1]
        interval = None
        if previous is not None:
            interval = interval_between(previous, tick)
            total += interval
            if interval / TPS >= threshold:
                pause_count += 1
                pause_ticks += interval
                if longest is None or interval > longest[0]:
                    longest = (interval, tick)
                burst = 0
            else:
                within.append(interval)
            if segment["keystrokes"]:
                segment["ticks"] += interval
        previous = tick
        keystrokes += 1
        burst += 1
        longest_burst = max(longest_burst, burst)
        segment["keystrokes"] += 1
        segment["first"] = tick if segment["first"] is None else segment["first"]
        segment["last"] = tick
        key_counts[word] = key_counts.get(word, 0) + 1
        unknown += names.get(word, "Unknown") == "Unknown"
        key_class, character = classify(word)
        classes[key_class] += 1
        if key_class == "text":
            segment["textKeys"] += 1
            text.s = text.s[:text.cursor] + character + text.s[text.cursor:]
            text.cursor += 1
        elif key_class == "backspace" and text.cursor > 0:
            text.s = text.s[:text.cursor - 1] + text.s[text.cursor:]
            text.cursor -= 1
            removed += 1
        elif key_class == "delete" and text.cursor < len(text.s):
            text.s = text.s[:text.cursor] + text.s[text.cursor + 1:]
            removed += 1
        elif key_class == "navigation":
            text.move(NAVIGATION[word >> 8])
        rows.append([number, "keystroke", tick, time_text(tick), "%.17g" % (total / TPS),
                     "" if interval is None else "%.17g" % (interval / TPS), "0x%04X" % word,
                     names.get(word, "Unknown"), "0x%02X" % (word >> 8), "0x%02X" % (word & 0xFF),
                     key_class, character if character not in (None, "\n", "\t") else "",
                     len(text.s), ""])

    minutes = total / TPS / 60
    within.sort()
    n = len(within)
    bursts = pause_count + 1 if keystrokes else 0

    def rank(p):
        return within[(p * n + 99) // 100 - 1] / TPS

    figures = {
        "log": {"creator": creator.decode("cp437"), "date": "%s/%s/%s" % (leading(month, 2), leading(day, 2), leading(year, 4)),
                "start": time_text(start)},
        "pauseThresholdSeconds": threshold,
        "keystrokes": keystrokes,
        "comments": comments,
        "typingSeconds": total / TPS,
        "activeSeconds": (total - pause_ticks) / TPS,
        "keystrokesPerMinute": keystrokes / minutes if total else None,
        "wpmTyped": classes["text"] / 5 / minutes if total else None,
        "wpmKept": len(text.s) / 5 / minutes if total else None,
        "pauses": {"count": pause_count, "totalSeconds": pause_ticks / TPS,
                   "longestSeconds": (longest[0] if longest else 0) / TPS,
                   "longestAt": time_text(longest[1]) if longest else None},
        "bursts": {"count": bursts, "meanKeystrokes": keystrokes / bursts if bursts else None,
                   "longestKeystrokes": longest_burst},
        "intervals": {"count": n, "medianSeconds": rank(50) if n else None,
                      "p90Seconds": rank(90) if n else None,
                      "meanSeconds": sum(within) / TPS / n if n else None},
        "keys": dict(classes, unknown=unknown),
        "removedCharacters": removed,
        "text": {"characters": len(text.s), "lines": text.s.count("\n") + 1 if text.s else 0,
                 "content": text.s},
        "keyCounts": [{"keyWord": w, "key": names.get(w, "Unknown"), "count": c}
                      for w, c in sorted(key_counts.items(), key=lambda kv: (-kv[1], kv[0]))],
        "segments": [{"comment": s["comment"], "keystrokes": s["keystrokes"], "textKeys": s["textKeys"],
                      "typingSeconds": s["ticks"] / TPS,
                      "firstAt": time_text(s["first"]) if s["first"] is not None else None,
                      "lastAt": time_text(s["last"]) if s["last"] is not None else None}
                     for s in segments],
    }
    return figures, rows


def shortest(value):
    """The shortest text that reads back as `value`, as std::to_chars writes a double: plain
    or with an exponent, whichever is shorter, plain on a tie."""
    exact = decimal.Decimal(repr(value)).normalize()  # repr: the shortest digits that read back
    plain = format(exact, "f")
    sign, digits, exponent = exact.as_tuple()
    power = exponent + len(digits) - 1
    mantissa = "".join(map(str, digits))
    scientific = ("-" if sign else "") + mantissa[0] + ("." + mantissa[1:] if len(digits) > 1 else "")
    scientific += "e%s%02d" % ("-" if power < 0 else "+", abs(power))
    return plain if len(plain) <= len(scientific) else scientific


def pictured(text):
    """A log text for people: control characters as their Unicode control pictures."""
    return "".join(chr(0x2400 + ord(c)) if ord(c) < 0x20 else "\u2421" if c == "\x7f" else c
                   for c in text)


LOCATION_PEOPLE = [("withinWord", "within words"), ("word", "between words"),
                   ("sentence", "between sentences"), ("paragraph", "between paragraphs"),
                   ("revision", "before revisions"), ("navigation", "before moves"),
                   ("other", "before other keys")]
PLACE_PEOPLE = {"word": [("wordEnd", "at a word's end"), ("wordStart", "at a word's start"),
                         ("betweenWords", "between other characters")],
                "sentence": [("sentenceEnd", "at a sentence's end"),
                             ("sentenceGap", "in the gap after a sentence"),
                             ("sentenceStart", "at a sentence's start")],
                "paragraph": [("paragraphEnd", "at a paragraph's end"),
                              ("paragraphStart", "at a paragraph's start")]}


def pause_places(f):
    """The locations with pauses as a small table, count, mean and median, each followed by
    its places with pauses where it has more than one place."""
    def cells(figures):
        def s(v):
            return "-" if v is None else "%.2f s" % v
        return "%8d%10s%10s" % (figures["pauses"], s(figures["meanPauseSeconds"]),
                                s(figures["pauseMedianSeconds"]))
    rows = []
    for key, name in LOCATION_PEOPLE:
        location = f["pauseLocations"][key]
        if not location["pauses"]:
            continue
        rows.append(("  " + name).ljust(34) + cells(location) + "\n")
        for place, people in PLACE_PEOPLE.get(key, []):
            if f["pausePlaces"][place]["pauses"]:
                rows.append(("    " + people).ljust(34) + cells(f["pausePlaces"][place]) + "\n")
    if not rows:
        return "Pause places  none\n"
    return "Pause places".ljust(34) + "  pauses      mean    median\n" + "".join(rows)


def summary(figures):
    """The summary for people: labels in 14 columns, seconds with two decimals, rates and
    means with one, the threshold in its shortest form, then the ten most used keys."""
    def line(label, value):
        return label.ljust(14) + value + "\n"

    def seconds(value):
        return "%.2f s" % value

    def rate(value, unit):
        return ("%.1f " % value if value is not None else "- ") + unit

    f, pauses, bursts, intervals, keys = (figures, figures["pauses"], figures["bursts"],
                                          figures["intervals"], figures["keys"])
    out = line("Log", pictured(f["log"]["creator"]))
    out += line("Created", f["log"]["date"] + " at " + f["log"]["start"])
    out += line("Entries", "%d keystrokes, %d comments" % (f["keystrokes"], f["comments"]))
    out += line("Typing time", seconds(f["typingSeconds"]) + ", of which " +
                seconds(f["activeSeconds"]) + " active")
    out += line("Speed", rate(f["keystrokesPerMinute"], "keystrokes/min") + ", " +
                rate(f["wpmTyped"], "wpm typed") + ", " + rate(f["wpmKept"], "wpm kept"))
    text = "%d of %s s or more, %s in all" % (pauses["count"], shortest(f["pauseThresholdSeconds"]),
                                              seconds(pauses["totalSeconds"]))
    if pauses["longestAt"] is not None:
        text += ", longest %s at %s" % (seconds(pauses["longestSeconds"]), pauses["longestAt"])
    out += line("Pauses", text)
    mean = bursts["meanKeystrokes"]
    out += line("Stretches", "%d between pauses, %s keystrokes on average, longest %d" % (
        bursts["count"], "%.1f" % mean if mean is not None else "-", bursts["longestKeystrokes"]))
    if intervals["count"]:
        out += line("Intervals", "median %s, 90th percentile %s, mean %s" % (
            seconds(intervals["medianSeconds"]), seconds(intervals["p90Seconds"]),
            seconds(intervals["meanSeconds"])))
    else:
        out += line("Intervals", "none below the threshold")
    out += line("Keys", "%d text, %d backspace, %d delete, %d navigation, %d other (%d unknown)" % (
        keys["text"], keys["backspace"], keys["delete"], keys["navigation"], keys["other"],
        keys["unknown"]))
    out += line("Revisions", "%d characters removed" % f["removedCharacters"])
    out += pause_places(f)
    pb = f["productionBursts"]

    def one(value):
        return "-" if value is None else "%.1f" % value
    out += line("P/R-bursts", "%d: %d at a pause, %d at a revision, %d at another key, %d at the end; "
                "%s characters on average, %s before a pause, %s before a revision" % (
                    pb["count"], pb["pause"], pb["revision"], pb["other"], pb["end"], one(pb["meanCharacters"]),
                    one(pb["meanPauseBurstCharacters"]), one(pb["meanRevisionBurstCharacters"])))
    rv = f["revisions"]
    out += line("Deletions", "%d, %d at the leading edge, %d characters" % (
        rv["deletions"], rv["leadingEdgeDeletions"], rv["charactersDeleted"]))
    out += line("Insertions", "%d, %d characters" % (rv["insertions"], rv["charactersInserted"]))
    ratio = f["productProcessRatio"]
    out += line("Kept", ("-" if ratio is None else "%.3f" % ratio) + " of the characters typed (product/process ratio)")
    out += line("Text", "%d characters on %d lines" % (f["text"]["characters"], f["text"]["lines"]))
    out += "\nMost used keys\n"
    for key in f["keyCounts"][:10]:
        # The name and the count right-aligned after it share 32 columns.
        count = str(key["count"])
        out += "  " + key["key"] + " " * (32 - len(key["key"]) - len(count)) + count + "\n"
    return out


def edge_log():
    """A log aimed at the definitions' corners, built here byte by byte."""
    def header(creator):
        return struct.pack("<4HIH", 31, 12, 1999, 0, DAY - 40, len(creator)) + creator

    def key(tick, word):
        return struct.pack("<I3H4x", tick, 0, 0, word)

    def comment(tick, text):
        return struct.pack("<I2H6x", tick, 0x0100, len(text)) + text

    words = [0x0E08,                          # Backspace at the start: nothing to remove
             0x48E0,                          # Up on the first line
             0x1E61, 0x0F09, 0x3920, 0x1C0D,  # a, Tab, Space, Enter
             0x0082, 0x00E0, 0x10E0,          # code page 437 bytes, the grey marker
             0x7700, 0x74E0, 0x74E0,          # Ctrl Home, Ctrl Right across tab and newline
             0x2822, 0x332C, 0x2B5C,          # quote, comma, backslash
             0x4F00, 0x0E08, 0x53E0, 0x5000, 0x4700, 0x0000, 0xFFFF]
    log = header("Caf\x82 <&> \"q\", \x01".encode("latin-1"))
    tick = DAY - 30
    for i, word in enumerate(words):
        log += key(tick, word)
        tick = (tick + [3, 37, 36, 1, 60][i % 5]) % DAY  # across midnight, a pause of 37
        if i == 8:
            log += comment(tick, b"line\r\nbreak, \"quoted\" \x1f\xff")
    log += comment(tick, b"lone\rCR") + comment(tick, b"")
    return log + key(tick, 0x1E61)[:9]  # a record cut short


def full_account(data, names, threshold):
    """The figures with those of a methods section (figures_oracle.py's account) and the clock,
    and the entries' rows with their three columns at the end."""
    from figures_oracle import account
    figures, rows, _ = account(data, names, threshold)
    placed = {}
    for key, value in figures.items():
        placed[key] = value
        if key == "log":
            placed["clock"] = {"unitsPerSecond": TPS, "resolutionSeconds": 1 / TPS}
        if key == "text":  # the counts before the text itself
            placed[key] = dict((k, v) for k, v in value.items() if k != "content")
            placed[key]["content"] = value["content"]
    return placed, rows


def without_additions(figures):
    """The program's JSON without what the figures of a methods section and the clock added,
    which figures_oracle.py accounts for: the rest stays as it was."""
    from measures_oracle import ADDED_LOCATION_FIELDS
    for name in ("version", "clock", "pausePlaces"):
        figures.pop(name, None)
    figures.get("log", {}).pop("startedAt", None)
    for name in ("wordsTyped", "wordsKept"):
        figures.get("text", {}).pop(name, None)
    for location in figures.get("pauseLocations", {}).values():
        for name in ADDED_LOCATION_FIELDS:
            location.pop(name, None)
    return figures


def check(program, log_path, names, pause):
    """Runs typvue-stats in every format and the summary and compares them with this account;
    returns the faults."""
    import subprocess
    with open(log_path, "rb") as f:
        data = f.read()
    figures, rows = analyse(data, names, float(pause))
    faults = []
    for form in ("--json", "--csv", "--text", None):
        got = subprocess.run([program] + ([form] if form else []) + ["--pause", pause, log_path],
                             capture_output=True)
        form = form or "the summary"
        if got.returncode != 0:
            faults.append("%s %s: status %d" % (log_path, form, got.returncode))
            continue
        out = got.stdout.decode("utf-8")  # fails on anything that is not UTF-8
        if form == "--json":
            expected = json.dumps(with_measures(figures, data, names, float(pause), 10), indent=2,
                                  ensure_ascii=False) + "\n"
            if without_additions(json.loads(out)) != json.loads(expected):
                faults.append("%s: the JSON's values differ" % log_path)
            # Numbers are compared as values: the program writes a double in digits that read
            # back, not always the fewest. The layout and the order of members are compared as
            # Python writes the same values.
            out = json.dumps(without_additions(json.loads(out)), indent=2, ensure_ascii=False) + "\n"
        elif form == "--csv":
            buffer = io.StringIO(newline="")
            csv.writer(buffer, lineterminator="\r\n").writerows(rows)
            expected = buffer.getvalue()
            back = list(csv.reader(io.StringIO(out, newline="")))
            if len(back) != len(rows) + 1 or any(len(r) != 17 for r in back):
                faults.append("%s: the CSV does not read back as %d rows of 17" % (log_path, len(rows) + 1))
            # The three columns at the end (location, place, cursor) are figures_oracle.py's.
            buffer = io.StringIO(newline="")
            csv.writer(buffer, lineterminator="\r\n").writerows(r[:14] for r in back[1:])
            out = buffer.getvalue()
        elif form == "--text":
            expected = figures["text"]["content"]
        else:
            expected = summary(full_account(data, names, float(pause))[0])
        if out != expected:
            # The first line that differs tells most.
            lines = [(g, e) for g, e in zip(out.split("\n") + [""], expected.split("\n") + [""]) if g != e]
            faults.append("%s %s at %s s: differs from the definitions, first in %r, not %r" % (
                log_path, form, pause, *(lines[0] if lines else ("", ""))))
    return faults


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--check":
        # stats_oracle.py --check PROGRAM REPORT DIR LOG...: each log at three thresholds.
        # With --typvue TYPVUE first among the logs, each log's keys are named as typvue's report
        # of that log names them, so that any log can be checked, not only the example's keys.
        program, report, scratch, logs = sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:]
        typvue = None
        if logs[:1] == ["--typvue"]:
            typvue, logs = logs[1], logs[2:]
        # A folder stands for every file below it, in the order of their names.
        import os
        logs = [found for log in logs for found in (
            sorted(os.path.join(d, n) for d, _, names in os.walk(log) for n in names)
            if os.path.isdir(log) else [log])]
        edge = scratch + "/edge.log"
        with open(edge, "wb") as f:
            f.write(edge_log())
        # The edge log's keys that the example lacks, named as the key table names them.
        names = names_from_report(report)
        names.update({0x48E0: "Gray Up Arrow", 0x7700: "Ctrl Home", 0x2B5C: "\\", 0x4F00: "End",
                      0x4700: "Home"})
        names.update(SEED_KEY_NAMES)
        faults = []
        for log in logs + [edge]:
            log_names = names
            if typvue and log != edge:
                import subprocess
                log_names = dict(names)
                with open(scratch + "/oracle.report", "wb") as f:
                    subprocess.run([typvue, log], stdout=f, stderr=subprocess.DEVNULL, check=True)
                log_names.update(names_from_report(scratch + "/oracle.report"))
            for pause in ("2", repr(37 / TPS), "0.1"):
                faults += check(program, log, log_names, pause)
        print("\n".join(faults) or "typvue-stats agrees with the definitions on %d logs" % (len(logs) + 1))
        sys.exit(1 if faults else 0)
    parser = argparse.ArgumentParser()
    parser.add_argument("log")
    parser.add_argument("report")
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--json", action="store_true")
    group.add_argument("--csv", action="store_true")
    group.add_argument("--text", action="store_true")
    group.add_argument("--summary", action="store_true")
    parser.add_argument("--pause", type=float, default=2.0)
    args = parser.parse_args()
    with open(args.log, "rb") as f:
        data = f.read()
    names = names_from_report(args.report)
    figures, rows = analyse(data, names, args.pause)
    out = sys.stdout.buffer
    if args.json:
        figures = full_account(data, names, args.pause)[0]
        out.write((json.dumps(figures, indent=2, ensure_ascii=False) + "\n").encode("utf-8"))
    elif args.csv:
        buffer = io.StringIO(newline="")
        writer = csv.writer(buffer, lineterminator="\r\n")
        writer.writerow(["entry", "kind", "tickCount", "time", "elapsedSeconds", "intervalSeconds",
                         "keyWord", "key", "scanCode", "asciiValue", "class", "character",
                         "textLength", "comment", "location", "place", "cursor"])
        writer.writerows(full_account(data, names, args.pause)[1])
        out.write(buffer.getvalue().encode("utf-8"))
    elif args.text:
        out.write(figures["text"]["content"].encode("utf-8"))
    else:
        out.write(summary(full_account(data, names, args.pause)[0]).encode("utf-8"))


if __name__ == "__main__":
    main()
