#!/usr/bin/env python3
"""The desktop program driven as a user does, under Xvfb with openbox.

    run_scenarios.py FURNACE EXPECTED-LINES [SCENARIO...] [--shots DIR]

Each scenario is one function below; it starts the program in a fresh
working folder on a fresh display. Prints "N passed, N failed".
"""

import os
import subprocess
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (BUTTON1, BUTTON3, BUTTON4, FORM2, LIST_ROW, TITLE, Desktop, Failure,
                     MainWindow, button_at_bottom_right, buttons_of, section_field, wait_for)


def expected_bytes(lines):
    return b"".join(line.encode("cp1251") + b"\r\n" for line in lines)


def exported(d, main, expected=None, timeout=20.0):
    """Clicks the export until 1.txt holds what a finished run gives."""
    target = d.path("1.txt")

    def probe():
        if os.path.exists(target):
            os.remove(target)
        main.click(BUTTON4)
        try:
            return wait_for("1.txt", lambda: os.path.exists(target) and open(target, "rb").read(),
                            timeout=2)
        except Failure:
            return None
    data = wait_for("the export", probe, timeout)
    if expected is not None and data != expected:
        raise Failure("1.txt differs from the expected bytes (%d bytes, expected %d)"
                      % (len(data), len(expected)))
    return data


def check(condition, what):
    if not condition:
        raise Failure(what)


def type_into_section_field(d, main, section, kind, text):
    main.click(BUTTON1)
    form2 = d.wait_window(FORM2)
    d.wait_active(form2)
    x, y = section_field(section, kind)
    d.click(form2, x, y)
    d.key("ctrl+a")
    d.type(text)
    d.key("Escape")  # hides the constants window
    d.wait_gone(form2)


def type_k(d, main, text):
    """Types K in the global constants window, opened by its button."""
    main.click((410, 67))
    form3 = d.wait_window("Глобальные константы")
    d.wait_active(form3)
    d.click(form3, 8 + 36 + 22, 8 + 61 + 10)
    d.key("ctrl+a")
    d.type(text)
    d.key("Escape")
    d.wait_gone(form3)


def close_box_by(d, how):
    box = d.wait_window(TITLE)
    d.wait_active(box)
    if how == "mouse":
        x, y = button_at_bottom_right(d, box)
        d.click(box, x, y)
    else:
        d.key(how)
    d.wait_gone(box, timeout=5)


# -- scenarios ---------------------------------------------------------------

def default_run_and_export(d, lines):
    """(a) The default run, exported: 1.txt byte for byte."""
    main = MainWindow(d, d.start())
    main.click(BUTTON3)
    exported(d, main, expected_bytes(lines))
    check(main.status_text() == "Готово: строк 184", "status after the default run")


def bad_field_then_corrected(d, lines):
    """(b) A bad section text -> the box -> OK with the mouse -> the section
    window with the field selected -> corrected by typing -> run -> export."""
    main = MainWindow(d, d.start())
    type_into_section_field(d, main, 5, "L", "0,2x")
    main.click(BUTTON3)
    box = d.wait_window(TITLE)
    d.screenshot("error-box.png")
    close_box_by(d, "mouse")
    form2 = d.wait_window(FORM2, timeout=5)
    d.wait_active(form2)
    # The field's text is selected and has the focus: typing replaces it.
    d.type("10")
    d.key("Escape")
    d.wait_gone(form2)
    main.click(BUTTON3)
    # The earlier run left the lines of sections 1..4 before the error.
    first = [l for l in lines if int(l.split(".")[0].split()[1]) < 5]
    exported(d, main, expected_bytes(first + lines))


def model_error_named_in_status(d, lines):
    """(c) A model error -> the box -> Return -> the status line names the
    section and the step."""
    main = MainWindow(d, d.start())
    for section in (3, 27, 40):
        type_into_section_field(d, main, section, "D", "40")
    type_k(d, main, "100")
    main.click(BUTTON3)
    close_box_by(d, "Return")
    status = main.status_text()
    d.screenshot("status-after-model-error.png")
    check(status == "Секция 3, шаг 3: Invalid floating point operation.", "status: " + status)


def long_run_stopped(d, lines):
    """(d) A long run -> the progress window -> "Прервать" with the mouse ->
    the export holds the lines so far."""
    main = MainWindow(d, d.start())
    type_k(d, main, "200000")
    main.click(BUTTON3)
    progress = d.wait_window(TITLE, timeout=10)
    # A second "считать" meanwhile, by click and by keys (to the progress
    # window, which has the focus, and to the main window), does nothing, and
    # does not stop the run either.
    main.click(BUTTON3)
    d.key("Return", "space")
    d._run(["xdotool", "key", "--window", str(main.w), "Return", "space"])
    # The menus take no click either: no menu opens.
    shown = set(d.windows())
    d.click(main.w, 20, main.top // 2)
    time.sleep(2.5)
    check(set(d.windows()) <= shown, "a menu opened during the run")
    progress = d.find_window(TITLE)
    check(progress is not None, "the run goes on")
    d.screenshot("progress.png")
    x, y = button_at_bottom_right(d, progress)
    d.click(progress, x, y)
    d.wait_gone(progress, timeout=10)
    status = main.status_text()
    check(status.startswith("Прервано: секция "), "status: " + status)
    # The export holds the lines so far: the first lines of the default run
    # (K only changes where a section's lines end).
    data = exported(d, main)
    got = data.decode("cp1251").split("\r\n")[:-1]
    check(len(got) < 1000 and all(l.startswith("Секция ") for l in got),
          "the lines so far: %d" % len(got))
    # No second run followed.
    time.sleep(1)
    check(d.find_window(TITLE) is None, "a queued run started")


def error_box_closes_by_escape_and_close_button(d, lines):
    """The error box after a run closes with Escape and with its close button
    (OK with the mouse and Return: the scenarios above)."""
    main = MainWindow(d, d.start())
    type_into_section_field(d, main, 20, "D", "x")
    main.click(BUTTON3)
    close_box_by(d, "Escape")
    form2 = d.wait_window(FORM2, timeout=5)
    d.key("Escape")
    d.wait_gone(form2)
    main.click(BUTTON3)
    box = d.wait_window(TITLE)
    d.wait_active(box)
    d.click_close_button(box)
    d.wait_gone(box, timeout=5)
    d.wait_window(FORM2, timeout=5)


def quit_during_a_run(d, lines):
    """Ctrl+Q in the progress window stops the run and ends the program."""
    main = MainWindow(d, d.start())
    type_k(d, main, "200000")
    main.click(BUTTON3)
    progress = d.wait_window(TITLE, timeout=10)
    d.wait_active(d.find_window(TITLE))
    d.key("ctrl+q")
    # The edited K is in no file: once the run has stopped, the question
    # (a box of its own, after the progress window), "Не сохранять".
    question = d.wait_new_window(TITLE, [progress], timeout=20)
    d.wait_active(question)
    time.sleep(0.3)  # drawn
    click_save_answer(d, question, "Не сохранять")
    wait_for("the program to end", lambda: not d.running(), timeout=20)
    check(d.app.returncode == 0, "exit status %s" % d.app.returncode)


SAVE_ANSWERS = ["Сохранить", "Не сохранять", "Отмена"]


def save_question(d):
    """Waits for the question before edits are lost, in front and drawn."""
    question = d.wait_window(TITLE)
    d.wait_active(question)
    time.sleep(0.3)  # drawn
    return question


def click_save_answer(d, box, answer):
    """Clicks one of the three buttons of the question before edits are lost."""
    buttons = buttons_of(d, box)
    check(len(buttons) == 3, "the question has %d buttons, not 3" % len(buttons))
    d.click(box, *buttons[SAVE_ANSWERS.index(answer)])


def unsaved_edits_asked_on_quit(d, lines):
    """(d) A constants set saved through the file dialog by typing its name,
    a field edited, Ctrl+Q -> the question -> "Отмена" keeps the program (as
    after the window manager's close); Ctrl+Q again -> "Не сохранять" ends
    it, the file as saved."""
    main = MainWindow(d, d.start())
    d.wait_active(main.w)
    d.key("ctrl+s")
    dialog = d.wait_window("Сохранить константы")
    d.wait_active(dialog)
    d.type("set.txt")
    d.key("Return")
    saved = wait_for("set.txt", lambda: os.path.exists(d.path("set.txt")) and
                     open(d.path("set.txt"), "rb").read())
    check(b"\nK=4\n" in saved, "set.txt holds the default K")
    d.wait_window("сама прога — set.txt")
    main.click((410, 67))  # "Константы изделия"; K has the focus
    d.wait_active(d.wait_window("Глобальные константы"))
    d.type("7")
    d.wait_window("сама прога — set.txt*")
    d.key("Escape")  # hides the constants window; the main window is active
    d.wait_active(main.w)

    d.key("ctrl+q")
    question = save_question(d)
    click_save_answer(d, question, "Отмена")
    d.wait_gone(question)
    time.sleep(0.5)
    check(d.running(), "the program still runs after \"Отмена\"")
    check(d.find_window("сама прога — set.txt*") is not None, "the main window is still there")
    subprocess.run(["wmctrl", "-i", "-c", str(main.w)], env=d.env, check=True)
    question = d.wait_window(TITLE)
    d.wait_active(question)
    d.key("Escape")
    d.wait_gone(question)
    time.sleep(0.5)
    check(d.running(), "the program still runs after its window's close and \"Отмена\"")

    d.key("ctrl+q")
    question = save_question(d)
    click_save_answer(d, question, "Не сохранять")
    wait_for("the program to end", lambda: not d.running(), timeout=20)
    check(d.app.returncode == 0, "exit status %s" % d.app.returncode)
    check(open(d.path("set.txt"), "rb").read() == saved, "set.txt as saved")


def quit_from_constants_windows(d, lines):
    """Ctrl+Q in a field of a constants window asks the question before the
    edits are lost: "Отмена" keeps the program (and the window); Ctrl+Q in
    the other constants window, "Не сохранять", ends it with status 0."""
    main = MainWindow(d, d.start())
    main.click(BUTTON1)
    form2 = d.wait_window(FORM2)
    d.wait_active(form2)
    d.click(form2, *section_field(7, "D"))
    d.key("ctrl+a")
    d.type("12")
    d.key("ctrl+q")
    question = save_question(d)
    d.screenshot("quit-question-from-section-constants.png")
    click_save_answer(d, question, "Отмена")
    d.wait_gone(question)
    d.wait_active(form2)
    check(d.running(), "the program still runs after \"Отмена\"")
    d.key("Escape")  # hides the section constants window
    d.wait_gone(form2)

    main.click((410, 67))  # "Константы изделия"; K has the focus
    d.wait_active(d.wait_window("Глобальные константы"))
    d.type("5")
    d.key("ctrl+q")
    question = save_question(d)
    click_save_answer(d, question, "Не сохранять")
    wait_for("the program to end", lambda: not d.running(), timeout=20)
    check(d.app.returncode == 0, "exit status %s" % d.app.returncode)


def cpu_seconds(d):
    """The CPU time the program has used so far, its threads' included."""
    with open("/proc/%d/stat" % d.app.pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def cpu_used_in(d, seconds):
    before = cpu_seconds(d)
    time.sleep(seconds)
    return cpu_seconds(d) - before


def chart_closed_stops_its_computation(d, lines):
    """Closing "Температуры секции" by the window manager while it computes a
    heavy section stops the computation (the program's CPU time stops
    growing); opened again it computes anew, and Ctrl+Q there ends the
    program meanwhile."""
    main = MainWindow(d, d.start())
    # Half a minute or more of work on every core, in short steps.
    type_into_section_field(d, main, 1, "D", "6000")
    type_into_section_field(d, main, 1, "T", "0")
    main.click(BUTTON3)
    progress = d.wait_window(TITLE, timeout=10)
    x, y = button_at_bottom_right(d, progress)
    d.click(progress, x, y)
    d.wait_gone(progress, timeout=20)
    check(main.status_text().startswith("Прервано: секция 1"), "the run was stopped")

    def open_chart():
        main.click(LIST_ROW)  # the main window to the front (the list is empty)
        d.wait_active(main.w)
        d.key("ctrl+g")
        chart = d.wait_window("Температуры секции")
        d.wait_active(chart)
        wait_for("the section's computation", lambda: cpu_used_in(d, 1.0) > 0.5, timeout=10)
        return chart

    chart = open_chart()
    d.screenshot("section-chart-computing.png")
    subprocess.run(["wmctrl", "-i", "-c", str(chart)], env=d.env, check=True)
    d.wait_gone(chart)
    wait_for("the computation to stop", lambda: cpu_used_in(d, 1.0) < 0.2, timeout=10)
    check(d.running(), "the program still runs")

    chart = open_chart()
    d.key("ctrl+q")
    question = save_question(d)
    click_save_answer(d, question, "Не сохранять")
    wait_for("the program to end", lambda: not d.running(), timeout=20)
    check(d.app.returncode == 0, "exit status %s" % d.app.returncode)


def double_click_opens_section_chart(d, lines):
    """(e) A double click on a report line opens "Температуры секции"; its
    picture is saved through the file dialog by typing a name."""
    main = MainWindow(d, d.start())
    main.click(BUTTON3)
    exported(d, main, expected_bytes(lines))
    main.click(LIST_ROW, repeat=2)
    chart = d.wait_window("Температуры секции")
    d.wait_active(chart)
    # "Сохранить изображение…" by its shortcut-free button: reach it with Tab
    # is fragile, so click it: the top row, third button from the right.
    width, _ = d.geometry(chart)
    deadline = time.monotonic() + 20
    dialog = None
    while dialog is None and time.monotonic() < deadline:
        d.click(chart, width - 260, 22)
        try:
            dialog = d.wait_window("Сохранить изображение", timeout=3)
        except Failure:
            pass
    check(dialog is not None, "the save dialog opened")
    d.wait_active(dialog)
    d.key("ctrl+a")
    d.type(d.path("section-1-picture.png"))
    d.key("Return")
    d.wait_gone(dialog)
    png = wait_for("the picture", lambda: os.path.exists(d.path("section-1-picture.png")) and
                   open(d.path("section-1-picture.png"), "rb").read())
    check(png.startswith(b"\x89PNG"), "a PNG file")


SCENARIOS = [default_run_and_export, bad_field_then_corrected, model_error_named_in_status,
             long_run_stopped, error_box_closes_by_escape_and_close_button, quit_during_a_run,
             double_click_opens_section_chart, unsaved_edits_asked_on_quit,
             quit_from_constants_windows, chart_closed_stops_its_computation]


def main(argv):
    shots = None
    if "--shots" in argv:
        i = argv.index("--shots")
        shots = argv[i + 1]
        del argv[i:i + 2]
    program, expected = os.path.abspath(argv[1]), argv[2]
    wanted = argv[3:]
    lines = open(expected, encoding="utf-8").read().splitlines()
    passed = failed = 0
    for scenario in SCENARIOS:
        if wanted and scenario.__name__ not in wanted:
            continue
        started = time.monotonic()
        try:
            with Desktop(program, log_dir=shots) as d:
                try:
                    scenario(d, lines)
                finally:
                    if shots is None and os.environ.get("FURNACE_ACCEPTANCE_SHOTS"):
                        pass
            passed += 1
            print("PASS %s (%.1f s)" % (scenario.__name__, time.monotonic() - started), flush=True)
        except Exception:
            failed += 1
            print("FAIL %s" % scenario.__name__, flush=True)
            traceback.print_exc()
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 and passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
