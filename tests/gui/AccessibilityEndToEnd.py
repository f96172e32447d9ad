#!/usr/bin/python3
"""The real desktop program on a virtual X display, read and driven through the accessibility tree
(AT-SPI), as a screen reader would: a fresh home, a book made by the command-line tool, the window
fitting the screen, every control named, a candidate row read by its move, and a move typed into the
move entry reaching the line. Exits 77 (skipped) when Xvfb, D-Bus or pyatspi are missing."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
# Roles a user operates; each must have a name a screen reader can say.
CONTROL_ROLES = {"push button", "toggle button", "check box", "radio button", "combo box", "slider",
                 "spin button", "text", "list", "table", "page tab list"}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--gui", required=True)
    parser.add_argument("--cli", required=True)
    args = parser.parse_args()
    for tool in ("Xvfb", "dbus-run-session", "dbus-send", "xdotool"):
        if shutil.which(tool) is None:
            print("skipped: %s is not installed" % tool)
            return SKIP
    if not os.path.exists("/usr/libexec/at-spi-bus-launcher"):
        print("skipped: at-spi2-core is not installed")
        return SKIP
    if subprocess.run(["/usr/bin/python3", "-c", "import pyatspi"], capture_output=True).returncode != 0:
        print("skipped: python3-pyatspi is not installed")
        return SKIP
    if os.environ.get("MARVEK_E2E_INNER") != "1":
        return outer(args)
    return inner(args)


def outer(args):
    """Starts the display and a session bus of our own, and runs inner() inside them."""
    scratch = tempfile.mkdtemp(prefix="marvek-e2e-")
    display = None
    server = None
    try:
        # Xvfb picks a free display itself and says which: no race with other tests' displays.
        read_end, write_end = os.pipe()
        # -noreset: a server that resets when its last client goes refuses the next one meanwhile.
        server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-noreset", "-screen", "0",
                                   "1600x1000x24", "-nolisten", "tcp"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as said:
            number = said.readline().strip()
        if not number:
            print("the virtual display did not start")
            return 1
        display = ":" + number
        # The accessibility registry gives up on a display that does not answer yet.
        end = time.time() + 30
        while subprocess.run(["xdotool", "getdisplaygeometry"], env=dict(os.environ, DISPLAY=display),
                             capture_output=True).returncode != 0:
            if time.time() > end or server.poll() is not None:
                print("the virtual display %s did not start" % display)
                return 1
            time.sleep(0.2)
        env = dict(os.environ, DISPLAY=display, HOME=scratch + "/home", XDG_CONFIG_HOME=scratch + "/config",
                   MARVEK_HOME=scratch + "/program", XDG_RUNTIME_DIR=scratch + "/run", MARVEK_E2E_INNER="1",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", MARVEK_E2E_SCRATCH=scratch)
        env.pop("QT_QPA_PLATFORM", None)
        for folder in ("home", "config", "program", "run"):
            os.makedirs(os.path.join(scratch, folder), mode=0o700)
        inner_command = ("/usr/libexec/at-spi-bus-launcher --launch-immediately & "
                         "exec /usr/bin/python3 %s --gui %s --cli %s"
                         % (sys.argv[0], args.gui, args.cli))
        result = subprocess.run(["dbus-run-session", "--", "sh", "-c", inner_command], env=env, timeout=240)
        return result.returncode
    finally:
        if server is not None:
            server.terminate()
            server.wait()
        shutil.rmtree(scratch, ignore_errors=True)


def run_cli(args, *words):
    result = subprocess.run([args.cli, *words], capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        raise SystemExit("marvek-cli %s failed: %s" % (" ".join(words), result.stderr))
    return result.stdout


def walk(node, depth=0):
    yield depth, node
    if depth > 25:
        return
    try:
        children = list(node)
    except Exception:
        return
    for child in children:
        if child is not None:
            yield from walk(child, depth + 1)


def find(root, role, name=None):
    for _, node in walk(root):
        try:
            if node.getRoleName() == role and (name is None or node.name == name):
                return node
        except Exception:
            continue
    return None


def wait_for(what, probe, timeout=60.0):
    end = time.time() + timeout
    while time.time() < end:
        found = probe()
        if found:
            return found
        time.sleep(0.5)
    raise AssertionError("timed out waiting for " + what)


def inner(args):
    import pyatspi

    scratch = os.environ["MARVEK_E2E_SCRATCH"]
    book = os.path.join(scratch, "home", "Openings")
    games = os.path.join(scratch, "games.pgn")
    with open(games, "w") as f:
        f.write('[Event "a"]\n\n1. e4 e5 2. Nf3 Nc6 *\n\n[Event "b"]\n\n1. d4 d5 2. c4 *\n')
    run_cli(args, "book", "create", book)
    run_cli(args, "book", "import", book, games)
    run_cli(args, "prefs", "set", "ShowWelcomeMessage", "no")
    # The program joins the accessibility bus only if it is there when it starts.
    def bus_ready():
        return subprocess.run(["dbus-send", "--session", "--dest=org.a11y.Bus", "--print-reply",
                               "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                              capture_output=True).returncode == 0
    wait_for("the accessibility bus", bus_ready, 60)
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
    errors = open(os.path.join(scratch, "program.err"), "w+")
    program = subprocess.Popen([args.gui, book + ".2MD"], env=env, stdout=subprocess.DEVNULL, stderr=errors)
    failures = []
    checked = 0
    try:
        def the_app():
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None and app.name == "Marvek":
                    return app
            return None

        app = wait_for("the program on the accessibility bus", the_app, 90)
        book_frame = wait_for("the book window", lambda: find(app, "frame", "Openings"), 60)

        # A fresh installation's main window takes four fifths of the screen, inside it.
        main_frame = find(app, "frame", "Marvek")
        extents = main_frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        print("main window: %d,%d %dx%d" % (extents.x, extents.y, extents.width, extents.height))
        if not (1200 <= extents.width <= 1300 and 760 <= extents.height <= 840
                and extents.x >= 0 and extents.y >= 0):
            failures.append("main window at %d,%d size %dx%d, not four fifths of 1600x1000 centred"
                            % (extents.x, extents.y, extents.width, extents.height))

        # Every control a user operates has a name.
        for _, node in walk(app):
            try:
                role = node.getRoleName()
                if role not in CONTROL_ROLES or not node.getState().contains(pyatspi.STATE_SHOWING):
                    continue
                checked += 1
                if not node.name:
                    parent = node.parent
                    failures.append("a %s without a name (in %s %r)"
                                    % (role, parent.getRoleName(), parent.name))
            except Exception:
                continue

        # The candidate rows are read by their moves, with the rest as their description.
        candidates = find(book_frame, "list", "Candidate moves")
        if candidates is None:
            failures.append("no list named \"Candidate moves\"")
        else:
            moves = sorted(child.name for child in candidates if child is not None)
            print("candidate rows: %s" % ", ".join(moves))
            if moves != ["d4", "e4"]:
                failures.append("candidate rows read as %r, not the book's d4 and e4" % moves)

        # A move typed into the move entry is played: the line shows it.
        entry = find(book_frame, "text", "Move entry")
        if entry is None:
            failures.append("no text field named \"Move entry\"")
        else:
            # Without a window manager the keyboard goes where the pointer is: click into the entry.
            box = entry.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2),
                            "click", "1"], check=False)
            time.sleep(0.5)
            subprocess.run(["xdotool", "type", "--delay", "50", "d4"], check=False)
            subprocess.run(["xdotool", "key", "Return"], check=False)
            line = find(book_frame, "table", "Moves of the line")

            def played():
                return any(node.name == "1.d4" for _, node in walk(line))

            try:
                wait_for("1.d4 in the line", played, 20)
            except AssertionError as e:
                failures.append(str(e))
    except AssertionError as e:
        failures.append(str(e))
        errors.seek(0)
        state = "running" if program.poll() is None else "ended with %s" % program.returncode
        failures.append("the program, %s, said: %s" % (state, errors.read()[-2000:]))
    finally:
        program.terminate()
        try:
            program.wait(timeout=30)
        except subprocess.TimeoutExpired:
            program.kill()
    print("named controls checked: %d" % checked)
    for failure in failures:
        print("FAIL: " + failure)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
