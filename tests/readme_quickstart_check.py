"""Runs the README's quick start as a reader in a fresh clone would, and checks that its
set-up commands are the ones the project's own machinery uses.

    readme_quickstart_check.py SOURCE BUILD WORKDIR

The quick start marks each block with a line `<!-- quickstart: NAME -->` before it: `run`
(install, configure, build, report the example), `test` (install and the whole test
workflow), `one-log` (a summary and a page), `study` (a generated study's --sessions) and
`pandas` (that table read by pandas). Every code block of the section is marked, so nothing it
shows goes untried.

The heavy parts are checked as text: `test` must be the command `.ci/run` runs as the README's
test command, and `run`'s install, configure and build must be the presets' (the build's
targets naming every program the quick start then runs from build/). Everything after them
runs with bash in WORKDIR/clone, which holds the repository's tracked files alone (a fresh
clone's) and whose build/ is BUILD, already built. The outputs are held to what was written
independently of the program: the example's report from tools/makelog, its summary from the
account of the definitions (tests/stats_oracle.py), and the counts the quick start names.
"""

import csv
import json
import os
import re
import shutil
import subprocess
import sys

MARKER = re.compile(r"^<!-- quickstart: ([a-z-]+) -->$")
NAMES = ["run", "test", "one-log", "study", "pandas"]


def fail(why):
    sys.exit(f"README.md quick start: {why}")


def section(readme):
    lines = open(readme, encoding="utf-8").read().split("\n")
    try:
        start = lines.index("## Quick start")
    except ValueError:
        fail("no '## Quick start' section")
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("## ")), len(lines))
    return lines[start + 1:end]


def blocks(lines):
    """The marked blocks by name, dedented, and the number of code blocks in all."""
    found, code_blocks, previous_blank = {}, 0, True
    for at, line in enumerate(lines):
        if line.startswith("    ") and previous_blank:
            code_blocks += 1
        previous_blank = line.strip() == ""
        marker = MARKER.match(line)
        if not marker:
            continue
        body = []
        for following in lines[at + 2:]:
            if following.strip() == "":
                body.append("")
            elif following.startswith("    "):
                body.append(following[4:])
            else:
                break
        code = "\n".join(body).strip("\n")
        if lines[at + 1].strip() != "" or not code or marker.group(1) in found:
            fail(f"block {marker.group(1)!r} empty, not after a blank line, or marked twice")
        found[marker.group(1)] = code + "\n"
    if list(found) != NAMES:
        fail(f"blocks {list(found)}, expected {NAMES} in that order")
    if code_blocks != len(NAMES):
        fail(f"{code_blocks} code blocks, of which only {len(NAMES)} are marked")
    return found


def ci_test_command(source):
    text = open(os.path.join(source, ".ci", "run"), encoding="utf-8").read()
    found = re.search(r"^\s*test_command='([^']*)'$", text, re.M)
    if not found or 'bash -c "$test_command"' not in text:
        fail(".ci/run no longer runs a test_command")
    return found.group(1)


def check_set_up(source, build, found):
    test = found["test"].strip()
    if "\n" in test or test != ci_test_command(source):
        fail(f"test command {test!r} is not the one .ci/run runs")
    if not test.startswith("tools/install-deps test && "):
        fail("the test command does not install the test purpose first")
    run = found["run"].strip()
    parts = run.split(" && ")
    if "\n" in run or len(parts) < 4:
        fail(f"run command {run!r} is not one line of install && configure && build && run")
    if parts[0] != "tools/install-deps run":
        fail(f"run command starts {parts[0]!r}")
    presets = json.load(open(os.path.join(source, "CMakePresets.json"), encoding="utf-8"))
    default = {p["name"]: p for p in presets["configurePresets"]}["default"]
    if parts[1] != "cmake --preset default" or default["binaryDir"] != "${sourceDir}/build":
        fail("the run command's configure is not the default preset into build/")
    build_prefix = "cmake --build --preset default --target "
    if not parts[2].startswith(build_prefix):
        fail(f"the run command's build is {parts[2]!r}")
    targets = parts[2][len(build_prefix):].split()
    installer = open(os.path.join(source, "tools", "install-deps"), encoding="utf-8").read()
    for purpose in ("run", "test"):
        if not re.search(rf"^\s+{purpose}\) wanted\+=", installer, re.M):
            fail(f"tools/install-deps has no purpose {purpose!r}")
    # Every program the run command and the one log's block take from build/ is one it builds;
    # the study's typvue_makelog comes with the tests.
    tail = " && ".join(parts[3:])
    used = set(re.findall(r"\bbuild/([A-Za-z0-9_-]+)", tail + found["one-log"]))
    if not used or not used <= set(targets):
        fail(f"programs {sorted(used)} run, but the build makes {targets}")
    for program in used | {"typvue_makelog"}:
        if not os.access(os.path.join(build, program), os.X_OK):
            fail(f"build/{program} was not built")
    return tail


def fresh_clone(source, clone):
    """The tracked files of the repository (all of it where it is no git checkout), with the
    build folder as build/."""
    shutil.rmtree(clone, ignore_errors=True)
    try:
        listed = subprocess.run(["git", "-C", source, "ls-files", "-z"], capture_output=True)
    except OSError:  # no git on this machine: a tree copied in or unpacked
        listed = None
    if listed is not None and listed.returncode == 0:
        for name in listed.stdout.decode("utf-8").split("\0"):
            if name and os.path.isfile(os.path.join(source, name)):
                os.makedirs(os.path.dirname(os.path.join(clone, name)), exist_ok=True)
                shutil.copy2(os.path.join(source, name), os.path.join(clone, name))
    else:
        shutil.copytree(source, clone, ignore=shutil.ignore_patterns("build*", ".git"))


def bash(code, clone):
    print(f"--- {code}", flush=True)
    done = subprocess.run(["bash", "-euo", "pipefail", "-c", code], cwd=clone,
                          capture_output=True)
    if done.returncode != 0:
        sys.stderr.buffer.write(done.stderr)
        fail(f"{code!r} exited with {done.returncode}")
    return done.stdout


def main():
    source, build, workdir = (os.path.abspath(a) for a in sys.argv[1:4])
    found = blocks(section(os.path.join(source, "README.md")))
    tail = check_set_up(source, build, found)
    clone = os.path.join(workdir, "clone")
    fresh_clone(source, clone)
    os.symlink(build, os.path.join(clone, "build"))
    examples = os.path.join(source, "examples")

    # The report's title names the log as typed, a-z uppercased; day1.report is the report of
    # the log named from its own folder.
    report = bash(tail, clone)
    named = re.search(r"\bbuild/typvue (\S+)$", tail)
    if not named:
        fail("the run command does not end in build/typvue LOG")
    expected = open(os.path.join(examples, "day1.report"), "rb").read().replace(
        b"using DAY1.LOG\r\n", b"using " + named.group(1).upper().encode() + b"\r\n", 1)
    if report != expected:
        fail("the run command's report is not the example's report")

    summary = bash(found["one-log"], clone)
    if summary != open(os.path.join(examples, "day1.stats.summary"), "rb").read():
        fail("the summary is not the account of the definitions' summary of the example")
    page = open(os.path.join(clone, "day1.html"), encoding="utf-8").read()
    if not page.startswith("<!DOCTYPE html>") or "<title>examples/day1.log</title>" not in page:
        fail("day1.html is no page titled with the log's path as given")

    bash(found["study"], clone)
    logs = [name for _, _, names in os.walk(os.path.join(clone, "study"))
            for name in names if name.lower().endswith(".log")]
    rows = open(os.path.join(clone, "sessions.csv"), encoding="utf-8").read().splitlines()
    if len(logs) != 50 or len(rows) != 51 or not rows[0].startswith("file,"):
        fail(f"{len(logs)} logs and {len(rows)} lines of sessions.csv, not 50 and a header")
    # A page a log below pages/, at its path below study/, and the index linking to each.
    pages = sorted(os.path.relpath(os.path.join(folder, name), os.path.join(clone, "pages"))
                   for folder, _, names in os.walk(os.path.join(clone, "pages")) for name in names)
    below = sorted(os.path.relpath(os.path.join(folder, name), os.path.join(clone, "study")) + ".html"
                   for folder, _, names in os.walk(os.path.join(clone, "study")) for name in names
                   if name.lower().endswith(".log"))
    index = open(os.path.join(clone, "pages", "index.html"), encoding="utf-8").read()
    if pages != sorted(below + ["index.html"]) or any(f'href="{page}"' not in index for page in below):
        fail("pages/ is not a page a log at its path below study/ and an index linking to each")

    print(f"--- pandas\n{found['pandas']}", flush=True)
    done = subprocess.run([sys.executable, "-c", found["pandas"]], cwd=clone,
                          capture_output=True, text=True)
    if done.returncode != 0:
        sys.stderr.write(done.stderr)
        fail("the pandas block failed")
    print(done.stdout)
    # pandas counts the cells that hold a value; so does the csv module, independently.
    with open(os.path.join(clone, "sessions.csv"), newline="", encoding="utf-8") as table:
        cells = list(csv.DictReader(table))
    expected = [float(sum(row[column] != "" for row in cells))
                for column in ("keystrokesPerMinute", "pauses", "productProcessRatio")]
    counts = next(([float(cell) for cell in line.split()[1:]] for line in done.stdout.splitlines()
                   if line.startswith("count")), [])
    if counts != expected:
        fail(f"pandas counted {counts[1:]} values, the table holds {expected}")
    shutil.rmtree(clone)


if __name__ == "__main__":
    main()
