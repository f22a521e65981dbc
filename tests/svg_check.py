#!/usr/bin/env python3
"""Checks a process graph from typvue-stats --svg.

    svg_check.py structure SVG [SVG...]     well-formed, SVG 1.1 elements only, no script or
                                           external reference, coordinates with one decimal
    svg_check.py pixels PNG [PNG...]        a rendering of a graph that draws: both line
                                           colours and the band colour cover pixels, and the
                                           lines' pixels lie inside the plot area
    svg_check.py pauses LOG SVG [SECONDS]   the graph of LOG at that pause threshold (default
                                           2) draws a band for each of the 200 longest pauses,
                                           where and as wide as it lasted, and labels the 20
                                           longest with their seconds above the bands, the
                                           labels apart
"""
import math
import os
import re
import struct
import sys
import xml.etree.ElementTree as ElementTree
import zlib

SVG = "{http://www.w3.org/2000/svg}"
ALLOWED = {"svg", "title", "rect", "line", "path", "text"}
TYPED, LENGTH, BAND = (0x1F, 0x5F, 0xBF), (0xE0, 0x70, 0x00), (0xFF, 0xE8, 0xA0)
PLOT = (70, 70, 930, 470)  # left, top, right, bottom in the 960 x 540 view box


def structure(path):
    with open(path, "rb") as f:
        data = f.read()
    root = ElementTree.fromstring(data)  # raises on a document that is not well-formed
    faults = []
    if root.tag != SVG + "svg" or root.get("viewBox") != "0 0 960 540" or root.get("version") != "1.1":
        faults.append("the root is not an SVG 1.1 svg element with viewBox 0 0 960 540")
    for element in root.iter():
        name = element.tag.replace(SVG, "")
        if name not in ALLOWED:
            faults.append("element %s" % element.tag)
        for attribute, value in element.attrib.items():
            if "href" in attribute or attribute.startswith("on") or "url(" in value:
                faults.append("%s has %s" % (name, attribute))
        for attribute in ("x", "y", "x1", "y1", "x2", "y2", "width", "height", "d"):
            for number in re.findall(r"-?\d+(?:\.\d+)?", element.get(attribute, "")):
                if "." in number and len(number.split(".")[1]) > 1:
                    faults.append("%s %s=%s has more than one decimal" % (name, attribute, number))
                    break
    return faults


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    assert depth == 8 and interlace == 0 and colour in (2, 6), "unsupported PNG"
    step = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * step
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        rows.append(unfilter(kind, line, previous, step))
        previous = rows[-1]
    return width, height, step, rows


def unfilter(kind, line, up, step):
    """Undoes one row's PNG filter; the first `step` bytes have no left neighbour."""
    if kind == 2:
        return bytearray((a + b) & 255 for a, b in zip(line, up))
    if kind == 1:
        for i in range(step, len(line)):
            line[i] = (line[i] + line[i - step]) & 255
    elif kind == 3:
        for i in range(len(line)):
            line[i] = (line[i] + ((line[i - step] if i >= step else 0) + up[i]) // 2) & 255
    elif kind == 4:
        for i in range(step):
            line[i] = (line[i] + up[i]) & 255
        for i in range(step, len(line)):
            a, b, c = line[i - step], up[i], up[i - step]
            pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - c - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    return line


def pixels(path):
    width, height, step, rows = read_png(path)
    sx, sy = width / 960, height / 540
    left, top, right, bottom = PLOT[0] * sx - 3, PLOT[1] * sy - 3, PLOT[2] * sx + 3, PLOT[3] * sy + 3
    found = {TYPED: 0, LENGTH: 0, BAND: 0}
    outside = 0
    for y, row in enumerate(rows):
        inside_rows = top <= y <= bottom
        for x in range(width):
            r, g, b = row[x * step], row[x * step + 1], row[x * step + 2]
            if r > 0xF0 and g > 0xF0 and b > 0xF0:
                continue  # the white background, most of the picture
            for colour in found:
                if abs(r - colour[0]) <= 24 and abs(g - colour[1]) <= 24 and abs(b - colour[2]) <= 24:
                    found[colour] += 1
                    if colour != BAND and not (inside_rows and left <= x <= right):
                        outside += 1
    faults = ["no pixel of colour #%02x%02x%02x" % c for c, n in found.items() if n == 0]
    if outside:
        faults.append("%d pixels of the lines' colours outside the plot area" % outside)
    return faults


def pause_bands(log_path, svg_path, threshold="2"):
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import stats_oracle  # the log's reading and the pauses' definition, independent of the program

    with open(log_path, "rb") as f:
        _, entries = stats_oracle.read_log(f.read())
    found = stats_oracle.pauses(entries, float(threshold))
    # Longest first; of two as long, the earlier.
    longest = sorted(found, key=lambda p: (-p[1], p[0]))
    drawn, labelled = sorted(longest[:200]), longest[:20]
    with open(svg_path, "rb") as f:
        root = ElementTree.fromstring(f.read())
    bands = sorted((float(e.get("x")), float(e.get("width"))) for e in root.iter(SVG + "rect")
                   if e.get("fill") == "#%02x%02x%02x" % BAND)
    labels = sorted(((float(e.get("y")), float(e.get("x")), e.text) for e in root.iter(SVG + "text")
                     if e.get("fill") == "#7a5a00"), reverse=True)
    # The x axis' scale from its farthest labelled tick: minutes since the first keystroke.
    ticks = [(float(e.get("x")), e.text) for e in root.iter(SVG + "text")
             if e.get("y") == str(PLOT[3] + 18)]
    x, label = max(ticks)
    minutes = float(label.rstrip("kM")) * {"k": 1e3, "M": 1e6}.get(label[-1], 1)
    per_tick = (x - PLOT[0]) / minutes / 60 / stats_oracle.TPS
    faults = []
    if len(found) <= 200 or len(found) == len(drawn):
        faults.append("the log has %d pauses: not more than the graph draws" % len(found))
    if len(bands) != len(drawn):
        faults.append("%d bands for the %d longest pauses" % (len(bands), len(drawn)))
    for (start, ticks_long), (bx, width) in zip(drawn, bands):
        ex, ewidth = PLOT[0] + start * per_tick, max(1.0, ticks_long * per_tick)
        if abs(bx - ex) > 0.3 or abs(width - ewidth) > 0.3:
            faults.append("the pause of %d ticks at %d belongs at x %.1f, width %.1f; the band "
                          "there is at %.1f, width %.1f" % (ticks_long, start, ex, ewidth, bx, width))
            break
    expected = sorted("%.1f s" % (math.floor(t / stats_oracle.TPS * 10 + 0.5) / 10) for _, t in labelled)
    if sorted(text for _, _, text in labels) != expected:
        faults.append("the pause labels read %s; the 20 longest pauses call for %s"
                      % (sorted(text for _, _, text in labels), expected))
    # Above the bands, which fill the plot's height, and none on another: 9 px text, some 5.6 px
    # a character, centred on x.
    boxes = []
    for y, lx, text in labels:
        if y >= PLOT[1]:
            faults.append("the label %r at y %.1f is not above the bands (y < %d)" % (text, y, PLOT[1]))
        half = len(text) * 5.6 / 2
        boxes.append((lx - half, y - 8, lx + half, y))
    for i, a in enumerate(boxes):
        for b in boxes[i + 1:]:
            if a[0] < b[2] - 0.5 and b[0] < a[2] - 0.5 and a[1] < b[3] - 0.5 and b[1] < a[3] - 0.5:
                faults.append("pause labels overlap at %s and %s" % (a, b))
    return faults


def main():
    if sys.argv[1] == "pauses":
        faults = pause_bands(*sys.argv[2:])
        print("\n".join(faults) or "the graph draws the 200 longest pauses and labels 20")
        sys.exit(1 if faults else 0)
    check = {"structure": structure, "pixels": pixels}[sys.argv[1]]
    faults = []
    for path in sys.argv[2:]:
        faults += ["%s: %s" % (path, fault) for fault in check(path)]
    print("\n".join(faults) or "%d files pass the %s check" % (len(sys.argv) - 2, sys.argv[1]))
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
