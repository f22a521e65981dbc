#!/usr/bin/env python3
"""Writes src/log/unicode_letters.h: the code points Unicode counts as letters (general
categories Lu, Ll, Lt, Lm and Lo) as ranges, from Python's own Unicode database.

    tools/unicode_letters.py > src/log/unicode_letters.h
"""
import sys
import unicodedata

ranges = []
first = None
for cp in range(0x110001):
    letter = cp < 0x110000 and unicodedata.category(chr(cp)).startswith("L")
    if letter and first is None:
        first = cp
    elif not letter and first is not None:
        ranges.append((first, cp - 1))
        first = None

out = sys.stdout
out.write("// The letters of every script: the code points of Unicode %s whose general category is\n"
          "// Lu, Ll, Lt, Lm or Lo, as ranges in order. Written by tools/unicode_letters.py.\n"
          % unicodedata.unidata_version)
out.write("#pragma once\n\n#include <array>\n#include <cstdint>\n\nnamespace typvue {\n\n")
out.write("struct CodePointRange {\n    std::uint32_t first;\n    std::uint32_t last;\n};\n\n")
out.write("inline constexpr std::array<CodePointRange, %d> unicodeLetters{{\n" % len(ranges))
line = "   "
for first, last in ranges:
    cell = " {0x%X, 0x%X}," % (first, last)
    if len(line) + len(cell) > 100:
        out.write(line + "\n")
        line = "   "
    line += cell
out.write(line + "\n}};\n\n} // namespace typvue\n")
