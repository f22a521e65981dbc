#!/usr/bin/env python3
"""Checks that typvue_makelog's writer model writes sessions like those of public writing
studies: a study of 200 sessions, its figures from typvue-stats --sessions and --json, against
the table of 24 public sessions (min, q1, median, q3, max of each figure, one value a session).
For every figure the study's median lies between the table's q1 and q3, and every session
between its min and max (but keystrokes and minutes, which the study's options set).

    writer_calibration_check.py TYPVUE_STATS TYPVUE_MAKELOG WORKDIR [--words W] [--seed S]
                                [--logs N] [--table FILE.md]

--table writes the study's figures beside the public ones as a Markdown table.
"""
import argparse
import io
import json
import os
import shutil
import subprocess
import sys

import pandas as pd

# figure: (min, q1, median, q3, max), as the public sessions give them, rounded as there:
# a figure is within a bound when it is within half the last digit shown.
TARGETS = {
    "keystrokes": (310, 1919, 3193, 3740, 9590),
    "typing minutes": (1.4, 9.4, 21.3, 45.5, 67.2),
    "keystrokes per minute": (49, 81, 158, 221, 331),
    "median interval (s)": (0.055, 0.110, 0.110, 0.165, 0.165),
    "90th percentile interval (s)": (0.22, 0.33, 0.38, 0.44, 0.60),
    "pauses ≥ 2 s per minute": (1.6, 2.3, 2.5, 4.1, 5.6),
    "mean pause (s)": (2.8, 5.1, 10.3, 17.8, 32.3),
    "mean P-burst (characters)": (9.7, 16.5, 21.6, 27.8, 39.5),
    "product/process ratio": (0.46, 0.81, 0.92, 0.95, 0.97),
    "Backspace share of keystrokes": (0.004, 0.043, 0.068, 0.116, 0.318),
    "navigation share": (0.000, 0.028, 0.092, 0.144, 0.438),
    "deletions per 100 keystrokes": (0.9, 1.4, 1.8, 2.9, 4.5),
    "leading-edge share of deletions": (0.00, 0.50, 0.77, 0.88, 1.00),
    "insertions per 100 keystrokes": (0.00, 0.17, 0.48, 1.72, 2.49),
    "share of pauses within words": (0.00, 0.027, 0.046, 0.054, 0.077),
    "share of pauses between words": (0.00, 0.41, 0.52, 0.56, 0.66),
    "share of pauses at sentences": (0.00, 0.16, 0.20, 0.28, 0.53),
    "share of pauses before revisions": (0.00, 0.087, 0.13, 0.16, 0.32),
    "median interval within words (s)": (0.055, 0.110, 0.110, 0.165, 0.220),
    "median interval at words (s)": (0.110, 0.124, 0.165, 0.206, 0.275),
    "median interval at sentences (s)": (0.055, 0.233, 0.330, 0.481, 0.769),
}
# The digits after the point that the table shows of each figure.
DECIMALS = {
    "keystrokes": 0, "typing minutes": 1, "keystrokes per minute": 0,
    "median interval (s)": 3, "90th percentile interval (s)": 2, "pauses ≥ 2 s per minute": 1,
    "mean pause (s)": 1, "mean P-burst (characters)": 1, "product/process ratio": 2,
    "Backspace share of keystrokes": 3, "navigation share": 3, "deletions per 100 keystrokes": 1,
    "leading-edge share of deletions": 2, "insertions per 100 keystrokes": 2,
    "share of pauses within words": 3, "share of pauses between words": 2,
    "share of pauses at sentences": 2, "share of pauses before revisions": 2,
    "median interval within words (s)": 3, "median interval at words (s)": 3,
    "median interval at sentences (s)": 3,
}
# Set by the study's options, so only their medians are held to the table.
SET_BY_OPTIONS = {"keystrokes", "typing minutes"}


def figures(sessions, lines):
    """One row a session, a column a figure of the table, from the two outputs."""
    s = sessions.set_index("file")
    j = pd.DataFrame([{
        "file": o["file"],
        "pBurst": o["productionBursts"]["meanPauseBurstCharacters"],
        "meanPause": o["pauses"]["totalSeconds"] / o["pauses"]["count"] if o["pauses"]["count"] else None,
        "withinWordMedian": o["pauseLocations"]["withinWord"]["medianSeconds"],
        "wordMedian": o["pauseLocations"]["word"]["medianSeconds"],
        "sentenceMedian": o["pauseLocations"]["sentence"]["medianSeconds"],
    } for o in lines]).set_index("file")
    s = s.join(j, how="inner")
    assert len(s) == len(sessions), "a session without its JSON line"
    minutes = s.typingSeconds / 60
    return pd.DataFrame({
        "keystrokes": s.keystrokes,
        "typing minutes": minutes,
        "keystrokes per minute": s.keystrokesPerMinute,
        "median interval (s)": s.medianIntervalSeconds,
        "90th percentile interval (s)": s.p90IntervalSeconds,
        "pauses ≥ 2 s per minute": s.pauses / minutes,
        "mean pause (s)": s.meanPause,
        "mean P-burst (characters)": s.pBurst,
        "product/process ratio": s.productProcessRatio,
        "Backspace share of keystrokes": s.backspaces / s.keystrokes,
        "navigation share": s.navigation / s.keystrokes,
        "deletions per 100 keystrokes": 100 * s.deletions / s.keystrokes,
        "leading-edge share of deletions": s.leadingEdgeDeletions / s.deletions,
        "insertions per 100 keystrokes": 100 * s.insertions / s.keystrokes,
        "share of pauses within words": s.pausesWithinWord / s.pauses,
        "share of pauses between words": s.pausesWord / s.pauses,
        "share of pauses at sentences": s.pausesSentence / s.pauses,
        "share of pauses before revisions": s.pausesRevision / s.pauses,
        "median interval within words (s)": s.withinWordMedian,
        "median interval at words (s)": s.wordMedian,
        "median interval at sentences (s)": s.sentenceMedian,
    })


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("stats")
    parser.add_argument("makelog")
    parser.add_argument("work")
    parser.add_argument("--words")
    parser.add_argument("--seed", default="27")
    parser.add_argument("--logs", default="200")
    parser.add_argument("--table")
    args = parser.parse_args()

    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    study = os.path.join(args.work, "study")
    command = [args.makelog, "--study", study, "--logs", args.logs, "--seed", args.seed]
    if args.words:
        command += ["--words", args.words]
    made = subprocess.run(command, check=True, capture_output=True, text=True).stdout.strip()
    run = lambda *options: subprocess.run([args.stats, *options, "--no-progress", study],
                                          check=True, capture_output=True).stdout
    sessions = pd.read_csv(io.BytesIO(run("--sessions")))
    lines = [json.loads(line) for line in run("--json").splitlines()]
    table = figures(sessions, lines)
    assert len(table) == int(args.logs), (len(table), args.logs)

    failures = []
    rows = []
    for name, (low, q1, median, q3, high) in TARGETS.items():
        values = table[name].dropna()
        got = values.median()
        slack = 0.5 * 10 ** -DECIMALS[name]
        if not q1 - slack <= got <= q3 + slack:
            failures.append(f"{name}: the study's median {got:.4g} is not within q1 {q1} to q3 {q3}")
        if name not in SET_BY_OPTIONS:
            outside = values[(values < low - slack) | (values > high + slack)]
            for file, value in outside.items():
                failures.append(f"{name}: {file} has {value:.4g}, outside {low} to {high}")
        rows.append((name, (low, q1, median, q3, high),
                     (values.min(), values.quantile(0.25), got, values.quantile(0.75), values.max()),
                     len(values)))

    if args.table:
        def cells(five):
            return " | ".join(f"{v:.3g}" if abs(v) < 1000 else f"{v:,.0f}" for v in five)
        with open(args.table, "w", encoding="utf-8") as out:
            out.write(f"Study: `{' '.join(['typvue_makelog'] + command[1:2] + ['study'] + command[3:])}` ({made})\n\n")
            out.write("| figure (per session) | public: min | q1 | median | q3 | max "
                      "| generated: min | q1 | median | q3 | max | sessions |\n")
            out.write("|---|---|---|---|---|---|---|---|---|---|---|---|\n")
            for name, public, generated, count in rows:
                out.write(f"| {name} | {cells(public)} | {cells(generated)} | {count} |\n")

    if failures:
        print("\n".join(failures[:60]))
        sys.exit(f"{len(failures)} figures of the generated study fall outside the public sessions'")
    print(f"{len(table)} sessions ({made}): every figure's median within the public q1 to q3, "
          "every session within the public min to max")


if __name__ == "__main__":
    main()
