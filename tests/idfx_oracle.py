#!/usr/bin/env python3
"""An independent account of how an IDFX keystroke log replays, from the definitions alone.

It reads the XML with Python's expat binding (after the quirks the loggers' files have are dealt
with here, in Python's terms), replays the events on a plain string and counts what the
definitions count. The writing measures (pause locations, production bursts, revisions) are
measures_oracle.py's own rules, fed with this replay's keystrokes; the text model's moves are
stats_oracle.py's.

- every time is the logger's, in ms; the interval before a keystroke is its startTime less the
  previous keystroke's, 0 when the clock runs backwards (counted); a pause is an interval of at
  least the threshold (2 s: 2,000 ms);
- a keyboard event's position is where the cursor stands before the key; when it differs from
  where the replay's cursor stands, the cursor was moved without a key: counted, and the key
  applied at the logger's position (the move is no keystroke); a position beyond the text is
  clamped and counted as a length mismatch, as is a documentLength other than the text's
  length + 1 (an event's lengths disagree once);
- what a key types is its value; VK_BACK is Backspace, VK_DELETE Delete, the arrows, Home, End,
  Page Up and Page Down navigation, a key with a value a text key, any other key other; a VK_V
  whose value is longer than one character is a paste, one text keystroke of its whole value;
- a replacement event after a key makes one edit with it: [start, end) removed, newtext put in
  (so a Delete followed by the replacement of the one character after the cursor, with no new
  text, removes that character once); the removal is a deletion, the new text an insertion;
- an insert event puts its text at its position, with no keystroke, at the time of the first key;
- event types other than keyboard, replacement and insert are counted by type and ignored;
- bad input (XML that is not well-formed, a cut file, a keyboard event without a startTime or
  with a number that is not one, a document type declaration) stops the log: the figures are
  those of the events before.

  idfx_oracle.py --self-test             checks itself on small logs written from the definitions
  idfx_oracle.py --samples DIR           replays DIR/*.idfx and compares each final text with
                                         DIR/txt/NAME_ft_1.txt; exits 77 when DIR does not exist
  idfx_oracle.py [--pause S] [--reading NAME] (--json | --text | --table NAME) LOG.idfx
                                         the replay's figures as JSON, its text, or one table
  idfx_oracle.py --check PROGRAM MAKEIDFX SOURCE SCRATCH [READING...]
                                         typvue-stats' --text, --json and tables against the
                                         replay on SOURCE/tests/idfx/*.idfx, on logs MAKEIDFX
                                         writes and on the sample sessions where they are
  idfx_oracle.py --check-generator MAKEIDFX SCRATCH
                                         the generator's logs hold every event type and quirk
  idfx_oracle.py --check-samples PROGRAM SOURCE
                                         typvue-stats' --text of each sample session against its
                                         saved text; exits 77 when the samples are not there
"""

import argparse
import csv
import io
import json
import os
import re
import subprocess
import sys
import unicodedata
import xml.parsers.expat

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from measures_oracle import LOCATIONS, TABLES, csv_bytes, measures_of, same, text_location, threshold_ticks  # noqa: E402,F401
from stats_oracle import Text  # noqa: E402

UNITS_PER_SECOND = 1000
THRESHOLD_SECONDS = 2.0
BYTE_ORDER_MARK = b"\xef\xbb\xbf"
# Characters XML 1.0 forbids even as references; the loggers write Backspace's as &#x8;.
FORBIDDEN = set(range(1, 0x20)) - {0x9, 0xA, 0xD}
# Where a forbidden character stands while the parser reads the file: a private-use character,
# checked to be absent from the file first.
STAND_IN = 0xF0000

BACKSPACE, DELETE, PASTE = "VK_BACK", "VK_DELETE", "VK_V"
# The navigation keys and the text model's move of each; Page Up and Page Down move by screen
# lines, which the text cannot know: the logger's next position tells where they went.
MOVES = {"VK_LEFT": "left", "VK_RIGHT": "right", "VK_UP": "up", "VK_DOWN": "down",
         "VK_HOME": "home", "VK_END": "end", "VK_PRIOR": None, "VK_NEXT": None}
NUMBER = re.compile(r"-?[0-9]+\Z")


class WordCharacters:
    """A letter of any script, an ASCII digit, the hyphen and the apostrophe."""

    def __contains__(self, c):
        return c in "0123456789-'" or unicodedata.category(c).startswith("L")


WORD = WordCharacters()


class BadLog(Exception):
    def __init__(self, kind, line=None, reason=None):
        super().__init__(kind)
        self.kind, self.line, self.reason = kind, line, reason


def read_idfx(data):
    """The log's meta entries, its complete events, the quirks' counts and the error that ended
    it (None, or a BadLog). Events are dicts of their fields, every part's fields together."""
    quirks = {"byteOrderMark": data.startswith(BYTE_ORDER_MARK)}
    if quirks["byteOrderMark"]:
        data = data[len(BYTE_ORDER_MARK):]
    start = data.find(b"<?xml")
    if start < 0:
        start = 0 if data.startswith(b"<") else max(data.find(b"<log"), 0)
    quirks["strayBytes"] = start
    data = data[start:]
    text = data.decode("utf-8", "replace")
    assert not any(STAND_IN <= ord(c) < STAND_IN + 0x20 for c in text), "stand-in in the file"

    def stand_in(match):
        code = int(match.group(2), 16) if match.group(1) else int(match.group(2))
        return "&#x%X;" % (STAND_IN + code) if code in FORBIDDEN else match.group(0)

    references = re.compile(r"&#(x)?([0-9A-Fa-f]+);")
    quirks["controlReferences"] = sum(
        1 for m in references.finditer(text)
        if (int(m.group(2), 16) if m.group(1) else int(m.group(2))) in FORBIDDEN)
    text = references.sub(stand_in, text)

    def restore(value):
        return "".join(chr(ord(c) - STAND_IN) if STAND_IN <= ord(c) < STAND_IN + 0x20 else c
                       for c in value)

    meta, events = {}, []
    path = []
    current = {}
    chars = []

    def begin(name, attributes):
        if not path and name != "log":
            raise BadLog("root")
        path.append(name)
        chars.clear()
        if len(path) == 2 and name == "event":
            current.clear()
            current.update({"type": attributes.get("type", ""), "id": attributes.get("id")})
        elif len(path) == 3 and path[1] in ("meta", "session") and name == "entry":
            current.clear()

    def finish(name):
        value = restore("".join(chars))
        chars.clear()
        if len(path) == 4 and path[1] == "event" and path[2] == "part":
            current[name] = value
        elif len(path) == 4 and path[1] in ("meta", "session"):
            current[name] = value
        elif len(path) == 3 and path[1] in ("meta", "session") and name == "entry":
            meta[current.get("key", "")] = current.get("value", "")
        elif len(path) == 2 and name == "event":
            event = dict(current)
            if event["type"] == "keyboard":
                for field in ("startTime", "endTime", "position", "documentLength"):
                    if field in event and not NUMBER.match(event[field]):
                        raise BadLog("number")
                if "startTime" not in event:
                    raise BadLog("startTime")
            for field in ("start", "end", "position"):
                if event["type"] in ("replacement", "insert") and field in event \
                        and not NUMBER.match(event[field]):
                    raise BadLog("number")
            events.append(event)
        path.pop()

    def refuse(*_):
        raise BadLog("doctype")

    parser = xml.parsers.expat.ParserCreate()
    parser.StartElementHandler = begin
    parser.EndElementHandler = finish
    parser.CharacterDataHandler = chars.append
    parser.StartDoctypeDeclHandler = refuse
    parser.EntityDeclHandler = refuse
    error = None
    try:
        parser.Parse(text.encode("utf-8"), True)
    except xml.parsers.expat.ExpatError as e:
        # The file ends before the document does: a cut file; any other error is XML that is
        # not well-formed, at its line.
        cut = e.code in (xml.parsers.expat.errors.codes[xml.parsers.expat.errors.XML_ERROR_NO_ELEMENTS],
                         xml.parsers.expat.errors.codes[xml.parsers.expat.errors.XML_ERROR_UNCLOSED_TOKEN],
                         xml.parsers.expat.errors.codes[xml.parsers.expat.errors.XML_ERROR_PARTIAL_CHAR])
        error = BadLog("cut" if cut else "xml", e.lineno, xml.parsers.expat.ErrorString(e.code))
    except BadLog as e:
        error = e
    return meta, events, quirks, error


def number(fields, name):
    return int(fields[name]) if fields.get(name) not in (None, "") else None


def key_class(event):
    name, value = event.get("key", ""), event.get("value", "")
    if name == BACKSPACE:
        return "backspace"
    if name == DELETE:
        return "delete"
    if name in MOVES:
        return "navigation"
    return "text" if value else "other"


def clock_of(meta):
    """The time of day of an event clock's reading, and the log's date and start."""
    created = meta.get("__LogCreationDate", "")
    match = re.match(r"(\d\d)/(\d\d)/(\d\d) (\d\d):(\d\d):(\d\d)\.(\d\d\d)\Z", created)
    relative = meta.get("__LogRelativeCreationDate", "")
    if not match or not NUMBER.match(relative):
        return None, None, None
    yy, mm, dd, hh, mi, ss, ms = (int(x) for x in match.groups())
    day_ms = ((hh * 60 + mi) * 60 + ss) * 1000 + ms
    base = int(relative)

    def time_of(reading):
        t = (day_ms + reading - base) % 86400000
        return "%02d:%02d:%02d.%02d" % (t // 3600000, t // 60000 % 60, t // 1000 % 60, t % 1000 // 10)

    return time_of, "%02d/%02d/%04d" % (mm, dd, 2000 + yy), time_of(base)


def replay(meta, events):
    """The keystrokes (as measures_oracle's rules take them), the final text and the counts."""
    text = Text()
    counts = {"unloggedMoves": 0, "lengthMismatches": 0, "clockBackwards": 0, "pastes": 0,
              "pastedCharacters": 0, "ignoredEvents": {}, "replacements": 0, "inserts": 0}
    keys = []
    previous = None
    elapsed = 0
    entries = 0  # the log's entries: its keystrokes and its insert events
    for index, event in enumerate(events):
        kind = event["type"]
        if kind == "insert":
            entries += 1
            position = min(number(event, "position") or 0, len(text.s))
            put = event.get("before", "")
            text.s = text.s[:position] + put + text.s[position:]
            text.cursor = position + len(put)
            counts["inserts"] += 1
            continue
        if kind == "replacement":
            # Its key made this edit; one after no key stands alone.
            if index == 0 or events[index - 1]["type"] != "keyboard":
                start, end = number(event, "start"), number(event, "end")
                text.s = text.s[:start] + event.get("newtext", "") + text.s[end:]
                text.cursor = start + len(event.get("newtext", ""))
                counts["replacements"] += 1
            continue
        if kind != "keyboard":
            counts["ignoredEvents"][kind] = counts["ignoredEvents"].get(kind, 0) + 1
            continue
        time = number(event, "startTime")
        interval = None
        if previous is not None:
            interval = time - previous
            if interval < 0:
                counts["clockBackwards"] += 1
                interval = 0
            elapsed += interval
        previous = time
        length = number(event, "documentLength")
        position = number(event, "position")
        mismatch = length is not None and length - 1 != len(text.s)
        moved = False
        if position is not None:
            if position > len(text.s):
                mismatch = True
                position = len(text.s)
            if position != text.cursor:
                counts["unloggedMoves"] += 1
                text.cursor = position
                moved = True
        counts["lengthMismatches"] += mismatch
        name, value = event.get("key", ""), event.get("value", "")
        what = key_class(event)
        if what == "text" and name == PASTE and len(value) > 1:
            counts["pastes"] += 1
            counts["pastedCharacters"] += len(value)
        before, cursor = text.s, text.cursor
        following = events[index + 1] if index + 1 < len(events) else None
        removed, put, selection = None, None, None
        if following is not None and following["type"] == "replacement":
            start, end = number(following, "start"), number(following, "end")
            start, end = min(start, len(before)), min(end, len(before))
            if not (what == "delete" and (start, end) == (cursor, cursor + 1)
                    and not following.get("newtext")):
                selection = (start, end)  # not the Delete's own removal of one character
            removed = before[start:end] or None
            put = following.get("newtext", "")
            text.s = before[:start] + put + before[end:]
            text.cursor = start + len(put)
            counts["replacements"] += 1
        elif what == "backspace":
            if cursor > 0:
                removed = before[cursor - 1]
                text.s = before[:cursor - 1] + before[cursor:]
                text.cursor = cursor - 1
        elif what == "delete":
            if cursor < len(before):
                removed = before[cursor]
                text.s = before[:cursor] + before[cursor + 1:]
        elif what == "navigation":
            if MOVES[name] is not None:
                text.move(MOVES[name])
        elif what == "text":
            put = value
            text.s = before[:cursor] + value + before[cursor:]
            text.cursor = cursor + len(value)
        if what == "text":
            location = text_location(before, cursor, put[0], WORD) if put else "other"
        elif what in ("backspace", "delete"):
            location = "revision"
        else:
            location = what
        entries += 1
        keys.append({"entry": entries, "tick": time, "interval": interval,
                     "elapsed": elapsed, "class": what, "character": put if what == "text" else None,
                     "location": location, "cursor": cursor, "atEnd": cursor == len(before),
                     "removed": removed, "length": len(text.s), "name": name,
                     "moved": moved, "selection": selection, "textBefore": len(before)})
    return keys, text.s, counts


# Where the issue leaves a rule open, the definitions are read literally; each of these names
# reads it another way, for a comparison with a program that does (--reading NAME):
READINGS = {
    # a move without a key ends a production burst and a run of revisions as a navigation
    # keystroke would
    "moves-end-runs",
    # a burst's characters are the characters its text keystrokes type, a paste's all of them
    "paste-burst-characters",
    # the removal of a selection is a deletion of its own, neither going on with the one
    # before nor going on after it
    "selection-removal-alone",
    # a selection's removal is at the leading edge when it reaches the end of the text
    "selection-to-end-leading",
}


def read_as(keys, readings):
    """The keystrokes as the bursts and revisions take them in `readings`."""
    out = []
    for k in keys:
        k = dict(k)
        if "paste-burst-characters" in readings and k["class"] == "text":
            k["burstCharacters"] = len(k["character"] or "")
        if k["selection"] is not None and "selection-to-end-leading" in readings:
            reaches = k["selection"][1] == k["textBefore"] and k["removed"] is not None
            if k["class"] == "text":
                k["removalAtEnd"] = reaches
            else:
                k["atEnd"] = reaches
        if k["selection"] is not None and k["class"] in ("backspace", "delete"):
            if "selection-removal-alone" in readings:
                k["alone"] = True
        if "moves-end-runs" in readings and k["moved"]:
            out.append({"entry": None, "tick": k["tick"], "interval": 0, "elapsed": k["elapsed"],
                        "class": "navigation", "character": None, "location": "navigation",
                        "cursor": k["cursor"], "atEnd": False, "removed": None,
                        "length": k["textBefore"]})
        out.append(k)
    return out


def figures_of(data, threshold=THRESHOLD_SECONDS, slices=10, readings=()):
    """The figures typvue-stats' JSON gives for an IDFX log (those the definitions fix), the
    tables, the final text and the error that ended the log."""
    meta, events, quirks, error = read_idfx(data)
    keys, final, counts = replay(meta, events)
    time_of, date, start = clock_of(meta)
    time_of = time_of or (lambda reading: None)
    extra, tables = measures_of(keys, final, threshold, slices, UNITS_PER_SECOND, time_of)
    if readings:
        read, read_tables = measures_of(read_as(keys, set(readings)), final, threshold, slices,
                                        UNITS_PER_SECOND, time_of)
        for name in ("productionBursts", "revisions"):
            extra[name] = read[name]
        for name in ("bursts", "revisions"):
            tables[name] = read_tables[name]
    limit = extra["pauseThresholdTicks"]
    pauses = [k for k in keys[1:] if k["interval"] >= limit]
    longest = None
    for k in pauses:
        if longest is None or k["interval"] > longest["interval"]:
            longest = k
    run = longest_run = 0
    for k in keys:
        run = 1 if k["interval"] is not None and k["interval"] >= limit else run + 1
        longest_run = max(longest_run, run)
    bursts = len(pauses) + 1 if keys else 0
    classes = {"text": 0, "backspace": 0, "delete": 0, "navigation": 0, "other": 0}
    for k in keys:
        classes[k["class"]] += 1
    figures = {
        # The JSON's log texts are strings: "" for an entry the log lacks.
        "log": {"creator": meta.get("__LogProgramVersion", ""),
                "participant": meta.get("Participant", ""),
                "language": meta.get("Text Language", ""), "date": date, "start": start},
        "clock": {"unitsPerSecond": UNITS_PER_SECOND},
        "pauseThresholdTicks": limit,
        "keystrokes": len(keys),
        "typingSeconds": (keys[-1]["elapsed"] if keys else 0) / UNITS_PER_SECOND,
        "pauses": {"count": len(pauses),
                   "totalSeconds": sum(k["interval"] for k in pauses) / UNITS_PER_SECOND,
                   "longestSeconds": (longest["interval"] if longest else 0) / UNITS_PER_SECOND,
                   "longestAt": time_of(longest["tick"]) if longest else None},
        "bursts": {"count": bursts, "meanKeystrokes": len(keys) / bursts if bursts else None,
                   "longestKeystrokes": longest_run},
        "keys": classes,
        "productProcessRatio": extra["productProcessRatio"],
        "pauseLocations": extra["pauseLocations"],
        "productionBursts": extra["productionBursts"],
        "revisions": extra["revisions"],
        "text": {"characters": len(final), "lines": final.count("\n") + 1 if final else 0,
                 "content": final},
    }
    for name in ("unloggedMoves", "lengthMismatches", "clockBackwards", "ignoredEvents", "pastes",
                 "pastedCharacters"):
        figures[name] = counts[name]
    return {"figures": figures, "tables": tables, "text": final, "error": error, "quirks": quirks,
            "events": events, "keys": keys, "counts": counts}


def replay_file(path, threshold=THRESHOLD_SECONDS, readings=()):
    with open(path, "rb") as log:
        return figures_of(log.read(), threshold, readings=readings)


def logged_text(path):
    """A logger's final text as it saved it. The text files end lines in CR LF or LF, where the
    log's Enter types LF: a difference of the file, not of the text, so it is read as LF."""
    with open(path, "rb") as saved:
        return saved.read().decode("utf-8").replace("\r\n", "\n")


# Where a sample's replay may differ from its saved text: what the replay has in addition.
KNOWN_DIFFERENCES = {
    "P_il_1.idfx": ("\n", "the session begins with a paste of the task's questions, which end in "
                    "a line end; near the end the writer deletes the questions with Delete over a "
                    "selection [880, 917) that stops short of that last line end, so the text ends "
                    "in it, and the logger's last documentLength (881 = 880 + 1) agrees; the saved "
                    "text file drops that final line end before the document's closing mark"),
}


def compare_samples(folder):
    if not os.path.isdir(folder):
        print(f"idfx_oracle: {folder} does not exist; the sample sessions' check is skipped")
        return 77
    failures = 0
    names = sorted(n for n in os.listdir(folder) if n.lower().endswith(".idfx"))
    for name in names:
        run = replay_file(os.path.join(folder, name))
        figures, quirks = run["figures"], run["quirks"]
        stem = name[:-len(".idfx")]
        saved = logged_text(os.path.join(folder, "txt", stem.replace("_il_", "_ft_") + ".txt"))
        replayed = run["text"]
        difference = ""
        if run["error"] is not None:
            verdict = f"UNREADABLE ({run['error'].kind})"
            failures += 1
        elif replayed == saved:
            verdict = "equal"
        elif name in KNOWN_DIFFERENCES and replayed == saved + KNOWN_DIFFERENCES[name][0]:
            verdict = "equal but for its known difference"
            difference = KNOWN_DIFFERENCES[name][1]
        else:
            verdict = "DIFFERENT"
            failures += 1
            at = next((i for i, (a, b) in enumerate(zip(replayed, saved)) if a != b),
                      min(len(replayed), len(saved)))
            difference = f"first at {at}: {replayed[at - 20:at + 20]!r} / {saved[at - 20:at + 20]!r}"
        types = {}
        for event in run["events"]:
            types[event["type"]] = types.get(event["type"], 0) + 1
        types = ", ".join(f"{t} {c}" for t, c in sorted(types.items()))
        print(f"{name}: {verdict}; {len(replayed)} characters; stray bytes {quirks['strayBytes']}, "
              f"byte-order mark {'yes' if quirks['byteOrderMark'] else 'no'}, "
              f"&#x8; and kin {quirks['controlReferences']}; events: {types}; "
              f"pastes {figures['pastes']} ({figures['pastedCharacters']} characters), "
              f"unlogged moves {figures['unloggedMoves']}, length mismatches "
              f"{figures['lengthMismatches']}, pauses {figures['pauses']['count']}"
              + (f"; {difference}" if difference else ""))
    return 1 if failures else 0


def escaped(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def log_of(events, meta=None, before=b"", mark=False):
    """An IDFX file as the loggers write it, from (type, fields) pairs; a field's text goes in
    as it is, so "&#x8;" stays a reference."""
    meta = meta or {"__LogProgramVersion": "SCR_187", "__LogCreationDate": "20/11/23 08:10:34.609",
                    "__LogRelativeCreationDate": "1000"}
    lines = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>', "<log>", "<meta>"]
    for key, value in meta.items():
        lines.append(f"<entry><key>{key}</key><value>{value}</value></entry>")
    lines.append("</meta>")
    for number_, (kind, fields) in enumerate(events):
        lines.append(f'<event id="{number_}" type="{kind}"><part type="wordlog">')
        for key in ("position", "documentLength", "start", "end", "newtext", "before"):
            if key in fields:
                lines.append(f"<{key}>{fields[key]}</{key}>")
        lines.append('</part><part type="winlog">')
        for key in ("startTime", "endTime", "key", "value"):
            if key in fields:
                lines.append(f"<{key}>{fields[key]}</{key}>")
        lines.append("</part></event>")
    lines.append("</log>")
    return (BYTE_ORDER_MARK if mark else b"") + before + "\n".join(lines).encode("utf-8")


def key(position, length, time, name, value=""):
    return ("keyboard", {"position": position, "documentLength": length, "startTime": time,
                         "endTime": time + 5, "key": name, "value": value})


# Each fixture in tests/idfx: the text it leaves, what it counts, the error that ends it.
FIXTURES = (
    ("plain.idfx", "Das Haus ist alt.", {"pauses": {"count": 2, "totalSeconds": 4.0,
                                                    "longestSeconds": 2.0, "longestAt": "09:15:06.89"}},
     None),
    ("byte-order-mark.idfx", "Das Haus ist alt.", {"keystrokes": 17}, None),
    ("stray-bytes.idfx", "Das Haus ist alt.", {"keystrokes": 17}, None),
    ("backspace-reference.idfx", "Haus", {"keys": {"text": 7, "backspace": 3, "delete": 0,
                                                    "navigation": 0, "other": 0}}, None),
    ("letters.idfx", "Gr\u00fc\u00dfe \u2013 \u00e4h", {"text": {"characters": 10, "lines": 1,
                                                 "content": "Gr\u00fc\u00dfe \u2013 \u00e4h"}}, None),
    ("dead-key.idfx", "Caf\u00e9 ok", {"keys": {"text": 7, "backspace": 0, "delete": 0,
                                             "navigation": 0, "other": 1}}, None),
    ("paste.idfx", "Zitat: Wie geht das?\nSo. vx", {"pastes": 1, "pastedCharacters": 17}, None),
    ("replace-typing.idfx", "ein neues Haus", {"unloggedMoves": 1, "revisions": {
        "deletions": 1, "leadingEdgeDeletions": 0, "insertions": 1, "charactersDeleted": 5,
        "charactersInserted": 5}}, None),
    ("replace-backspace.idfx", "ganz xgut", {"revisions": {
        "deletions": 1, "leadingEdgeDeletions": 0, "insertions": 1, "charactersDeleted": 5,
        "charactersInserted": 1}}, None),
    ("delete-replacement.idfx", "aXd", {"revisions": {
        "deletions": 1, "leadingEdgeDeletions": 0, "insertions": 1, "charactersDeleted": 2,
        "charactersInserted": 1}}, None),
    ("insert.idfx", "Alter Text.\nNeu", {"keystrokes": 3}, None),
    ("selection-then-delete.idfx", "af", {"revisions": {
        "deletions": 1, "leadingEdgeDeletions": 0, "insertions": 0, "charactersDeleted": 4,
        "charactersInserted": 0}}, None),
    ("selection-to-the-end.idfx", "abc ", {"revisions": {
        "deletions": 1, "leadingEdgeDeletions": 0, "insertions": 0, "charactersDeleted": 3,
        "charactersInserted": 0}}, None),
    ("unlogged-move.idfx", "DHund und Katzen", {"unloggedMoves": 2, "ignoredEvents": {"mouse": 1}},
     None),
    ("length-mismatch.idfx", "abcd", {"lengthMismatches": 1, "unloggedMoves": 0}, None),
    ("position-beyond.idfx", "abcde", {"lengthMismatches": 1, "unloggedMoves": 0}, None),
    ("clock-backwards.idfx", "abcde", {"clockBackwards": 1, "typingSeconds": 5.18}, None),
    ("unknown-events.idfx", "abc", {"ignoredEvents": {"mouse": 3, "focus": 1, "speech": 1}}, None),
    ("not-well-formed.idfx", "abc", {"keystrokes": 3}, "xml"),
    ("cut.idfx", "abc", {"keystrokes": 3}, "cut"),
    ("no-start-time.idfx", "abc", {"keystrokes": 3}, "startTime"),
    ("bad-number.idfx", "ab", {"keystrokes": 2}, "number"),
    ("doctype.idfx", "", {"keystrokes": 0}, "doctype"),
    ("external-entity.idfx", "", {"keystrokes": 0}, "doctype"),
    ("billion-laughs.idfx", "", {"keystrokes": 0}, "doctype"),
)


def self_test():
    checks = 0

    def expect(got, wanted, what):
        nonlocal checks
        checks += 1
        assert got == wanted, f"{what}: {got!r}, wanted {wanted!r}"

    def run(events, **kwargs):
        return figures_of(log_of(events, **kwargs))

    # Typing, Backspace's forbidden reference, a pause at exactly the threshold.
    result = run([key(0, 1, 100, "VK_H", "H"), key(1, 2, 300, "VK_I", "i"),
                  key(2, 3, 2300, "VK_BACK", "&#x8;"), key(1, 2, 2400, "VK_I", "\u00e4")],
                 before=b"VK_END", mark=True)
    expect(result["quirks"], {"byteOrderMark": True, "strayBytes": 6, "controlReferences": 1},
           "quirks")
    expect(result["events"][2]["value"], "\b", "Backspace's value")
    figures = result["figures"]
    expect(figures["text"]["content"], "H\u00e4", "typed text")
    expect([k["interval"] for k in result["keys"]], [None, 200, 2000, 100], "intervals")
    expect((figures["pauses"]["count"], figures["pauses"]["totalSeconds"]), (1, 2.0),
           "a pause at the threshold")
    expect(figures["pauses"]["longestAt"], "08:10:35.90", "the time of day of a reading")
    expect((figures["log"]["date"], figures["log"]["start"]), ("11/23/2020", "08:10:34.60"),
           "the log's date and start")
    expect(figures["pauseThresholdTicks"], 2000, "2 s in ms")
    expect(figures["pauseLocations"]["revision"]["pauses"], 1, "the pause before Backspace")
    expect((figures["unloggedMoves"], figures["lengthMismatches"]), (0, 0), "a clean log")

    # A click moved the cursor: the key lands at the logger's position, and the move counts.
    figures = run([key(0, 1, 0, "VK_A", "a"), key(1, 2, 10, "VK_B", "b"),
                   key(0, 3, 20, "VK_C", "c")])["figures"]
    expect((figures["text"]["content"], figures["unloggedMoves"]), ("cab", 1), "an unlogged move")
    expect(figures["revisions"]["insertions"], 0, "a move is no keystroke: the run goes on")
    # Arrows the model follows are no unlogged move; Page Down's jump is.
    figures = run([key(0, 1, 0, "VK_A", "a"), key(1, 2, 10, "VK_LEFT"), key(0, 2, 20, "VK_B", "b"),
                   key(1, 3, 30, "VK_NEXT"), key(3, 3, 40, "VK_C", "c")])["figures"]
    expect((figures["text"]["content"], figures["unloggedMoves"], figures["keys"]["navigation"]),
           ("bac", 1, 2), "moves")
    expect(figures["revisions"]["insertions"], 1, "b typed before the end")
    # A length the logger disagrees with is counted, and the logger's position still rules;
    # a position beyond the text is clamped and counted too.
    figures = run([key(0, 1, 0, "VK_A", "a"), key(1, 5, 10, "VK_B", "b"),
                   key(9, 3, 20, "VK_C", "c")])["figures"]
    expect((figures["text"]["content"], figures["lengthMismatches"], figures["unloggedMoves"]),
           ("abc", 2, 0), "length mismatches")
    # A selection typed over: one edit, a deletion and an insertion; a Delete and its own
    # replacement: one removal; Backspace over a selection.
    result = run([key(0, 1, 0, "VK_A", "a"), key(1, 2, 10, "VK_B", "b"), key(2, 3, 20, "VK_C", "c"),
                  key(0, 4, 30, "VK_X", "x"), ("replacement", {"start": 0, "end": 2, "newtext": "x"}),
                  key(1, 3, 40, "VK_Y", "y"),
                  key(2, 4, 50, "VK_DELETE"), ("replacement", {"start": 2, "end": 3, "newtext": ""}),
                  key(2, 3, 60, "VK_BACK", "&#x8;"),
                  ("replacement", {"start": 0, "end": 2, "newtext": ""})])
    figures = result["figures"]
    expect((figures["text"]["content"], result["counts"]["replacements"], figures["keys"]["delete"]),
           ("", 3, 1), "replacements")
    # The Backspace goes on with the Delete's deletion, its removal before the Delete's in text.
    expect(figures["revisions"], {"deletions": 2, "leadingEdgeDeletions": 0, "insertions": 1,
                                  "charactersDeleted": 5, "charactersInserted": 2}, "their revisions")
    expect([r[1] + ":" + r[7] + ":" + r[9] for r in result["tables"]["revisions"]],
           ["deletion:0:ab", "insertion:0:xy", "deletion:2:xyc"], "the revisions table")
    # A paste is one text key of its whole value; an insert puts text without a keystroke.
    result = run([("insert", {"position": 0, "before": "Old. "}), key(5, 6, 0, "VK_V", "pasted"),
                  key(11, 12, 10, "VK_V", "v"), ("mouse", {"startTime": 5}), ("mouse", {})])
    figures = result["figures"]
    expect((figures["text"]["content"], figures["pastes"], figures["pastedCharacters"],
            figures["keys"]["text"], figures["keystrokes"], result["counts"]["inserts"]),
           ("Old. pastedv", 1, 6, 2, 2, 1), "pastes and inserts")
    expect(figures["ignoredEvents"], {"mouse": 2}, "ignored events")
    expect(figures["productionBursts"]["longestCharacters"], 2, "a burst counts keystrokes")
    expect(result["keys"][0]["location"], "sentence", "a paste is located by its first character")
    expect(result["keys"][0]["entry"], 2, "the insert event is the log's first entry")
    # A clock that runs backwards gives an interval of 0.
    result = run([key(0, 1, 5000, "VK_A", "a"), key(1, 2, 1000, "VK_B", "b"),
                  key(2, 3, 3000, "VK_C", "c")])
    expect(([k["interval"] for k in result["keys"]], result["figures"]["clockBackwards"],
            result["figures"]["pauses"]["count"]), ([None, 0, 2000], 1, 1), "the clock backwards")
    # Letters of any script are word characters; the en dash is none.
    expect([text_location("Gr\u00fc", 3, "\u00df", WORD), text_location("a", 1, "\u2013", WORD),
            text_location("\u03b1", 1, "\u03b2", WORD)], ["withinWord", "word", "withinWord"],
           "word characters")
    # Bad input stops the log after the last complete event.
    data = log_of([key(0, 1, 0, "VK_A", "a"), key(1, 2, 10, "VK_B", "b")])
    cut = figures_of(data[:data.rindex(b"</event>")])
    expect((cut["error"].kind, cut["text"]), ("cut", "a"), "a cut file")
    bad = figures_of(data.replace(b"<startTime>10</startTime>", b""))
    expect((bad["error"].kind, bad["text"]), ("startTime", "a"), "no startTime")
    bad = figures_of(data.replace(b"<startTime>10<", b"<startTime>1O<"))
    expect((bad["error"].kind, bad["text"]), ("number", "a"), "an unreadable number")
    bad = figures_of(data.replace(b"</value></entry>", b"</valu></entry>", 1))
    expect((bad["error"].kind, bad["error"].line, bad["error"].reason), ("xml", 4, "mismatched tag"),
           "mismatched tag")
    bad = figures_of(data.replace(b"<log>", b'<!DOCTYPE log [<!ENTITY a "aa">]><log>'))
    expect(bad["error"].kind, "doctype", "a document type declaration")
    # The repository's fixtures, each of one case: the text it leaves, the counts it shows and
    # the error that ends it.
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "idfx")
    for name, text, counts, error in FIXTURES:
        result = replay_file(os.path.join(folder, name))
        got = {k: result["figures"][k] for k in counts}
        expect((result["text"], got, result["error"] and result["error"].kind), (text, counts, error),
               name)
    # The other readings of the rules the issue leaves open, each on the fixture of its case.
    for name, reading, field, wanted in (
            ("unlogged-move.idfx", "moves-end-runs", ("revisions", "insertions"), 2),
            ("paste.idfx", "paste-burst-characters", ("productionBursts", "meanCharacters"), 9.0),
            ("selection-then-delete.idfx", "selection-removal-alone", ("revisions", "deletions"), 2),
            ("selection-to-the-end.idfx", "selection-to-end-leading",
             ("revisions", "leadingEdgeDeletions"), 1)):
        figures = replay_file(os.path.join(folder, name), readings=(reading,))["figures"]
        expect(figures[field[0]][field[1]], wanted, name + " read as " + reading)
    print(f"idfx_oracle: {checks} checks passed")
    return 0

# The JSON figures the definitions fix for an IDFX log, and the tables compared byte for byte.
COMPARED = ("pauseThresholdTicks", "keystrokes", "typingSeconds", "pauses", "bursts", "keys",
            "productProcessRatio", "pauseLocations", "productionBursts", "revisions", "text",
            "unloggedMoves", "lengthMismatches", "clockBackwards", "ignoredEvents", "pastes",
            "pastedCharacters")
COMPARED_TABLES = ("revisions", "pauses", "bursts")
# The entries table's columns the replay knows, at each keystroke's row.
ENTRY_COLUMNS = ("kind", "class", "textLength")
THRESHOLDS = ("0.5", "2", "7.3")
# What typvue-stats says, after "typvue-stats: 'NAME': ", for each way a log ends early.
ERROR_WORDS = {"xml": "not well-formed XML at line", "cut": "", "startTime": "", "number": "",
               "doctype": "", "root": ""}


def find(tree, name):
    """The value of the first field called `name`, wherever in the JSON it sits."""
    if isinstance(tree, dict):
        if name in tree:
            return True, tree[name]
        for value in tree.values():
            found = find(value, name)
            if found[0]:
                return found
    elif isinstance(tree, list):
        for value in tree:
            found = find(value, name)
            if found[0]:
                return found
    return False, None


def covers(expected, got, where):
    """The first place the program's value differs from the replay's, or None; the program may
    give more fields than the replay knows."""
    if isinstance(expected, dict):
        if not isinstance(got, dict):
            return "%s: %r, expected an object" % (where, got)
        for key in expected:
            if key not in got:
                return "%s: no %s" % (where, key)
            fault = covers(expected[key], got[key], where + "." + key)
            if fault:
                return fault
        return None
    if isinstance(expected, list):
        if not isinstance(got, list) or len(got) != len(expected):
            return "%s: %r items, expected %d" % (where, len(got) if isinstance(got, list) else got,
                                                  len(expected))
        for i, (e, o) in enumerate(zip(expected, got)):
            fault = covers(e, o, "%s[%d]" % (where, i))
            if fault:
                return fault
        return None
    return same(expected, got, where)


def table_fault(got, header, rows):
    """Where the program's table differs from the replay's rows, in the replay's columns (the
    program may have more), or None."""
    if not got.endswith(b"\r\n"):
        return "the table does not end in CR LF"
    table = list(csv.reader(io.StringIO(got.decode("utf-8"), newline="")))
    columns = []
    for name in header:
        if name not in table[0]:
            return "no column %s in %s" % (name, table[0])
        columns.append(table[0].index(name))
    if len(table) - 1 != len(rows):
        return "%d rows, expected %d" % (len(table) - 1, len(rows))
    for number_, (cells, wanted) in enumerate(zip(table[1:], rows), 1):
        mine = [cells[i] for i in columns]
        if mine != wanted:
            apart = [(header[i], a, b) for i, (a, b) in enumerate(zip(mine, wanted)) if a != b]
            return "row %d: %s" % (number_, "; ".join("%s %r, expected %r" % x for x in apart))
    return None


def entries_fault(got, keys):
    """Where the entries table's keystroke rows differ from the replay's keystrokes, or None."""
    table = list(csv.reader(io.StringIO(got.decode("utf-8"), newline="")))
    header, rows = table[0], {row[0]: row for row in table[1:] if row}
    for name in ("entry",) + ENTRY_COLUMNS:
        if name not in header:
            return "no column %s" % name
    for k in keys:
        row = rows.get(str(k["entry"]))
        if row is None:
            return "no row for entry %d" % k["entry"]
        mine = [row[header.index(name)] for name in ENTRY_COLUMNS]
        wanted = ["keystroke", k["class"], str(k["length"])]
        if mine != wanted:
            return "entry %d: %s is %s, expected %s" % (k["entry"], "/".join(ENTRY_COLUMNS),
                                                         "/".join(mine), "/".join(wanted))
    if len(rows) < len(keys):
        return "%d rows for %d keystrokes" % (len(rows), len(keys))
    return None


def first_line_apart(got, expected):
    a, b = got.split(b"\n"), expected.split(b"\n")
    line = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
    return "line %d is %r, expected %r" % (line + 1, a[line][:300] if line < len(a) else b"(none)",
                                           b[line][:300] if line < len(b) else b"(none)")


def check_log(program, path, faults, readings=()):
    """Every comparison of one log; each difference goes into `faults`. The number of runs."""
    runs = 0
    name = os.path.basename(path)
    for pause in THRESHOLDS:
        expected = replay_file(path, float(pause), readings)
        error = expected["error"]
        status = 0 if error is None else 1

        def run(*options):
            nonlocal runs
            runs += 1
            return subprocess.run([program, *options, "--pause", pause, path], capture_output=True)

        def stderr_fault(got, what):
            message = got.stderr.decode("utf-8", "replace")
            if got.returncode != status:
                return "%s %s: status %d, expected %d: %s" % (name, what, got.returncode, status,
                                                                message.strip()[:300])
            if error is not None:
                words = "typvue-stats: '%s': %s" % (path, ERROR_WORDS[error.kind])
                if error.kind == "xml":
                    words += " %d: %s" % (error.line, error.reason)
                if words not in message:
                    return "%s %s: standard error %r, expected it to hold %r" % (
                        name, what, message.strip()[:300], words)
            return None

        if pause == "2":
            got = run("--table", "entries")
            fault = stderr_fault(got, "--table entries") or entries_fault(got.stdout, expected["keys"])
            if fault:
                faults.append("%s --table entries: %s" % (name, fault))
            got = run("--text")
            fault = stderr_fault(got, "--text")
            if fault:
                faults.append(fault)
            elif got.stdout != expected["text"].encode("utf-8"):
                faults.append("%s --text: %s" % (name, first_line_apart(got.stdout,
                                                                       expected["text"].encode("utf-8"))))
        got = run("--json")
        fault = stderr_fault(got, "--json --pause " + pause)
        if fault:
            faults.append(fault)
            continue
        try:
            out = json.loads(got.stdout.decode("utf-8"))
        except ValueError as e:
            faults.append("%s --json --pause %s: not JSON: %s" % (name, pause, e))
            continue
        for field in COMPARED:
            present, value = find(out, field)
            wanted = expected["figures"][field]
            if present and field == "keys" and isinstance(value, dict):
                # The classes; "unknown" counts names the key table lacks, which the replay
                # does not know.
                value = {k: v for k, v in value.items() if k in wanted}
            fault = "no %s" % field if not present else covers(wanted, value, field)
            if fault:
                faults.append("%s --json --pause %s: %s" % (name, pause, fault))
        for field in ("creator", "participant", "language"):
            present, value = find(out.get("log", {}), field)
            if not present or value != expected["figures"]["log"][field]:
                faults.append("%s --json: log.%s %r, expected %r" % (
                    name, field, value, expected["figures"]["log"][field]))
        for table in COMPARED_TABLES:
            got = run("--table", table)
            fault = stderr_fault(got, "--table %s --pause %s" % (table, pause))
            if fault:
                faults.append(fault)
                continue
            fault = table_fault(got.stdout, TABLES[table], expected["tables"][table])
            if fault:
                faults.append("%s --table %s --pause %s: %s" % (name, table, pause, fault))
    return runs


def samples_folder(source):
    """The public sample sessions beside the clone, or beside the main checkout of a worktree."""
    if os.environ.get("TYPVUE_IDFX_SAMPLES"):
        return os.environ["TYPVUE_IDFX_SAMPLES"]
    folder = os.path.join(source, "..", "shared", "idfx")
    if not os.path.isdir(folder):
        try:
            common = subprocess.run(["git", "-C", source, "rev-parse", "--path-format=absolute",
                                     "--git-common-dir"], capture_output=True, text=True)
        except OSError:  # no git on this machine: a tree copied in or unpacked
            common = None
        if common is not None and common.returncode == 0 and common.stdout.strip():
            folder = os.path.join(os.path.dirname(common.stdout.strip()), "..", "shared", "idfx")
    return os.path.normpath(folder)


# Generated logs: (seed, events, options); every event type and quirk comes in each.
GENERATED = ((1, 400, ()), (2, 3000, ("--mark",)), (3, 3000, ("--stray",)), (4, 12000, ()))


def check(program, makeidfx, source, scratch, *readings):
    unknown = set(readings) - READINGS
    assert not unknown, "no such reading: %s" % ", ".join(sorted(unknown))
    os.makedirs(scratch, exist_ok=True)
    logs = sorted(os.path.join(source, "tests", "idfx", n)
                  for n in os.listdir(os.path.join(source, "tests", "idfx")) if n.endswith(".idfx"))
    for seed, events, options in GENERATED:
        path = os.path.join(scratch, "generated-%d.idfx" % seed)
        subprocess.run([makeidfx, "--seed", str(seed), "--events", str(events), *options, path],
                       check=True)
        logs.append(path)
    samples = samples_folder(source)
    if os.path.isdir(samples):
        logs += sorted(os.path.join(samples, n) for n in os.listdir(samples) if n.endswith(".idfx"))
    faults = []
    runs = 0
    for path in logs:
        found = []
        runs += check_log(program, path, found, readings)
        # The first few of a log tell; the rest are counted.
        for fault in found[:12]:
            print(fault)
        if len(found) > 12:
            print("%s: %d differences more" % (os.path.basename(path), len(found) - 12))
        faults += found
    if faults:
        print("idfx_oracle: %d differences on %d logs (%d runs)" % (len(faults), len(logs), runs))
        return 1
    print("typvue-stats agrees with the replay on %d IDFX logs (%d runs)%s" % (
        len(logs), runs, ", reading %s" % ", ".join(readings) if readings else ""))
    return 0


def check_samples(program, source):
    """--text of each sample against its saved text, but for the one known difference."""
    folder = samples_folder(source)
    if not os.path.isdir(folder):
        print(f"idfx_oracle: {folder} does not exist; the sample sessions' check is skipped")
        return 77
    failures = 0
    names = sorted(n for n in os.listdir(folder) if n.lower().endswith(".idfx"))
    for name in names:
        got = subprocess.run([program, "--text", os.path.join(folder, name)], capture_output=True)
        saved = logged_text(os.path.join(folder, "txt", name.replace("_il_", "_ft_")[:-5] + ".txt"))
        text = got.stdout.decode("utf-8", "replace")
        if got.returncode != 0:
            print(f"{name}: status {got.returncode}: {got.stderr.decode('utf-8', 'replace').strip()}")
            failures += 1
        elif text == saved:
            print(f"{name}: --text equals the saved text")
        elif name in KNOWN_DIFFERENCES and text == saved + KNOWN_DIFFERENCES[name][0]:
            print(f"{name}: --text equals the saved text but for its known difference: "
                  f"{KNOWN_DIFFERENCES[name][1]}")
        else:
            print(f"{name}: --text DIFFERS: {first_line_apart(got.stdout, saved.encode('utf-8'))}")
            failures += 1
    return 1 if failures else 0


def check_generator(makeidfx, scratch):
    """The generator writes every event type and quirk, the same bytes for the same seed, and a
    log the replay follows: its lengths agree with the logger's but for the few it gets wrong."""
    os.makedirs(scratch, exist_ok=True)

    def make(name, *options):
        path = os.path.join(scratch, name)
        subprocess.run([makeidfx, *options, path], check=True)
        with open(path, "rb") as log:
            return log.read()

    seen = {}
    for seed in (1, 2, 3):
        run = figures_of(make("seed.idfx", "--seed", str(seed), "--events", "3000"))
        assert run["error"] is None, run["error"].kind
        figures, counts = run["figures"], run["counts"]
        assert figures["lengthMismatches"] < figures["keystrokes"] // 50, figures["lengthMismatches"]
        names = {e.get("key") for e in run["events"]}
        kinds = {e["type"] for e in run["events"]}
        followed = {run["events"][i - 1].get("key") for i, e in enumerate(run["events"])
                    if e["type"] == "replacement"}
        for what, there in (
                ("keyboard", "keyboard" in kinds), ("replacement", "replacement" in kinds),
                ("insert", "insert" in kinds), ("ignored types", len(figures["ignoredEvents"]) == 3),
                ("&#x8;", run["quirks"]["controlReferences"] > 0), ("pastes", figures["pastes"] > 0),
                ("unlogged moves", figures["unloggedMoves"] > 0),
                ("length mismatches", figures["lengthMismatches"] > 0),
                ("clock backwards", figures["clockBackwards"] > 0),
                ("pauses", figures["pauses"]["count"] > 0),
                ("dead keys", "VK_OEM_6" in names), ("Page keys", {"VK_PRIOR", "VK_NEXT"} <= names),
                ("typing over a selection", len(followed - {"VK_BACK", "VK_DELETE"}) > 0),
                ("Backspace over a selection", "VK_BACK" in followed),
                ("Delete's replacement", "VK_DELETE" in followed),
                ("letters outside ASCII", any(ord(c) > 0x7F for c in run["text"])),
                ("every key class", all(figures["keys"].values())),
                ("replacements", counts["replacements"] > 0)):
            seen[what] = seen.get(what, False) or there
    missing = [what for what, there in seen.items() if not there]
    assert not missing, "never written: " + ", ".join(missing)
    assert make("a.idfx", "--seed", "9", "--events", "500") == make("b.idfx", "--seed", "9", "--events", "500")
    marked = figures_of(make("mark.idfx", "--mark", "--stray", "--events", "50"))
    assert (marked["quirks"]["byteOrderMark"], marked["quirks"]["strayBytes"]) == (True, 6), marked["quirks"]
    assert figures_of(make("mark.idfx", "--mark", "--events", "50"))["quirks"]["byteOrderMark"]
    sized = make("sized.idfx", "--bytes", "3000000")
    assert 3000000 <= len(sized) < 3000000 + 4096, len(sized)
    assert len(figures_of(sized)["text"]) < 4000
    print("typvue_makeidfx writes every event type and quirk, seeded")
    return 0


def main(argv):
    if len(argv) == 2 and argv[1] == "--self-test":
        return self_test()
    if len(argv) == 3 and argv[1] == "--samples":
        return compare_samples(argv[2])
    if len(argv) >= 6 and argv[1] == "--check":
        return check(*argv[2:])
    if len(argv) == 4 and argv[1] == "--check-generator":
        return check_generator(*argv[2:])
    if len(argv) == 4 and argv[1] == "--check-samples":
        return check_samples(*argv[2:])
    parser = argparse.ArgumentParser(description="the replay of an IDFX log")
    parser.add_argument("log")
    parser.add_argument("--pause", type=float, default=THRESHOLD_SECONDS)
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--json", action="store_true")
    group.add_argument("--text", action="store_true")
    group.add_argument("--table", choices=sorted(TABLES))
    parser.add_argument("--reading", action="append", choices=sorted(READINGS), default=[])
    args = parser.parse_args(argv[1:])
    run = replay_file(args.log, args.pause, args.reading)
    if args.json:
        json.dump(run["figures"], sys.stdout, ensure_ascii=False, indent=1)
        print()
    elif args.text:
        sys.stdout.buffer.write(run["text"].encode("utf-8"))
    else:
        sys.stdout.buffer.write(csv_bytes(TABLES[args.table], run["tables"][args.table]))
    if run["error"] is not None:
        print(f"idfx_oracle: {args.log}: {run['error'].kind}"
              + (f" at line {run['error'].line}: {run['error'].reason}" if run["error"].line else ""),
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
