#!/usr/bin/env python3
"""Checks typvue_makelog's command line and the shapes of its logs from outside:

  - --help prints the usage on standard output with status 0; a bad option is a usage error
    (status 2) that writes nothing;
  - --entries N writes exactly N entries (comments counted), and --keystrokes-only no comment,
    for each profile; the same seed gives the same bytes, another seed other bytes;
  - --profile pathological writes the logs of bench/pathological_logs.py byte for byte;
  - a writer-model session revises: deletions inside the text, insertions, Delete, navigation.

    makelog_check.py TYPVUE_STATS TYPVUE_MAKELOG PATHOLOGICAL_LOGS_PY WORKDIR
"""
import json
import os
import shutil
import subprocess
import sys


def main():
    stats, makelog, pathological, work = sys.argv[1:5]
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    run = lambda *args: subprocess.run([makelog, *args], capture_output=True, text=True)

    helped = run("--help")
    assert helped.returncode == 0, helped
    assert helped.stdout.startswith("usage: typvue_makelog"), helped.stdout
    for profile in ("writer", "steady", "editing", "edited", "pathological"):
        assert profile in helped.stdout, profile
    assert helped.stderr == "", helped.stderr
    for bad in (["--entries", "10", os.path.join(work, "x.log"), "--profile", "nonsense"],
                ["--entries", "10", os.path.join(work, "x.log"), "--bogus"],
                ["--entries", "10", "--keystrokes-only"],
                ["--study", os.path.join(work, "s"), "--minutes", "9-3"],
                ["--nonsense"]):
        r = run(*bad)
        assert r.returncode == 2, (bad, r)
        assert "usage: typvue_makelog" in r.stderr, (bad, r.stderr)
        assert not os.path.exists(os.path.join(work, "x.log")), bad

    def figures(path):
        out = subprocess.run([stats, "--json", path], check=True, capture_output=True).stdout
        return json.loads(out)

    def read(path):
        with open(path, "rb") as f:
            return f.read()

    for profile in ("writer", "steady", "editing", "edited"):
        path = os.path.join(work, profile + ".log")
        assert run("--entries", "3000", path, "--profile", profile).returncode == 0
        got = figures(path)
        assert got["keystrokes"] + got["comments"] == 3000, (profile, got["keystrokes"], got["comments"])
        keys = os.path.join(work, profile + "-keys.log")
        assert run("--entries", "3000", keys, "--profile", profile, "--keystrokes-only").returncode == 0
        got = figures(keys)
        assert (got["keystrokes"], got["comments"]) == (3000, 0), (profile, got["keystrokes"], got["comments"])

    # The writer model: one seed, one log; another seed, another.
    a, b, c = (os.path.join(work, name) for name in ("a.log", "b.log", "c.log"))
    run("--entries", "5000", a, "--seed", "3", "--words", "built-in")
    run("--entries", "5000", b, "--seed", "3", "--words", "built-in")
    run("--entries", "5000", c, "--seed", "4", "--words", "built-in")
    assert read(a) == read(b), "the same seed gave other bytes"
    assert read(a) != read(c), "another seed gave the same bytes"

    # The edited log: random keys, a fifth of them arrows, a tenth Backspace, the rest letters,
    # Space and Enter; seeded like the writer model.
    edited = [os.path.join(work, name) for name in ("e3.log", "e3again.log", "e4.log")]
    for path, seed in zip(edited, ("3", "3", "4")):
        assert run("--entries", "40000", path, "--profile", "edited", "--seed", seed).returncode == 0
    assert read(edited[0]) == read(edited[1]), "the same seed gave another edited log"
    assert read(edited[0]) != read(edited[2]), "another seed gave the same edited log"
    got = figures(edited[0])
    k = got["keys"]
    assert (got["keystrokes"], got["comments"]) == (40000, 0), got
    assert abs(k["navigation"] / 40000 - 0.2) < 0.01, k
    assert abs(k["backspace"] / 40000 - 0.1) < 0.01, k
    assert k["text"] + k["navigation"] + k["backspace"] == 40000, k
    assert 0 < got["text"]["lines"] - 1 < got["text"]["characters"] / 10, got["text"]

    # A session of the model revises as writers do, inside the text as well as at its end.
    got = figures(os.path.join(work, "writer.log"))
    assert got["keys"]["delete"] > 0 and got["keys"]["navigation"] > 0, got["keys"]
    r = got["revisions"]
    assert r["insertions"] > 0 and r["deletions"] > r["leadingEdgeDeletions"] > 0, r
    assert got["pauses"]["count"] > 0, got["pauses"]

    # The pathological shapes are bench/pathological_logs.py's, byte for byte.
    mine, theirs = os.path.join(work, "patho-mine"), os.path.join(work, "patho-theirs")
    os.makedirs(theirs)
    assert run("--entries", "20000", mine, "--profile", "pathological").returncode == 0
    subprocess.run([sys.executable, pathological, theirs, "20000"], check=True)
    names = sorted(os.listdir(theirs))
    assert sorted(os.listdir(mine)) == names, (os.listdir(mine), names)
    for name in names:
        assert read(os.path.join(mine, name)) == read(os.path.join(theirs, name)), name
    print(f"typvue_makelog: usage, entry counts, seeds and the {len(names)} pathological logs")


if __name__ == "__main__":
    main()
