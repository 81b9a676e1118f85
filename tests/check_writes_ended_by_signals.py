#!/usr/bin/env python3
"""Writes ended by signals leave nothing beside the target.

- furnace-cli stopped by SIGTERM or SIGHUP during a long run ends as on
  Ctrl-C: status 128 + the signal, every line so far complete, on standard
  output or in the --output file; killed by SIGKILL, the old --output file
  stays whole.
- A process writing a large report through the programs' writer (the
  desktop program's export and "save as" path, with the default signal
  dispositions) ended by SIGINT, SIGTERM, SIGHUP or SIGKILL in the middle of
  the write leaves the old target whole and no other file in the folder.
- Where unnamed files cannot be made (a preloaded library refuses O_TMPFILE),
  a killed writer's hidden temporary file is removed by the next write into
  that folder, and a running writer's is not.
- The desktop program keeps the default action of SIGTERM and SIGHUP, so its
  export ends with the process and its unnamed file with it.

Each row says how much had been written when the signal came.

Usage: check_writes_ended_by_signals.py FURNACE-CLI WRITE-LARGE-REPORT NO-UNNAMED-FILES.so [FURNACE]
"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

LINE = re.compile(r"^Секция (1\. Источник|([2-9]|[1-3][0-9]|4[0-2])\.источник)=[-0-9,E+]+\.включился=[-0-9,E+]+$")
OLD = b"old content\r\n"
MB = 1024 * 1024


def default_signals():
    # As from a terminal, even when this test was started with some ignored.
    for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(s, signal.SIG_DFL)


def temporary_size(pid, folder):
    """Size of the file the process `pid` writes in `folder` (named or not), or -1."""
    try:
        fds = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        return -1
    for fd in fds:
        try:
            if os.readlink(f"/proc/{pid}/fd/{fd}").startswith(folder + "/"):
                return os.stat(f"/proc/{pid}/fd/{fd}").st_size
        except OSError:
            pass
    return -1


def wait_for_size(child, folder, size, limit=30):
    """Waits until the child's temporary file holds `size` bytes; returns them."""
    end = time.monotonic() + limit
    while time.monotonic() < end and child.poll() is None:
        written = temporary_size(child.pid, folder)
        if written >= size:
            return written
        time.sleep(0.005)
    return -1


def folder_listing(folder):
    return sorted(os.listdir(folder))


def cli_rows(cli, constants, failures):
    rows = []
    for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGKILL):
        for to_file in (False, True):
            if sig == signal.SIGKILL and not to_file:
                continue
            name = f"furnace-cli {'--output' if to_file else 'stdout'} {sig.name}"
            with tempfile.TemporaryDirectory() as folder, tempfile.TemporaryFile() as out:
                target = os.path.join(folder, "report.txt")
                with open(target, "wb") as f:
                    f.write(OLD)
                args = [cli, "--decimal-separator=,", "--quiet", constants]
                if to_file:
                    args.insert(1, f"--output={target}")
                child = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=out,
                                         stderr=subprocess.DEVNULL, preexec_fn=default_signals)
                # Some lines first: a quarter of a megabyte of them.
                if to_file:
                    written = wait_for_size(child, folder, MB // 4)
                else:
                    written = -1
                    end = time.monotonic() + 30
                    while time.monotonic() < end and os.fstat(out.fileno()).st_size < MB // 4:
                        time.sleep(0.005)
                    written = os.fstat(out.fileno()).st_size
                if child.poll() is not None or written < 0:
                    failures.append(f"{name}: ended before the signal")
                    child.kill()
                    child.wait()
                    continue
                child.send_signal(sig)
                try:
                    status = child.wait(timeout=60)
                except subprocess.TimeoutExpired:
                    child.kill()
                    status = "hung"
                expected = -9 if sig == signal.SIGKILL else 128 + sig
                if status != expected:
                    failures.append(f"{name}: status {status}, expected {expected}")
                if folder_listing(folder) != ["report.txt"]:
                    failures.append(f"{name}: the folder holds {folder_listing(folder)}")
                with open(target, "rb") as f:
                    kept = f.read()
                if sig == signal.SIGKILL:
                    if kept != OLD:
                        failures.append(f"{name}: the old file changed ({len(kept)} bytes)")
                else:
                    if to_file and kept == OLD:
                        failures.append(f"{name}: the lines so far were not kept")
                    out.seek(0)
                    text = (kept if to_file else out.read()).decode("utf-8", "replace")
                    lines = text.split("\n")
                    bad = [l for l in lines[:-1] if not LINE.match(l)]
                    if not text.endswith("\n") or bad:
                        failures.append(f"{name}: incomplete lines, last {lines[-1][:60]!r}")
                rows.append((name, written))
    return rows


def writer_rows(writer, preload, failures):
    rows = []
    sigs = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGKILL)
    for unnamed in (True, False):
        for sig in sigs if unnamed else (signal.SIGTERM, signal.SIGKILL):
            name = f"writer {'O_TMPFILE' if unnamed else 'named fallback'} {sig.name}"
            env = dict(os.environ)
            if not unnamed:
                env["LD_PRELOAD"] = preload
            with tempfile.TemporaryDirectory() as folder:
                target = os.path.join(folder, "1.txt")
                with open(target, "wb") as f:
                    f.write(OLD)
                child = subprocess.Popen([writer, target, "512"], env=env,
                                         preexec_fn=default_signals)
                written = wait_for_size(child, folder, 64 * MB)
                if child.poll() is not None or written < 0:
                    failures.append(f"{name}: the write ended before the signal")
                    child.kill()
                    child.wait()
                    continue
                child.send_signal(sig)
                status = child.wait(timeout=60)
                if status != -sig:
                    failures.append(f"{name}: status {status}, expected {-sig}")
                with open(target, "rb") as f:
                    if f.read() != OLD:
                        failures.append(f"{name}: the old file changed")
                left = folder_listing(folder)
                if unnamed and left != ["1.txt"]:
                    failures.append(f"{name}: the folder holds {left}")
                if not unnamed:
                    # The named file stays until the next write into the folder.
                    if len(left) != 2 or not re.fullmatch(r"\.furnace-\d+-.*\.tmp", left[0]):
                        failures.append(f"{name}: no hidden temporary file after the kill: {left}")
                    status = subprocess.run([writer, target, "0"], env=env).returncode
                    if status != 0 or folder_listing(folder) != ["1.txt"]:
                        failures.append(f"{name}: the next write left {folder_listing(folder)}")
                    elif os.path.getsize(target) != 0:
                        failures.append(f"{name}: the next write did not replace the file")
                rows.append((name, written))
    # A running writer's named file is not taken for a dead one's.
    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, LD_PRELOAD=preload)
        child = subprocess.Popen([writer, os.path.join(folder, "1.txt"), "512"], env=env,
                                 preexec_fn=default_signals)
        if wait_for_size(child, folder, MB) < 0:
            failures.append("named fallback, two writers: the first ended early")
        subprocess.run([writer, os.path.join(folder, "2.txt"), "0"], env=env)
        left = folder_listing(folder)
        child.kill()
        child.wait()
        if len(left) != 2 or left[1] != "2.txt" or not left[0].startswith(".furnace-"):
            failures.append(f"named fallback, two writers: the folder held {left}")
    return rows


def desktop_row(furnace, failures):
    """The desktop program catches neither SIGTERM nor SIGHUP."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    with tempfile.TemporaryDirectory() as home:
        env["HOME"] = home
        env["XDG_CONFIG_HOME"] = home
        child = subprocess.Popen([furnace], cwd=home, env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, preexec_fn=default_signals)
        # The signals it catches, read over its start-up and its first
        # seconds in the event loop.
        caught = None
        end = time.monotonic() + 2
        while time.monotonic() < end and child.poll() is None:
            try:
                with open(f"/proc/{child.pid}/status") as f:
                    mask = int(re.search(r"SigCgt:\s*([0-9a-f]+)", f.read()).group(1), 16)
            except (OSError, AttributeError):
                break
            caught = mask | (caught or 0)
            time.sleep(0.05)
        child.send_signal(signal.SIGTERM)
        status = child.wait(timeout=30)
        if caught is None:
            failures.append("desktop: did not start")
        else:
            for sig in (signal.SIGTERM, signal.SIGHUP):
                if caught & (1 << (sig - 1)):
                    failures.append(f"desktop: {sig.name} is caught, an export would outlive it")
        if status != -signal.SIGTERM:
            failures.append(f"desktop: status {status} after SIGTERM")
        if os.listdir(home) and any(n.startswith(".furnace-") for n in os.listdir(home)):
            failures.append(f"desktop: left {os.listdir(home)}")


def main():
    cli, writer, preload = (os.path.abspath(a) for a in sys.argv[1:4])
    furnace = os.path.abspath(sys.argv[4]) if len(sys.argv) > 4 and sys.argv[4] else ""
    failures = []
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        # A = 0, K = 9, D = 4 everywhere: millions of lines, about a minute.
        f.write("A=0\nK=9\n" + "".join(f"D{n}=4\n" for n in range(1, 43)))
        constants = f.name
    try:
        rows = cli_rows(cli, constants, failures) + writer_rows(writer, preload, failures)
        if furnace:
            desktop_row(furnace, failures)
    finally:
        os.unlink(constants)
    for name, written in rows:
        print(f"{name:40} signal after {written / MB:7.2f} MB")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
