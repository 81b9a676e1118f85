#!/usr/bin/env python3
"""furnace-cli under Ctrl-C, with standard error on a terminal: SIGINT during
a long run stops it with status 130 and every line written so far complete;
the progress line is drawn on the terminal and cleared at the end, and
--quiet draws nothing.

Usage: check_cli_interrupt.py FURNACE-CLI
"""
import os
import pty
import re
import select
import signal
import subprocess
import sys
import tempfile
import time

LINE = re.compile(r"^Секция (1\. Источник|([2-9]|[1-3][0-9]|4[0-2])\.источник)=[-0-9,E+]+\.включился=[-0-9,E+]+$")


def read_all(fd):
    data = b""
    while True:
        try:
            chunk = os.read(fd, 65536)
        except OSError:  # the terminal's other side has gone
            return data
        if not chunk:
            return data
        data += chunk


PROGRESS = re.compile(r"\rfurnace-cli: section \d+/42, \d+ lines, 0:01\x1b\[K")


def interrupted_run(cli, constants, extra, progress_expected):
    """Runs a long run and interrupts it: once the progress line shows its
    first second (or after 1.6 s with --quiet, which draws none); returns
    status, stdout, terminal."""
    master, slave = pty.openpty()
    with tempfile.TemporaryFile() as out:
        child = subprocess.Popen([cli, "--decimal-separator=,", *extra, constants],
                                 stdin=subprocess.DEVNULL, stdout=out, stderr=slave,
                                 # SIGINT as in a terminal, even when this
                                 # test was started with it ignored.
                                 preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
        os.close(slave)
        terminal = b""
        if progress_expected:
            # However loaded the machine, the signal comes while the run
            # is under way and has drawn its progress.
            deadline = time.monotonic() + 30
            while not PROGRESS.search(terminal.decode("utf-8", "replace")) and time.monotonic() < deadline:
                ready, _, _ = select.select([master], [], [], 0.1)
                if ready:
                    try:
                        terminal += os.read(master, 65536)
                    except OSError:
                        break
        else:
            time.sleep(1.6)
        child.send_signal(signal.SIGINT)
        try:
            status = child.wait(timeout=60)
        except subprocess.TimeoutExpired:
            child.kill()
            status = "hung"
        terminal += read_all(master)
        os.close(master)
        out.seek(0)
        return status, out.read(), terminal


def main():
    cli = sys.argv[1]
    failures = []
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        # A = 0, K = 9, D = 4 everywhere: millions of lines, about a minute.
        f.write("A=0\nK=9\n" + "".join(f"D{n}=4\n" for n in range(1, 43)))
        constants = f.name
    try:
        for extra, progress_expected in (([], True), (["--quiet"], False)):
            name = " ".join(extra) or "default"
            status, out, terminal = interrupted_run(cli, constants, extra, progress_expected)
            if status != 130:
                failures.append(f"{name}: status {status}, expected 130")
            text = out.decode("utf-8", "replace")
            lines = text.split("\n")
            if not text.endswith("\n") or len(lines) < 1000:
                failures.append(f"{name}: {len(lines)} lines, last {lines[-1][:80]!r}")
            bad = [l for l in lines[:-1] if not LINE.match(l)]
            if bad:
                failures.append(f"{name}: incomplete line {bad[0][:80]!r}")
            shown = terminal.decode("utf-8", "replace")
            if progress_expected:
                if not PROGRESS.search(shown):
                    failures.append(f"{name}: no progress line in {shown[:200]!r}")
                if not shown.endswith("\r\x1b[K"):
                    failures.append(f"{name}: progress not cleared: {shown[-80:]!r}")
            elif shown:
                failures.append(f"{name}: wrote {shown[:200]!r} to the terminal")
    finally:
        os.unlink(constants)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
