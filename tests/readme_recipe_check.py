"""Runs the README's recipes for a study, as a reader would copy them, on a generated study.

    readme_recipe_check.py TYPVUE_STATS MAKELOG README WORKDIR [MAKEIDFX]

The README marks each block it promises works with a line `<!-- recipe: NAME -->` before it:
`whole` (one --sessions run over the study), `question` (pandas answering a question from
it), `divide`, `run` and `merge-text` (shell: shards, a --sessions run per shard, their
tables joined), `merge` (pandas joining the shards' tables), and, given MAKEIDFX, `idfx` and
`idfx-question` (a study of generated IDFX sessions and pandas' answer per group). The shell
blocks run in bash
with the built typvue-stats first on the PATH, the Python ones in this interpreter, all in
WORKDIR. The joined tables must be the whole run's, row for row, and the question's answer
must be what a plain count over the whole run's rows gives.
"""

import csv
import os
import re
import shutil
import statistics
import subprocess
import sys

import pandas as pd
import pandas.testing

MARKER = re.compile(r"^<!-- recipe: ([a-z-]+) -->$")


def recipes(readme):
    """The marked blocks by name: the indented code block after each marker, dedented."""
    lines = open(readme, encoding="utf-8").read().split("\n")
    blocks = {}
    for at, line in enumerate(lines):
        found = MARKER.match(line)
        if not found:
            continue
        body = []
        for following in lines[at + 1:]:
            if following.strip() == "":
                body.append("")
            elif following.startswith("    "):
                body.append(following[4:])
            else:
                break
        code = "\n".join(body).strip("\n")
        if not code or found.group(1) in blocks:
            sys.exit(f"README.md: recipe {found.group(1)!r} empty or marked twice")
        blocks[found.group(1)] = code + "\n"
    return blocks


def run_shell(name, code, env):
    print(f"--- {name}\n{code}", flush=True)
    subprocess.run(["bash", "-euo", "pipefail", "-c", code], env=env, check=True)


def run_python(name, code):
    print(f"--- {name}\n{code}", flush=True)
    namespace = {}
    exec(compile(code, f"README.md:{name}", "exec"), namespace)
    return namespace


def expected_answer(path):
    """Per folder: the logs, and the medians of keystrokes per minute and of the share of
    pauses that fall in the gap after a sentence, from the rows as text; an empty cell or a log
    without pauses has no value."""
    folders = {}
    with open(path, newline="", encoding="utf-8") as table:
        for row in csv.DictReader(table):
            folder = folders.setdefault(row["file"].rsplit("/", 1)[0], ([], [], []))
            folder[0].append(row["file"])
            if row["keystrokesPerMinute"] != "":
                folder[1].append(float(row["keystrokesPerMinute"]))
            if int(row["pauses"]) > 0:
                folder[2].append(int(row["pausesSentenceGap"]) / int(row["pauses"]))
    return {name: (len(files), statistics.median(speeds), statistics.median(shares))
            for name, (files, speeds, shares) in folders.items()}


def check_idfx(blocks, makeidfx, env):
    """The IDFX study: one row a session, and pandas' answer per group as plain counts over the
    rows give it."""
    made = []
    for group, seeds in (("groupA", (1, 2, 3)), ("groupB", (4, 5, 6, 7))):
        os.makedirs(os.path.join("idfx-study", group))
        for seed in seeds:
            name = os.path.join("idfx-study", group, "s%d.%s" % (seed, "IDFX" if seed == 7 else "idfx"))
            subprocess.run([makeidfx, "--seed", str(seed), "--events", str(300 * seed), name], check=True)
            made.append(name)
    with open(os.path.join("idfx-study", "notes.txt"), "w") as notes:
        notes.write("not a log\n")
    run_shell("idfx", blocks["idfx"], env)
    groups = run_python("idfx-question", blocks["idfx-question"])["groups"]
    rows = {}
    with open("idfx-sessions.csv", newline="", encoding="utf-8") as table:
        for row in csv.DictReader(table):
            rows.setdefault(row["file"].split("/")[1], []).append(row)
    assert sorted(r["file"] for g in rows.values() for r in g) == sorted(made), rows.keys()
    for group, members in rows.items():
        answer = groups.loc[group]
        assert answer["sessions"] == len(members), (group, answer)
        assert answer["pauses"] == statistics.median(int(r["pauses"]) for r in members), (group, answer)
        shares = [100 * (int(r["deletions"]) + int(r["insertions"])) / int(r["characters"]) for r in members]
        assert abs(answer["revisionsPer100"] - statistics.median(shares)) <= 1e-9, (group, answer)
    print(f"{len(made)} IDFX sessions in 2 groups: one row each, and the groups' answer")


def main():
    stats, makelog, readme, work = (os.path.abspath(arg) for arg in sys.argv[1:5])
    makeidfx = os.path.abspath(sys.argv[5]) if len(sys.argv) > 5 else None
    blocks = recipes(readme)
    wanted = ["whole", "question", "divide", "run", "merge-text", "merge"]
    missing = [name for name in wanted if name not in blocks]
    if missing:
        sys.exit(f"README.md: no recipe marked {', '.join(missing)}")

    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    os.chdir(work)
    made = subprocess.run([makelog, "--study", "study", "--logs", "120", "--seed", "7"],
                          check=True, capture_output=True, text=True).stdout
    logs = int(made.split()[0])
    env = dict(os.environ, PATH=os.path.dirname(stats) + os.pathsep +
               os.environ["PATH"])

    run_shell("whole", blocks["whole"], env)
    shutil.copyfile("sessions.csv", "whole.csv")
    answer = run_python("question", blocks["question"])["answer"]
    expected = expected_answer("whole.csv")
    # The study spreads over several folders, or the question would ask nothing.
    assert len(expected) > 3, expected
    assert sorted(answer.index) == sorted(expected), (list(answer.index), sorted(expected))
    for folder, (count, speed, share) in expected.items():
        row = answer.loc[folder]
        assert row["logs"] == count, (folder, row["logs"], count)
        assert abs(row["keystrokesPerMinute"] - speed) <= 1e-9 * speed, (folder, row, speed)
        assert abs(row["sentenceShare"] - share) <= 1e-12, (folder, row, share)

    run_shell("divide", blocks["divide"], env)
    shards = sorted(name for name in os.listdir(".") if re.fullmatch(r"shard-\d+", name))
    assert len(shards) > 1, shards
    run_shell("run", blocks["run"], env)
    run_shell("merge-text", blocks["merge-text"], env)
    with open("whole.csv", "rb") as one, open("sessions.csv", "rb") as joined:
        assert one.read() == joined.read(), "the shards' joined table is not the whole run's"

    sessions = run_python("merge", blocks["merge"])["sessions"]
    assert len(sessions) == logs, (len(sessions), logs)
    assert sessions.file.is_unique
    whole = pd.read_csv("whole.csv")
    assert len(whole) == logs, (len(whole), logs)
    pandas.testing.assert_frame_equal(
        sessions.sort_values("file", ignore_index=True),
        whole.sort_values("file", ignore_index=True))
    print(f"{logs} logs in {len(shards)} shards: the same rows as one run")
    if makeidfx:
        check_idfx(blocks, makeidfx, env)


if __name__ == "__main__":
    main()
