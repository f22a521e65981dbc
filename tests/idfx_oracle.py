#!/usr/bin/env python3
"""An independent account of how an IDFX keystroke log replays, from the definitions alone.

It reads the XML with Python's own parser (after the quirks the loggers' files have are dealt
with here, in Python's terms), replays the events on a plain list of characters and counts what
the definitions count:

- every time is the logger's, in ms; the interval before a keystroke is its startTime less the
  previous keystroke's, 0 when the clock runs backwards (counted); a pause is an interval of at
  least the threshold (2 s: 2,000 ms);
- a keyboard event's position is where the cursor stands before the key; when it differs from
  where the replay's cursor stands, the cursor was moved without a key: counted, and the key
  applied at the logger's position; a position beyond the text is clamped and counted as a
  length mismatch, as is a documentLength other than the text's length + 1;
- what a key types is its value; a VK_V whose value is longer than one character is a paste;
- a replacement event after a key makes one edit with it: [start, end) removed, newtext put in
  (so a Delete followed by the replacement of the one character after the cursor, with no new
  text, removes that character once);
- an insert event puts its text at its position, with no keystroke, at the time of the first key;
- event types other than keyboard, replacement and insert are counted by type and ignored.

  idfx_oracle.py --self-test             checks itself on small logs written from the definitions
  idfx_oracle.py --samples DIR           replays DIR/*.idfx and compares each final text with
                                         DIR/txt/NAME_ft_1.txt; exits 77 when DIR does not exist
  idfx_oracle.py --json LOG.idfx         the replay's figures and text as JSON
"""

import json
import os
import re
import sys
import xml.etree.ElementTree as ElementTree

THRESHOLD_MS = 2000
BYTE_ORDER_MARK = b"\xef\xbb\xbf"
# Characters XML 1.0 forbids even as references; the loggers write Backspace's as &#x8;.
FORBIDDEN = set(range(1, 0x20)) - {0x9, 0xA, 0xD}
# Where a forbidden character stands while Python's parser reads the file: a private-use
# character, checked to be absent from the file first.
STAND_IN = 0xF0000

BACKSPACE, DELETE = "VK_BACK", "VK_DELETE"
MOVES = {"VK_LEFT": "left", "VK_RIGHT": "right", "VK_UP": "up", "VK_DOWN": "down",
         "VK_HOME": "home", "VK_END": "end", "VK_PRIOR": None, "VK_NEXT": None}


def read_idfx(data):
    """The log's meta entries and events, with the quirks' counts."""
    quirks = {"byteOrderMark": data.startswith(BYTE_ORDER_MARK)}
    if quirks["byteOrderMark"]:
        data = data[len(BYTE_ORDER_MARK):]
    start = data.find(b"<")
    quirks["strayBytes"] = max(start, 0)
    data = data[max(start, 0):]
    text = data.decode("utf-8")
    assert not any(STAND_IN <= ord(c) < STAND_IN + 0x20 for c in text), "stand-in in the file"

    def stand_in(match):
        code = int(match.group(2), 16) if match.group(1) else int(match.group(2))
        if code in FORBIDDEN:
            return "&#x%X;" % (STAND_IN + code)
        return match.group(0)

    references = re.compile(r"&#(x)?([0-9A-Fa-f]+);")
    quirks["controlReferences"] = sum(
        1 for m in references.finditer(text)
        if (int(m.group(2), 16) if m.group(1) else int(m.group(2))) in FORBIDDEN)
    root = ElementTree.fromstring(references.sub(stand_in, text))
    assert root.tag == "log", root.tag

    def restore(value):
        return "".join(chr(ord(c) - STAND_IN) if STAND_IN <= ord(c) < STAND_IN + 0x20 else c
                       for c in value or "")

    meta = {}
    for group in ("meta", "session"):
        for holder in root.findall(group):
            for entry in holder.findall("entry"):
                meta[restore(entry.findtext("key"))] = restore(entry.findtext("value"))
    events = []
    for event in root.findall("event"):
        fields = {"type": event.get("type", ""), "id": event.get("id")}
        for part in event.findall("part"):
            for field in part:
                fields[field.tag] = restore(field.text)
        events.append(fields)
    return meta, events, quirks


class Text:
    """The text as a list of code points, and a cursor."""

    def __init__(self):
        self.chars = []
        self.cursor = 0

    def line_start(self, p):
        while p > 0 and self.chars[p - 1] != "\n":
            p -= 1
        return p

    def line_end(self, p):
        while p < len(self.chars) and self.chars[p] != "\n":
            p += 1
        return p

    def move(self, how):
        c, n = self.cursor, len(self.chars)
        if how == "left":
            c = max(0, c - 1)
        elif how == "right":
            c = min(n, c + 1)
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
            if end < n:
                c = end + 1 + min(c - self.line_start(c), self.line_end(end + 1) - end - 1)
        self.cursor = c

    def put(self, text):
        self.chars[self.cursor:self.cursor] = list(text)
        self.cursor += len(text)

    def remove(self, start, end):
        del self.chars[start:end]
        self.cursor = start


def number(fields, name):
    return int(fields[name]) if fields.get(name) not in (None, "") else None


def replay(meta, events, threshold=THRESHOLD_MS):
    text = Text()
    figures = {"keystrokes": 0, "textKeys": 0, "backspaces": 0, "deletes": 0, "navigation": 0,
               "other": 0, "pastes": 0, "pastedCharacters": 0, "replacements": 0, "inserts": 0,
               "unloggedMoves": 0, "lengthMismatches": 0, "clockBackwards": 0, "pauses": 0,
               "pauseMs": 0, "ignoredEvents": {}}
    intervals = []
    previous_time = None
    pending_inserts = []
    for index, event in enumerate(events):
        kind = event["type"]
        if kind == "insert":
            # Put in at the first key's time: before it, with no keystroke of its own.
            text.cursor = min(number(event, "position"), len(text.chars))
            text.put(event.get("before", ""))
            figures["inserts"] += 1
            continue
        if kind == "replacement":
            # The key before it made this edit; a replacement after no key stands alone.
            if index == 0 or events[index - 1]["type"] != "keyboard":
                text.remove(number(event, "start"), number(event, "end"))
                text.put(event.get("newtext", ""))
                figures["replacements"] += 1
            continue
        if kind != "keyboard":
            figures["ignoredEvents"][kind] = figures["ignoredEvents"].get(kind, 0) + 1
            continue
        figures["keystrokes"] += 1
        time = number(event, "startTime")
        if previous_time is not None:
            interval = time - previous_time
            if interval < 0:
                figures["clockBackwards"] += 1
                interval = 0
            intervals.append(interval)
            if interval >= threshold:
                figures["pauses"] += 1
                figures["pauseMs"] += interval
        previous_time = time
        length = number(event, "documentLength")
        if length is not None and length - 1 != len(text.chars):
            figures["lengthMismatches"] += 1
        position = number(event, "position")
        if position is not None:
            if position > len(text.chars):
                figures["lengthMismatches"] += 1
                position = len(text.chars)
            if position != text.cursor:
                figures["unloggedMoves"] += 1
                text.cursor = position
        key, value = event.get("key", ""), event.get("value", "")
        following = events[index + 1] if index + 1 < len(events) else None
        if key == BACKSPACE:
            figures["backspaces"] += 1
        elif key == DELETE:
            figures["deletes"] += 1
        elif key in MOVES:
            figures["navigation"] += 1
        elif value:
            figures["textKeys"] += 1
            if key == "VK_V" and len(value) > 1:
                figures["pastes"] += 1
                figures["pastedCharacters"] += len(value)
        else:
            figures["other"] += 1
        if following is not None and following["type"] == "replacement":
            start, end = number(following, "start"), number(following, "end")
            text.remove(start, end)
            text.put(following.get("newtext", ""))
            figures["replacements"] += 1
        elif key == BACKSPACE:
            if text.cursor > 0:
                text.remove(text.cursor - 1, text.cursor)
        elif key == DELETE:
            if text.cursor < len(text.chars):
                text.remove(text.cursor, text.cursor + 1)
        elif key in MOVES:
            if MOVES[key] is not None:
                text.move(MOVES[key])
        elif value:
            text.put(value)
    figures["text"] = "".join(text.chars)
    figures["intervalsMs"] = intervals
    figures["creator"] = meta.get("__LogProgramVersion")
    figures["participant"] = meta.get("Participant")
    figures["language"] = meta.get("Text Language")
    return figures


def replay_file(path):
    with open(path, "rb") as log:
        meta, events, quirks = read_idfx(log.read())
    figures = replay(meta, events)
    figures.update(quirks)
    figures["eventTypes"] = {}
    for event in events:
        figures["eventTypes"][event["type"]] = figures["eventTypes"].get(event["type"], 0) + 1
    return figures


def logged_text(path):
    """A logger's final text as it saved it. The text files end lines in CR LF or LF, where the
    log's Enter types LF: a difference of the file, not of the text, so it is read as LF."""
    with open(path, "rb") as saved:
        return saved.read().decode("utf-8").replace("\r\n", "\n")


# Where a sample's replay may differ from its saved text: what the replay has in addition.
KNOWN_DIFFERENCES = {
    "P_il_1.idfx": ("\n", "the replay ends in the line end that closed the pasted task text; "
                    "the logger's documentLength agrees with the replay (881 = 880 + 1), but the "
                    "saved text drops a line end just before the document's final mark"),
}


def compare_samples(folder):
    if not os.path.isdir(folder):
        print(f"idfx_oracle: {folder} does not exist; the sample sessions' check is skipped")
        return 77
    failures = 0
    names = sorted(n for n in os.listdir(folder) if n.lower().endswith(".idfx"))
    for name in names:
        figures = replay_file(os.path.join(folder, name))
        stem = name[:-len(".idfx")]
        saved = logged_text(os.path.join(folder, "txt", stem.replace("_il_", "_ft_") + ".txt"))
        replayed = figures["text"]
        difference = ""
        if replayed == saved:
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
        types = ", ".join(f"{t} {c}" for t, c in sorted(figures["eventTypes"].items()))
        print(f"{name}: {verdict}; {len(replayed)} characters; stray bytes {figures['strayBytes']}, "
              f"byte-order mark {'yes' if figures['byteOrderMark'] else 'no'}, "
              f"&#x8; and kin {figures['controlReferences']}; events: {types}; "
              f"pastes {figures['pastes']} ({figures['pastedCharacters']} characters), "
              f"unlogged moves {figures['unloggedMoves']}, length mismatches "
              f"{figures['lengthMismatches']}, pauses {figures['pauses']}"
              + (f"; {difference}" if difference else ""))
    return 1 if failures else 0


def log_of(events, meta=None, before=b"", mark=False):
    """An IDFX file as the loggers write it, from (type, fields) pairs."""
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


def self_test():
    checks = 0

    def expect(got, wanted, what):
        nonlocal checks
        checks += 1
        assert got == wanted, f"{what}: {got!r}, wanted {wanted!r}"

    # Typing, Backspace's forbidden reference, a pause at exactly the threshold.
    data = log_of([key(0, 1, 100, "VK_H", "H"), key(1, 2, 300, "VK_I", "i"),
                   key(2, 3, 2300, "VK_BACK", "&#x8;"), key(1, 2, 2400, "VK_I", "\u00e4")],
                  before=b"VK_END", mark=True)
    meta, events, quirks = read_idfx(data)
    expect(quirks, {"byteOrderMark": True, "strayBytes": 6, "controlReferences": 1}, "quirks")
    expect(events[2]["value"], "\b", "Backspace's value")
    figures = replay(meta, events)
    expect(figures["text"], "H\u00e4", "typed text")
    expect(figures["intervalsMs"], [200, 2000, 100], "intervals")
    expect((figures["pauses"], figures["pauseMs"]), (1, 2000), "a pause at the threshold")
    expect((figures["unloggedMoves"], figures["lengthMismatches"]), (0, 0), "a clean log")

    # A click moved the cursor: the key lands at the logger's position, and the move counts.
    figures = replay(*read_idfx(log_of([key(0, 1, 0, "VK_A", "a"), key(1, 2, 10, "VK_B", "b"),
                                        key(0, 3, 20, "VK_C", "c")]))[:2])
    expect((figures["text"], figures["unloggedMoves"]), ("cab", 1), "an unlogged move")
    # Arrows the model follows are no unlogged move; Page Down's jump is.
    figures = replay(*read_idfx(log_of([key(0, 1, 0, "VK_A", "a"), key(1, 2, 10, "VK_LEFT"),
                                        key(0, 2, 20, "VK_B", "b"), key(1, 3, 30, "VK_NEXT"),
                                        key(3, 3, 40, "VK_C", "c")]))[:2])
    expect((figures["text"], figures["unloggedMoves"], figures["navigation"]), ("bac", 1, 2),
           "moves")
    # A length the logger disagrees with is counted, and the logger's position still rules;
    # a position beyond the text is clamped and counted too.
    figures = replay(*read_idfx(log_of([key(0, 1, 0, "VK_A", "a"), key(1, 5, 10, "VK_B", "b"),
                                        key(9, 3, 20, "VK_C", "c")]))[:2])
    expect((figures["text"], figures["lengthMismatches"], figures["unloggedMoves"]),
           ("abc", 2, 0), "length mismatches")
    # A selection replaced by a key: one edit. Delete and its own replacement: one removal.
    events = [key(0, 1, 0, "VK_A", "a"), key(1, 2, 10, "VK_B", "b"), key(2, 3, 20, "VK_C", "c"),
              key(0, 4, 30, "VK_X", "x"), ("replacement", {"start": 0, "end": 2, "newtext": "x"}),
              key(1, 3, 40, "VK_DELETE"), ("replacement", {"start": 1, "end": 2, "newtext": ""}),
              key(1, 2, 50, "VK_BACK", "&#x8;"),
              ("replacement", {"start": 0, "end": 1, "newtext": ""})]
    figures = replay(*read_idfx(log_of(events))[:2])
    expect((figures["text"], figures["replacements"], figures["deletes"]), ("", 3, 1),
           "replacements")
    # A paste is one text key of its whole value; an insert puts text without a keystroke.
    events = [("insert", {"position": 0, "before": "Old. "}), key(5, 6, 0, "VK_V", "pasted"),
              key(11, 12, 10, "VK_V", "v"), ("mouse", {"startTime": 5}), ("mouse", {})]
    figures = replay(*read_idfx(log_of(events))[:2])
    expect((figures["text"], figures["pastes"], figures["pastedCharacters"], figures["textKeys"],
            figures["keystrokes"], figures["inserts"]), ("Old. pastedv", 1, 6, 2, 2, 1),
           "pastes and inserts")
    expect(figures["ignoredEvents"], {"mouse": 2}, "ignored events")
    # A clock that runs backwards gives an interval of 0.
    figures = replay(*read_idfx(log_of([key(0, 1, 5000, "VK_A", "a"), key(1, 2, 1000, "VK_B", "b"),
                                        key(2, 3, 3000, "VK_C", "c")]))[:2])
    expect((figures["intervalsMs"], figures["clockBackwards"], figures["pauses"]),
           ([0, 2000], 1, 1), "the clock backwards")
    print(f"idfx_oracle: {checks} checks passed")
    return 0


def main(argv):
    if len(argv) == 2 and argv[1] == "--self-test":
        return self_test()
    if len(argv) == 3 and argv[1] == "--samples":
        return compare_samples(argv[2])
    if len(argv) == 3 and argv[1] == "--json":
        json.dump(replay_file(argv[2]), sys.stdout, ensure_ascii=False, indent=1)
        print()
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
