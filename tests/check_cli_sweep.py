#!/usr/bin/env python3
"""furnace-cli --sweep against separate runs of the same constants: every
row (lines, first source and time, earliest and latest time, the digest of
the lines, the error) is what a run of that value alone gives, a value whose
run ends in an error included; and the parts of --part=I/N, sorted as --help
says, are byte for byte the whole study.

Usage: check_cli_sweep.py FURNACE-CLI
"""
import csv
import io
import os
import re
import subprocess
import sys
import tempfile

CLI = os.path.abspath(sys.argv[1])
SECTION = re.compile(r"^Секция (\d+)\.(?: Источник|источник)=(.*)\.включился=(.*)$")
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def fnv(lines):
    h = 0xCBF29CE484222325
    for line in lines:
        for b in line.encode() + b"\n":
            h = ((h ^ b) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return "%016x" % h


def cli(*args, cwd=None):
    return subprocess.run([CLI, "--decimal-separator=,", *args], capture_output=True, cwd=cwd)


def alone(name, value, folder):
    """Section by section what one run of NAME=value gives: its lines and its error."""
    path = os.path.join(folder, "alone.txt")
    with open(path, "w", encoding="utf-8") as f:
        f.write("%s=%s\n" % (name, value))
    run = cli("--threads=1", path)
    lines = {n: [] for n in range(1, 43)}
    for line in run.stdout.decode().splitlines():
        lines[int(SECTION.match(line).group(1))].append(line)
    error = run.stderr.decode().splitlines()[-1] if run.returncode == 1 else ""
    return lines, error


def point(text):
    return text.replace(",", ".")


with tempfile.TemporaryDirectory() as folder:
    # K = x stops at the globals, D5 = 9000 in section 5, D5 = x in section 5.
    for name, values, error_section in (("K", ["4", "x", "0", "12"], {"x": 0}),
                                        ("D5", ["5", "9000", "0", "x"], {"9000": 5, "x": 5})):
        study = cli("--threads=3", "--sweep=%s=%s" % (name, ";".join(values)))
        check(study.returncode == 0, "%s: status %d, %s" % (name, study.returncode, study.stderr))
        rows = list(csv.reader(io.StringIO(study.stdout.decode())))
        check(rows[0] == ["variant", "section", name, "status", "lines", "first_source", "first_time",
                          "earliest_time", "latest_time", "digest", "error"], "%s: header %s" % (name, rows[0]))
        rows = rows[1:]
        check(len(rows) == 42 * len(values), "%s: %d rows" % (name, len(rows)))
        for i, value in enumerate(values):
            lines, error = alone(name, value, folder)
            failed = error_section.get(value)
            for n in range(1, 43):
                row = rows[42 * i + n - 1]
                what = "%s=%s section %d: %s" % (name, value, n, row)
                section = lines[n]
                times = [SECTION.match(l).group(3) for l in section]
                status = "ok" if failed is None or n < failed else "error" if n == failed else "not reached"
                want = [str(i + 1), str(n), value, status]
                if status == "not reached":
                    want += [""] * 6
                else:
                    first = SECTION.match(section[0]) if section else None
                    want += [str(len(section)),
                             point(first.group(2)) if first else "", point(first.group(3)) if first else "",
                             point(min(times, key=lambda t: float(point(t)))) if times else "",
                             point(max(times, key=lambda t: float(point(t)))) if times else "",
                             fnv(section)]
                want.append(error)
                check(row == want, what + " != " + str(want))
        check(any(r[10] for r in rows), name + ": no variant ended in an error")

    # The parts, sorted as --help says, are the whole study.
    whole = cli("--threads=4", "--sweep=K=4:40:4", "--output=whole.csv", cwd=folder)
    check(whole.returncode == 0, "whole study: %s" % whole.stderr)
    for i in (1, 2, 3):
        part = cli("--threads=2", "--sweep=K=4:40:4", "--part=%d/3" % i, "--output=part-%d.csv" % i, cwd=folder)
        check(part.returncode == 0, "part %d: %s" % (i, part.stderr))
    joined = subprocess.run("LC_ALL=C sort -t, -k1,1n -k2,2n part-*.csv", shell=True, cwd=folder,
                            capture_output=True).stdout
    with open(os.path.join(folder, "whole.csv"), "rb") as f:
        whole_bytes = f.read()
    check(whole_bytes.count(b"\n") == 1 + 42 * 10, "whole study has %d rows" % whole_bytes.count(b"\n"))
    check(joined == whole_bytes, "the sorted parts differ from the whole study")
    with open(os.path.join(folder, "part-2.csv"), "rb") as f:
        check(f.read().startswith(b"2,1,8,ok,"), "part 2 does not start with variant 2")

    # Refused: nothing runs, status 2.
    for args in (["--sweep=K=4,,8"], ["--sweep=Q=1"], ["--sweep=K=1:5:0"], ["--part=1/2"],
                 ["--sweep=K=1", "--part=3/2"], ["--sweep=K=1", "--history=2"]):
        run = cli(*args)
        check(run.returncode == 2 and not run.stdout, "%s: status %d" % (args, run.returncode))

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
