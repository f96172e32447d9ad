#!/usr/bin/env python3
"""Soak run: two worker processes throw random operations of marvek-cli and the desktop program at a
few shared books and game files for a while, some of them killed at random moments, then everything
is checked and the findings are reported.

Everything happens in a scratch folder with its own program folder, settings store, home and
temporary folder; the user's files are never touched. Not part of ./test.sh: run it by hand,

    bench/soak.py --seconds 300                 # the sanitizer build in build/test by default
    bench/soak.py --seed 17 --ops 40            # replays the same choice of operations

Exit status 0 when nothing was found, 1 with findings, 2 for a soak that could not start.
"""

import argparse
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from collections import Counter, defaultdict
from concurrent.futures import ThreadPoolExecutor

ECO_PGN = "/usr/share/pgn-extract/eco.pgn"
REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BOOK_NAMES = ["Alpha", "Bravo", "Charlie"]
# Each worker changes a setting of its own, so that a change that gets lost is seen as lost.
WORKER_SETTINGS = ["BookWindowDiagram3D", "GameWindowDiagram3D"]

SANITIZER = re.compile(r"ERROR: (Address|Leak|Thread|Memory)Sanitizer|runtime error:|"
                       r"SUMMARY: (Address|Leak|UndefinedBehavior)Sanitizer")
# What a book says when it has to be rebuilt, or is damaged past opening.
DAMAGE = re.compile(r"rebuil|damaged|DirtyMark|corrupt|not closed properly|assertion failure",
                    re.IGNORECASE)
# What another process holding a book or file looks like: an ordinary refusal, not a finding.
BUSY = re.compile(r"in use|locked|another (program|process)|being used|busy|10140", re.IGNORECASE)
# What a book that another process holds says today: the same words as a book that cannot be opened,
# so only the timeline tells the two apart.
GENERIC_OPEN = re.compile(r"There was a problem opening the \w+ database")

# ----------------------------------------------------------------------------------------------
# PGN: split eco.pgn into games, read a game's main line


def split_games(text):
    """The games of a PGN text as their raw texts (tags and moves), any text before the first tag
    going with the first game."""
    games, current, seen_tag, seen_moves = [], [], False, False
    for line in text.splitlines(keepends=True):
        if line.startswith("[") and seen_moves:
            games.append("".join(current))
            current, seen_tag, seen_moves = [], False, False
        current.append(line)
        if line.startswith("["):
            seen_tag = True
        elif line.strip() and seen_tag:
            seen_moves = True
    if current and seen_moves:
        games.append("".join(current))
    return games


def main_line(game):
    """The SAN moves of a game's main line: comments, variations, NAGs and move numbers dropped."""
    moves = "".join(line for line in game.splitlines(keepends=True) if not line.startswith("["))
    out, depth, i = [], 0, 0
    text = re.sub(r"\{[^}]*\}", " ", moves)
    text = re.sub(r";[^\n]*", " ", text)
    buf = []
    for ch in text:
        if ch == "(":
            depth += 1
        elif ch == ")":
            depth -= 1
        elif depth == 0:
            buf.append(ch)
    for token in "".join(buf).split():
        token = re.sub(r"^\d+\.+", "", token)
        if not token or token.startswith("$") or token in ("1-0", "0-1", "1/2-1/2", "*"):
            continue
        token = token.rstrip("!?+#")
        if token:
            out.append(token)
    return out


# ----------------------------------------------------------------------------------------------
# The scratch folder


class Scratch:
    def __init__(self, root, cli, gui):
        self.root = root
        self.cli = cli
        self.gui = gui
        self.home = os.path.join(root, "home")
        self.config = os.path.join(root, "config")
        self.books = os.path.join(root, "books")
        self.games = os.path.join(root, "games")
        self.pgn = os.path.join(root, "pgn")
        self.logs = os.path.join(root, "logs")
        self.env = dict(os.environ)
        self.env.update({
            "MARVEK_HOME": self.home,
            "XDG_CONFIG_HOME": self.config,
            "XDG_DATA_HOME": os.path.join(root, "data"),
            "XDG_RUNTIME_DIR": os.path.join(root, "run"),
            "TMPDIR": os.path.join(root, "tmp"),
            "HOME": os.path.join(root, "userhome"),
            "ASAN_OPTIONS": "detect_leaks=1:abort_on_error=0",
            "LSAN_OPTIONS": "suppressions=%s:print_suppressions=0"
                            % os.path.join(REPO, "tests", "lsan.supp"),
            "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1",
        })
        self.env.pop("QT_QPA_PLATFORM", None)
        self.env.pop("DISPLAY", None)

    def make_folders(self):
        for d in (self.home, self.config, self.books, self.games, self.pgn, self.logs,
                  self.env["XDG_DATA_HOME"], self.env["XDG_RUNTIME_DIR"], self.env["TMPDIR"],
                  self.env["HOME"]):
            os.makedirs(d, exist_ok=True)
        os.chmod(self.env["XDG_RUNTIME_DIR"], 0o700)

    def book(self, name):
        return os.path.join(self.books, name)

    def env_prefix(self):
        keys = ("MARVEK_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "TMPDIR", "HOME")
        return " ".join("%s=%s" % (k, shell_quote(self.env[k])) for k in keys)


def shell_quote(text):
    if re.fullmatch(r"[A-Za-z0-9_./:=,+-]+", text):
        return text
    return "'" + text.replace("'", "'\\''") + "'"


def run_plain(scratch, args, stdin=None, timeout=300):
    p = subprocess.run(args, input=stdin, capture_output=True, env=scratch.env, timeout=timeout)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def setup(scratch, rng, chunk_min, chunk_max):
    """Books, settings, PGN chunks of eco.pgn, a few generated files and the game files. Returns
    the catalogue of PGN files: per file its games' main lines (or FEN checks) and game count."""
    scratch.make_folders()
    cli = scratch.cli
    status, out, err = run_plain(scratch, [cli, "prefs", "set", "ShowWelcomeMessage", "no"])
    if status != 0:
        raise SystemExit("soak: marvek-cli does not run (%d): %s" % (status, err.strip()))
    for name in BOOK_NAMES:
        run_plain(scratch, [cli, "book", "create", scratch.book(name)])

    with open(ECO_PGN, encoding="latin-1") as f:
        eco = split_games(f.read())
    catalogue = {}

    def add_file(name, games, checks, folder=None, expect_games=None, no_games=False,
                 newline="\n"):
        path = os.path.join(folder or scratch.pgn, name)
        with open(path, "w", encoding="utf-8", newline=newline) as f:
            f.write("".join(games))
        catalogue[path] = {"checks": checks, "games": len(games) if expect_games is None
                           else expect_games, "no_games": no_games}
        return path

    def line_checks(games):
        return [{"line": main_line(g)} for g in games]

    # Chunks of eco.pgn as it stands.
    at = 0
    n = 0
    while at < len(eco):
        size = rng.randint(chunk_min, chunk_max)
        part = eco[at:at + size]
        add_file("eco-%02d.pgn" % n, part, line_checks(part))
        at += size
        n += 1

    longer = [g for g in eco if len(main_line(g)) >= 12]
    # Full headers, names beyond ASCII, comments (one long), NAGs and results.
    annotated = []
    for i, g in enumerate(rng.sample(longer, 30)):
        moves = main_line(g)
        parts = []
        for j, m in enumerate(moves):
            if j % 2 == 0:
                parts.append("%d." % (j // 2 + 1))
            parts.append(m)
            if rng.random() < 0.15:
                parts.append("$%d" % rng.randint(1, 6))
            if rng.random() < 0.1:
                parts.append("{%s}" % ("Müller's idea, " * (200 if i == 0 and j == 3 else 2)))
        result = rng.choice(["1-0", "0-1", "1/2-1/2", "*"])
        annotated.append(
            '[Event "Soak %d"]\n[Site "Zürich"]\n[Date "2001.02.%02d"]\n[Round "%d"]\n'
            '[White "Ødegaard, Åse"]\n[Black "Nuñez, José"]\n[Result "%s"]\n\n%s %s\n\n'
            % (i, i % 28 + 1, i, result, " ".join(parts), result))
    add_file("gen-annotated.pgn", annotated, line_checks(annotated))
    # Windows line ends.
    crlf = rng.sample(eco, 40)
    add_file("gen-crlf.pgn", crlf, line_checks(crlf), newline="\r\n")
    # The last game cut off in its moves: the complete ones must be there.
    cut = rng.sample(longer, 20)
    last = cut[-1]
    cut_text = cut[:-1] + [last[:len(last) - len(last) // 3].rstrip() + "\n"]
    add_file("gen-truncated.pgn", cut_text, line_checks(cut[:-1]) + [None], expect_games=None)
    # Games set up from a FEN tag, checked by their positions.
    fen_games, fen_checks = [], []
    for i, g in enumerate(rng.sample(longer, 8)):
        moves = main_line(g)
        status, out, err = run_plain(scratch, [cli, "play", "startpos"] + moves)
        fens = [line.split("\t")[1] for line in out.splitlines() if "\t" in line]
        if status != 0 or len(fens) != len(moves):
            continue
        k = rng.randint(2, 6)
        rest = moves[k:]
        parts = []
        black_first = k % 2 == 1
        for j, m in enumerate(rest):
            ply = k + j
            if ply % 2 == 0:
                parts.append("%d." % (ply // 2 + 1))
            elif j == 0:
                parts.append("%d..." % (ply // 2 + 1))
            parts.append(m)
        fen_games.append('[Event "Soak FEN %d"]\n[SetUp "1"]\n[FEN "%s 0 %d"]\n[Result "*"]\n\n%s *\n\n'
                         % (i, fens[k - 1], k // 2 + 1, " ".join(parts)))
        fen_checks.append({"fen_after": fens[k - 1:], "black_first": black_first})
    add_file("gen-fen.pgn", fen_games, fen_checks)
    # A bigger file, for imports long enough to be killed in their middle.
    big = rng.sample(eco, min(900, len(eco)))
    add_file("gen-big.pgn", big, line_checks(big))
    # Text without PGN: the import must say so with status 1.
    add_file("gen-nogames.pgn", ["This is a letter, not a game file.\nRegards\n"], [],
             expect_games=0, no_games=True)

    # Game files for indexes and searches: two shared by both workers, two of each worker's own
    # for the game-file list.
    game_files = {"shared": [], "own": [[], []]}
    for i in range(2):
        part = rng.sample(eco, 300)
        game_files["shared"].append(
            add_file("shared-%d.pgn" % i, part, line_checks(part), folder=scratch.games))
    for w in range(2):
        for i in range(2):
            part = rng.sample(eco, 60)
            game_files["own"][w].append(
                add_file("w%d-%d.pgn" % (w, i), part, line_checks(part), folder=scratch.games))
    return catalogue, game_files


# ----------------------------------------------------------------------------------------------
# Running one operation


class OpRunner:
    def __init__(self, scratch, worker, log_path, timeout):
        self.scratch = scratch
        self.worker = worker
        self.log = open(log_path, "a", encoding="utf-8")
        self.timeout = timeout
        self.count = 0

    def record(self, rec):
        self.log.write(json.dumps(rec) + "\n")
        self.log.flush()

    def run(self, kind, args, stdin=None, kill_at=None, resources=(), extra=None, check=False,
            timeout=None):
        """Runs one command; kill_at seconds after its start it gets SIGKILL if still running."""
        self.count += 1
        rec = {"worker": self.worker, "n": self.count, "kind": kind, "args": args,
               "stdin": stdin is not None, "resources": list(resources), "check": check,
               "t0": time.time()}
        if extra:
            rec.update(extra)
        p = subprocess.Popen(args, stdin=subprocess.PIPE if stdin is not None else subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=self.scratch.env)
        killed = hang = False
        limit = timeout or self.timeout
        try:
            out, err = p.communicate(input=stdin, timeout=kill_at if kill_at is not None else limit)
        except subprocess.TimeoutExpired:
            if kill_at is not None:
                p.kill()
                killed = None  # known once it has ended: it may have ended on its own just then
            else:
                hang = True
                rec["hang_stack"] = stack_of(p.pid)
                p.kill()
            out, err = p.communicate()
        except BrokenPipeError:
            out, err = p.communicate()
        if killed is None:
            killed = p.returncode == -signal.SIGKILL
        rec.update({"t1": time.time(), "status": p.returncode, "killed": killed, "hang": hang,
                    "stdout": tail(out.decode("utf-8", "replace"), 4000),
                    "stderr": tail(err.decode("utf-8", "replace"), 8000)})
        if kill_at is not None:
            rec["kill_at"] = round(kill_at, 3)
        self.record(rec)
        return rec


def tail(text, limit):
    return text if len(text) <= limit else text[:limit // 2] + "\n[...]\n" + text[-limit // 2:]


def stack_of(pid):
    """Where a hanging process waits, for the report (gdb when it is there)."""
    gdb = shutil.which("gdb")
    if not gdb:
        try:
            with open("/proc/%d/wchan" % pid) as f:
                return "wchan: " + f.read()
        except OSError:
            return ""
    try:
        p = subprocess.run([gdb, "-p", str(pid), "-batch", "-ex", "thread apply all bt 20"],
                           capture_output=True, timeout=60)
        return tail(p.stdout.decode("utf-8", "replace"), 6000)
    except (OSError, subprocess.TimeoutExpired):
        return ""


# ----------------------------------------------------------------------------------------------
# The desktop program on a virtual display of the worker's own


class Display:
    def __init__(self):
        self.process = None
        self.name = None

    def start(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x900x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip():
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number.decode().strip()

    def stop(self):
        if self.process:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()


def run_gui(runner, scratch, display, book, stay, close, kill_at):
    """Starts the program on a book, leaves it for STAY seconds, closes it (Alt+F4 on its window,
    or SIGTERM), or kills it with SIGKILL at KILL_AT seconds."""
    runner.count += 1
    args = [scratch.gui, scratch.book(book) + ".2MD", "multi"]
    env = dict(scratch.env)
    if display:
        env["DISPLAY"] = display.name
    else:
        env["QT_QPA_PLATFORM"] = "offscreen"
    rec = {"worker": runner.worker, "n": runner.count, "kind": "gui", "args": args, "stdin": False,
           "resources": ["book:" + b for b in BOOK_NAMES] + ["gamesini", "settings", "marvekini"],
           "check": False, "book_opened": book,
           "t0": time.time(), "close": close, "stay": round(stay, 2)}
    errfile = tempfile.TemporaryFile()
    p = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=errfile,
                         env=env)
    killed = hang = False
    closed_by = None
    wait_first = kill_at if kill_at is not None else stay
    try:
        p.wait(wait_first)
        closed_by = "itself"
    except subprocess.TimeoutExpired:
        if kill_at is not None:
            p.kill()
            p.wait()
            killed = p.returncode == -signal.SIGKILL
            closed_by = "SIGKILL" if killed else "itself"
        else:
            if close == "alt-f4" and display:
                for _ in range(4):
                    xenv = dict(env)
                    wid = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(p.pid),
                                          "--name", ""], capture_output=True, env=xenv).stdout.split()
                    main = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Marvek$"],
                                          capture_output=True, env=xenv).stdout.split()
                    target = (main or wid or [b""])[0].decode()
                    if target:
                        subprocess.run(["xdotool", "windowfocus", "--sync", target],
                                       capture_output=True, env=xenv, timeout=10)
                    subprocess.run(["xdotool", "key", "--clearmodifiers", "alt+F4"],
                                   capture_output=True, env=xenv, timeout=10)
                    try:
                        p.wait(5)
                        closed_by = "alt-f4"
                        break
                    except subprocess.TimeoutExpired:
                        continue
            if closed_by is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(15)
                    closed_by = "SIGTERM" if close == "sigterm" else "SIGTERM after Alt+F4 failed"
                except subprocess.TimeoutExpired:
                    hang = True
                    rec["hang_stack"] = stack_of(p.pid)
                    p.kill()
                    closed_by = "SIGKILL after SIGTERM"
    p.wait()
    errfile.seek(0)
    err = errfile.read().decode("utf-8", "replace")
    rec.update({"t1": time.time(), "status": p.returncode, "killed": killed, "hang": hang,
                "closed_by": closed_by, "stdout": "", "stderr": tail(err, 8000),
                "sent_sigterm": closed_by is not None and "SIGTERM" in closed_by and not hang})
    if kill_at is not None:
        rec["kill_at"] = round(kill_at, 3)
    runner.record(rec)
    return rec


# ----------------------------------------------------------------------------------------------
# A worker: random operations until the time is up


OP_WEIGHTS = [
    ("import-file", 5), ("import-stdin", 6), ("show", 4), ("names", 2), ("name", 2), ("unname", 1),
    ("rebuild", 2), ("verify", 2), ("games-add", 1), ("games-remove", 1), ("games-index", 3),
    ("games-status", 2), ("games-search", 2), ("prefs-set", 1), ("gui", 1),
]


def worker_main(opts):
    k = opts.worker
    scratch = Scratch(opts.scratch, opts.cli, opts.gui)
    with open(os.path.join(opts.scratch, "catalogue.json")) as f:
        shared = json.load(f)
    catalogue, game_files = shared["catalogue"], shared["game_files"]
    import_files = sorted(p for p in catalogue if os.path.dirname(p) == scratch.pgn)
    runner = OpRunner(scratch, k, os.path.join(scratch.logs, "worker-%d.jsonl" % k), opts.timeout)
    rng = random.Random("%d-%d" % (opts.seed, k))
    kinds = [kind for kind, w in OP_WEIGHTS for _ in range(w)]
    if not opts.gui:
        kinds = [kind for kind in kinds if kind != "gui"]
    display = None
    if opts.gui and opts.gui_mode == "xvfb":
        display = Display()
        display.start()
    cli = opts.cli
    own_files = game_files["own"][k]
    all_game_files = game_files["shared"] + own_files
    setting = WORKER_SETTINGS[k]
    done = 0
    durations = defaultdict(list)
    try:
        while time.time() < opts.until and (opts.ops == 0 or done < opts.ops):
            done += 1
            kind = rng.choice(kinds)
            book = rng.choice(BOOK_NAMES)
            path = scratch.book(book)
            kill_at = None
            if rng.random() < opts.kill_share:
                # A moment within the operation's usual length, so that kills land in its middle.
                past = sorted(durations[kind][-15:])
                kill_at = rng.uniform(0.15, 1.0) * (past[len(past) // 2] if past else 1.0)
            res_book = "book:" + book
            if kind in ("import-file", "import-stdin"):
                pgn = rng.choice(import_files)
                plies = rng.choice([4, 8, 12, 20, 40])
                extra_args = rng.choice([[], ["--no-header-comment"], ["--header-comment"],
                                         ["--mark", "none"], ["--mark", "green,red"]])
                if kind == "import-file":
                    args = [cli, "book", "import", path, pgn, "--plies", str(plies)] + extra_args
                    rec = runner.run(kind, args, kill_at=kill_at, resources=[res_book],
                                     extra={"pgn": pgn, "plies": plies, "book": book})
                else:
                    with open(pgn, "rb") as f:
                        data = f.read()
                    args = [cli, "book", "import", path, "-", "--plies", str(plies)] + extra_args
                    rec = runner.run(kind, args, stdin=data, kill_at=kill_at,
                                     resources=[res_book, "clipbrd"],
                                     extra={"pgn": pgn, "plies": plies, "book": book})
            elif kind == "show":
                games = catalogue[rng.choice(import_files)]["checks"]
                line = (rng.choice([c for c in games if c and "line" in c] or [{"line": []}])["line"]
                        [:rng.randint(0, 8)])
                rec = runner.run(kind, [cli, "book", "show", path, "--line", " ".join(line)],
                                 kill_at=kill_at, resources=[res_book], extra={"book": book})
            elif kind == "names":
                rec = runner.run(kind, [cli, "book", "names", path], kill_at=kill_at,
                                 resources=[res_book], extra={"book": book})
            elif kind == "name":
                name = "w%d-%d" % (k, rng.randint(1, 6))
                line = rng.choice([["e4"], ["d4"], ["e4", "c5"], ["e4", "e5", "Nf3"], ["c4"],
                                   ["d4", "Nf6", "c4", "e6"], ["Nf3", "d5"]])
                rec = runner.run(kind, [cli, "book", "name", path, name, "--line", " ".join(line)],
                                 kill_at=kill_at, resources=[res_book],
                                 extra={"book": book, "name": name, "line": " ".join(line)})
                if rec["status"] == 0 and not rec["killed"]:
                    check_names(runner, cli, path, book, name, True, rec)
            elif kind == "unname":
                name = "w%d-%d" % (k, rng.randint(1, 6))
                rec = runner.run(kind, [cli, "book", "unname", path, name], kill_at=kill_at,
                                 resources=[res_book], extra={"book": book, "name": name})
                if rec["status"] == 0 and not rec["killed"]:
                    check_names(runner, cli, path, book, name, False, rec)
            elif kind == "rebuild":
                rec = runner.run(kind, [cli, "book", "rebuild", path], kill_at=kill_at,
                                 resources=[res_book], extra={"book": book})
            elif kind == "verify":
                rec = runner.run(kind, [cli, "book", "verify", path], kill_at=kill_at,
                                 resources=[res_book], extra={"book": book})
            elif kind in ("games-add", "games-remove"):
                f = rng.choice(own_files)
                verb = kind.split("-")[1]
                rec = runner.run(kind, [cli, "games", verb, f], kill_at=kill_at,
                                 resources=["gamesini"], extra={"file": f})
                if rec["status"] == 0 and not rec["killed"]:
                    c = runner.run("check-games-list", [cli, "games", "list"], resources=["gamesini"],
                                   check=True, extra={"file": f, "of": rec["n"]})
                    listed = any(line[4:] == f for line in c["stdout"].splitlines())
                    if c["status"] == 0 and listed != (verb == "add"):
                        runner.record({"worker": k, "n": c["n"], "kind": "effect-missing-mark",
                                       "of": rec["n"], "what": "%s %s not %s the list after exit 0"
                                       % (verb, f, "in" if verb == "add" else "out of")})
            elif kind == "games-index":
                f = rng.choice(all_game_files)
                rec = runner.run(kind, [cli, "games", "index", f], kill_at=kill_at,
                                 resources=["index:" + f], extra={"file": f})
                if rec["status"] == 0 and not rec["killed"]:
                    c = runner.run("check-games-status", [cli, "games", "status", f],
                                   resources=["index:" + f], check=True,
                                   extra={"file": f, "of": rec["n"]})
                    want = catalogue[f]["games"]
                    if c["status"] == 0 and ("indexed: yes" not in c["stdout"]
                                             or "games: %d" % want not in c["stdout"]):
                        runner.record({"worker": k, "n": c["n"], "kind": "effect-missing-mark",
                                       "of": rec["n"], "what": "index of %s after exit 0 is not "
                                       "indexed with %d games" % (f, want)})
            elif kind == "games-status":
                f = rng.choice(all_game_files)
                rec = runner.run(kind, [cli, "games", "status", f], kill_at=kill_at,
                                 resources=["index:" + f], extra={"file": f})
            elif kind == "games-search":
                files = rng.sample(all_game_files, rng.randint(1, 2))
                crit = rng.choice([["--moves", "e4 c5"], ["--eco", "B20..B99"], ["--moves", "d4 d5 c4"],
                                   ["--result", "1-0,draw"], ["--eco", "A"]])
                answer = rng.choice(["--yes", "--no"])
                use_list = rng.random() < 0.3
                args = [cli, answer, "games", "search"] + ([] if use_list else files) + crit
                res = ["index:" + f for f in (all_game_files if use_list else files)]
                rec = runner.run(kind, args, kill_at=kill_at,
                                 resources=res + (["gamesini"] if use_list else []),
                                 extra={"files": files})
            elif kind == "prefs-set":
                value = rng.choice(["yes", "no"])
                rec = runner.run(kind, [cli, "prefs", "set", setting, value], kill_at=kill_at,
                                 resources=["settings"], extra={"setting": setting, "value": value})
                if rec["status"] == 0 and not rec["killed"]:
                    c = runner.run("check-prefs", [cli, "prefs", "show"], resources=["settings"],
                                   check=True, extra={"of": rec["n"]})
                    if c["status"] == 0 and "%s\t%s" % (setting, value) not in c["stdout"].splitlines():
                        runner.record({"worker": k, "n": c["n"], "kind": "effect-missing-mark",
                                       "of": rec["n"], "what": "%s is not %s right after prefs set "
                                       "exited 0" % (setting, value)})
            elif kind == "gui":
                stay = rng.uniform(2.0, 6.0)
                close = rng.choice(["alt-f4", "alt-f4", "sigterm"])
                if opts.gui_mode != "xvfb":
                    close = "sigterm"
                gui_kill = rng.uniform(0.3, stay) if kill_at is not None else None
                rec = run_gui(runner, scratch, display, book, stay, close, gui_kill)
            else:
                continue
            if not rec["killed"] and rec["status"] == 0:
                durations[kind].append(rec["t1"] - rec["t0"])
            # A book that asks for a rebuild gets one, as the program offers; one that merely fails
            # to open is looked at again first, as the other worker may hold it.
            if kind not in ("gui",) and rec.get("book") and not rec["killed"] \
                    and rec["status"] not in (0, None) and not BUSY.search(rec["stderr"]):
                if DAMAGE.search(rec["stderr"]) or (GENERIC_OPEN.search(rec["stderr"])
                                                    and not opens_again(runner, cli, rec["book"], scratch)):
                    recover(runner, cli, rec["book"], scratch)
    finally:
        if display:
            display.stop()


def check_names(runner, cli, path, book, name, present, rec):
    for _ in range(3):
        c = runner.run("check-names", [cli, "book", "names", path], resources=["book:" + book],
                       check=True, extra={"book": book, "of": rec["n"]})
        if c["status"] == 0:
            names = [line.split("\t")[0] for line in c["stdout"].splitlines()]
            if (name in names) != present:
                runner.record({"worker": runner.worker, "n": c["n"], "kind": "effect-missing-mark",
                               "of": rec["n"], "what": "name %s is %s the book %s right after exit 0"
                               % (name, "not in" if present else "still in", book)})
            return
        time.sleep(0.3)


def opens_again(runner, cli, book, scratch):
    """Whether the book opens within a few seconds (the other worker or the desktop program may
    hold it meanwhile)."""
    for _ in range(6):
        time.sleep(1.0)
        p = runner.run("probe-open", [cli, "book", "stats", scratch.book(book)],
                       resources=["book:" + book], check=True, extra={"book": book})
        if p["status"] == 0:
            return True
        if DAMAGE.search(p["stderr"]):
            return False
    return False


def recover(runner, cli, book, scratch):
    path = scratch.book(book)
    for _ in range(5):
        r = runner.run("recover-rebuild", [cli, "book", "rebuild", path], resources=["book:" + book],
                       check=True, extra={"book": book})
        if r["status"] == 0 or not BUSY.search(r["stderr"]):
            break
        time.sleep(0.5)
    if r["status"] != 0:
        return
    for _ in range(5):
        v = runner.run("recover-verify", [cli, "book", "verify", path], resources=["book:" + book],
                       check=True, extra={"book": book, "of": r["n"]})
        if v["status"] == 0 or not BUSY.search(v["stderr"]):
            break
        time.sleep(0.5)


# ----------------------------------------------------------------------------------------------
# Final checks and the report


class Findings:
    def __init__(self):
        self.items = []

    def add(self, kind, rec, detail, context=None):
        self.items.append({"kind": kind, "rec": rec, "detail": detail, "context": context or []})


def overlapping(rec, records, resource=None):
    out = []
    for o in records:
        if o["worker"] == rec["worker"] or "t0" not in o:
            continue
        if o["t0"] < rec["t1"] and o["t1"] > rec["t0"]:
            if resource is None or resource in o.get("resources", []) \
                    or any(r in o.get("resources", []) for r in rec.get("resources", [])):
                out.append(o)
    return out


def describe(rec, t_start):
    state = "killed" if rec.get("killed") else ("hang" if rec.get("hang") else "status %s" % rec["status"])
    text = "w%d#%d +%.1fs %s: %s (%s" % (rec["worker"], rec["n"], rec["t0"] - t_start, rec["kind"],
                                         " ".join(shell_quote(a) for a in rec["args"]), state)
    if rec.get("closed_by"):
        text += ", closed by " + rec["closed_by"]
    return text + ")"


def excerpt(stderr, lines=12):
    if not stderr.strip():
        return ""
    rows = stderr.splitlines()
    keep = [i for i, r in enumerate(rows) if SANITIZER.search(r) or "#0 " in r or "#1 " in r
            or "#2 " in r or "#3 " in r]
    if keep:
        start = max(0, keep[0] - 1)
        return "\n".join(rows[start:start + lines])
    return "\n".join(rows[:lines])


def analyse(records, marks, findings, t_start):
    by_n = {(r["worker"], r["n"]): r for r in records}
    ops = [r for r in records if "t0" in r]
    for r in ops:
        sent = r.get("killed") or r.get("sent_sigterm")
        st = r["status"]
        if r.get("hang"):
            findings.add("hang", r, "no end after the time limit; killed",
                         [describe(o, t_start) for o in overlapping(r, ops)])
        elif st is not None and st < 0 and not (r.get("killed") and st == -signal.SIGKILL) \
                and not (r.get("sent_sigterm") and st == -signal.SIGTERM):
            findings.add("crash", r, "ended by signal %d (%s)" % (-st, signal.Signals(-st).name),
                         [describe(o, t_start) for o in overlapping(r, ops)])
        if SANITIZER.search(r["stderr"]):
            findings.add("sanitizer", r, "sanitizer report on stderr",
                         [describe(o, t_start) for o in overlapping(r, ops)])
        if sent or r.get("hang") or st is None or st < 0:
            continue
        # Imports must say how many games they took.
        if r["kind"].startswith("import") and st == 0:
            m = re.search(r"^(\d+) games? (was|were) imported", r["stdout"], re.M)
            want = r.get("want_games")
            if m and want is not None and int(m.group(1)) not in want:
                others = overlapping(r, ops)
                shared = r["kind"] == "import-stdin" and any(o["kind"] == "import-stdin" for o in others)
                findings.add("effect-missing", r, "imported %s games, %s holds %s%s"
                             % (m.group(1), os.path.basename(r["pgn"]),
                                "/".join(map(str, sorted(want))),
                                "; another import from standard input ran at the same time (both "
                                "pass through the work file CLIPBRD.PGN)" if shared else ""),
                             [describe(o, t_start) for o in others])
        if r["kind"].startswith("import") and r.get("no_games") is False and st == 1 \
                and "no game was found" in r["stderr"]:
            others = overlapping(r, ops)
            shared = r["kind"] == "import-stdin" and any(o["kind"] == "import-stdin" for o in others)
            findings.add("effect-missing", r, "%s, which holds %d games, imported as holding none%s" % (
                os.path.basename(r["pgn"]), max(r.get("want_games") or [0]),
                "; another import from standard input ran at the same time (both pass through the "
                "work file CLIPBRD.PGN)" if shared else ""),
                [describe(o, t_start) for o in others])
    for m in marks:
        of = by_n.get((m["worker"], m["of"]))
        check = by_n.get((m["worker"], m["n"]))
        if not of:
            continue
        span = dict(of)
        span["t1"] = check["t1"] if check else of["t1"]
        others = [o for o in overlapping(span, ops) if set(o.get("resources", [])) &
                  set(of.get("resources", []))]
        if of["kind"] in ("name", "unname") and any(o["kind"] in ("name", "unname") for o in others):
            continue  # the other worker named the same position meanwhile: its earlier name goes
        if of["kind"] == "games-index":
            kind = "index-concurrent" if others else "effect-missing"
            note = " (the other worker used the same file's index meanwhile)"
        else:
            kind = "lost-update" if others else "effect-missing"
            note = " (a concurrent writer of the same file)"
            closing = [o for o in others if o["kind"] == "gui" and o.get("closed_by") in ("alt-f4", "itself")
                       and of["t0"] < o["t1"] <= span["t1"]]
            if closing:
                note = (" (the desktop program, started at +%.1f s, closed at +%.1f s between the change "
                        "and the check and wrote at its exit what it had read at its start)"
                        % (closing[0]["t0"] - t_start, closing[0]["t1"] - t_start))
        findings.add(kind, of, m["what"] + (note if others else ""),
                     [describe(o, t_start) for o in others])
    # Damage with no kill on that book before it.
    for r in ops:
        book = r.get("book")
        if not book or r.get("killed") or r["status"] in (0, None):
            continue
        damaged = DAMAGE.search(r["stderr"]) or GENERIC_OPEN.search(r["stderr"]) or (
            r["kind"] in ("verify", "recover-verify") and "fault:" in r["stdout"])
        if not damaged or BUSY.search(r["stderr"]):
            continue
        res = "book:" + book
        before = [o for o in ops if res in o.get("resources", []) and o["t1"] <= r["t1"] and o is not r]
        last_good = max([o["t1"] for o in before if o["kind"] in ("verify", "recover-verify")
                         and o["status"] == 0] + [0])
        killers = [o for o in before if o["t1"] >= last_good and
                   (o.get("killed") or o.get("sent_sigterm") or (o["status"] or 0) < 0 or o.get("hang"))]
        concurrent = overlapping(r, ops, res)
        if not killers and not concurrent:
            findings.add("damage-without-kill", r, "the book %s %s though no operation on it was "
                         "killed since it was last verified sound, and nothing else held it" % (
                             book, "fails to open" if GENERIC_OPEN.search(r["stderr"]) else "reports damage"),
                         [describe(o, t_start) for o in before if o["t1"] >= last_good][-6:])
    # A rebuild that exits 0 and still leaves a book that does not verify.
    for r in ops:
        if r["kind"] == "recover-verify" and r["status"] == 1 and not BUSY.search(r["stderr"]) \
                and not overlapping(r, ops, "book:" + r["book"]):
            findings.add("rebuild-did-not-restore", r, "book verify fails right after book rebuild "
                         "exited 0:\n" + "\n".join(l for l in r["stdout"].splitlines()
                                                    if l.startswith("fault:"))[:1500])


def final_checks(scratch, catalogue, game_files, records, findings, sample, budget, rng, t_start):
    cli = scratch.cli
    runner = OpRunner(scratch, 9, os.path.join(scratch.logs, "final.jsonl"), 600)
    ops = [r for r in records if "t0" in r]
    sound = {}
    for book in BOOK_NAMES:
        path = scratch.book(book)
        v = runner.run("final-verify", [cli, "book", "verify", path], extra={"book": book})
        if v["status"] != 0:
            r = runner.run("final-rebuild", [cli, "book", "rebuild", path], extra={"book": book})
            v2 = runner.run("final-verify", [cli, "book", "verify", path], extra={"book": book})
            if v2["status"] != 0:
                findings.add("book-unrecoverable", v2, "the book %s fails book verify even after "
                             "book rebuild (status %s):\n%s" % (book, r["status"],
                                                               excerpt(r["stderr"] + v2["stdout"] + v2["stderr"], 8)),
                             [describe(o, t_start) for o in ops if "book:" + book in o.get("resources", [])
                              and (o.get("killed") or o.get("sent_sigterm"))][-5:])
                sound[book] = False
                continue
        sound[book] = True
    # Indexes: status, then the databases themselves.
    for f in game_files["shared"] + game_files["own"][0] + game_files["own"][1]:
        s = runner.run("final-games-status", [cli, "games", "status", f], extra={"file": f})
        base = os.path.splitext(f)[0]
        indexed = "indexed: yes" in s["stdout"]
        if s["status"] != 0:
            findings.add("index-unopenable", s, "games status fails")
        if os.path.exists(base + ".GMD") or os.path.exists(base + ".gmd"):
            ext = ("GMD", "GMX") if os.path.exists(base + ".GMD") else ("gmd", "gmx")
            d = runner.run("final-db-verify", [cli, "db", "verify", base, "--data-ext", ext[0],
                                               "--index-ext", ext[1]], extra={"file": f})
            if d["status"] != 0 and indexed:
                findings.add("index-damaged-unreported", d, "games status says indexed: yes, db "
                             "verify finds:\n" + "\n".join(l for l in d["stdout"].splitlines()
                                                          if l.startswith("fault:"))[:1500],
                             [describe(o, t_start) for o in ops if "index:" + f in o.get("resources", [])
                              and o["kind"] == "games-index"][-5:])
            if indexed and ("games: %d" % catalogue[f]["games"]) not in s["stdout"]:
                findings.add("effect-missing", s, "the index of %s claims to be current but does "
                             "not hold its %d games" % (f, catalogue[f]["games"]))
        srch = runner.run("final-games-search", [cli, "--yes", "games", "search", f, "--eco", "A"],
                          extra={"file": f})
        if srch["status"] != 0:
            findings.add("index-unopenable", srch, "games search on %s fails even when allowed to "
                         "index it again" % f)
        else:
            s2 = runner.run("final-games-status", [cli, "games", "status", f], extra={"file": f})
            if "indexed: yes" not in s2["stdout"]:
                findings.add("index-unopenable", s2, "still not indexed after games search --yes")

    # The game-file list and the settings: the last change that exited 0 must stand.
    lst = runner.run("final-games-list", [cli, "games", "list"])
    listed = {line[4:] for line in lst["stdout"].splitlines()}
    prefs = runner.run("final-prefs", [cli, "prefs", "show"])
    shown = dict(line.split("\t", 1) for line in prefs["stdout"].splitlines() if "\t" in line)
    last = {}
    for r in ops:
        if r["kind"] in ("games-add", "games-remove", "prefs-set") and r["status"] == 0 \
                and not r.get("killed"):
            key = r.get("file") or r.get("setting")
            if key not in last or r["t1"] > last[key]["t1"]:
                last[key] = r
    for key, r in last.items():
        if r["kind"] == "prefs-set":
            ok = shown.get(key) == r["value"]
            what = "%s is %s at the end, the last prefs set to exit 0 set it to %s" % (
                key, shown.get(key), r["value"])
            res = "settings"
        else:
            ok = (key in listed) == (r["kind"] == "games-add")
            what = "%s is %s the game-file list at the end, its last change to exit 0 was %s" % (
                key, "in" if key in listed else "not in", r["kind"])
            res = "gamesini"
        # A change killed while it ran may have been written before the kill.
        if not ok and any(o.get("killed") and o["t1"] > r["t1"]
                          and (o.get("file") or o.get("setting")) == key
                          and o["kind"] in ("games-add", "games-remove", "prefs-set") for o in ops):
            continue
        if not ok:
            later = [o for o in ops if res in o.get("resources", []) and o["t1"] > r["t1"]
                     and o["kind"] in ("gui", "games-add", "games-remove", "prefs-set")
                     and o["worker"] != r["worker"]]
            kind = "lost-update" if later else "effect-missing"
            spanning = [o for o in later if o["kind"] == "gui" and o["t0"] < r["t0"]
                        and o.get("closed_by") in ("alt-f4", "itself")]
            if spanning:
                what += ("; the desktop program started at +%.1f s, before this change, and at its "
                         "exit at +%.1f s wrote the %s it had read at its start"
                         % (spanning[0]["t0"] - t_start, spanning[0]["t1"] - t_start,
                            "settings" if res == "settings" else "game-file list (GAMES.INI)"))
            elif later:
                what += " (overwritten later by one of the operations below)"
            findings.add(kind, r, what, [describe(o, t_start) for o in (spanning or later)][:6])

    # Names: the names and unnames that exited 0, replayed in order (a position has one name, so
    # naming it again lets its earlier name go), must give the names the books hold at the end.
    names_now = {}
    for book in BOOK_NAMES:
        if sound.get(book):
            n = runner.run("final-names", [cli, "book", "names", scratch.book(book)])
            names_now[book] = {line.split("\t")[0] for line in n["stdout"].splitlines()}
    expected = defaultdict(dict)  # book -> name -> (line, the operation that set it)
    for r in sorted(ops, key=lambda r: r["t1"]):
        if r["kind"] not in ("name", "unname") or r["status"] != 0 or r.get("killed"):
            continue
        names = expected[r["book"]]
        if r["kind"] == "unname":
            names.pop(r["name"], None)
            continue
        for other in [n for n, (line, _) in names.items() if line == r["args"][-1]]:
            names.pop(other)
        names[r["name"]] = (r["args"][-1], r)
    # A name or unname killed while it ran may have done its work before the kill: naming the
    # same line lets the earlier name go, unnaming the same name removes it. An import names the
    # position a FEN game starts from, which lets that position's earlier name go too.
    fen_starts = {path: {c["fen_after"][0] for c in entry["checks"] if c and "fen_after" in c}
                  for path, entry in catalogue.items()}
    line_fens = {}

    def line_fen(line):
        if line not in line_fens:
            status, out, _ = run_plain(scratch, [cli, "play", "startpos"] + line.split())
            fens = [row.split("\t")[1] for row in out.splitlines() if "\t" in row]
            line_fens[line] = fens[-1] if status == 0 and fens else None
        return line_fens[line]

    def may_have_gone(book, name, line, r, depth=0):
        for o in ops:
            if o.get("book") != book or o["t1"] <= r["t1"]:
                continue
            if o.get("killed") and ((o["kind"] == "unname" and o.get("name") == name)
                                    or (o["kind"] == "name" and o["args"][-1] == line)):
                return True
            # A killed name of the same name may have moved it to its line, whose later names and
            # imports then let it go.
            if o.get("killed") and o["kind"] == "name" and o.get("name") == name and depth < 5 \
                    and may_have_gone(book, name, o["args"][-1], o, depth + 1):
                return True
            if o["kind"].startswith("import") and (o.get("killed") or o["status"] == 0) \
                    and line_fen(line) in fen_starts.get(o.get("pgn"), set()):
                return True
        return False

    for book, names in expected.items():
        if book not in names_now:
            continue
        for name, (line, r) in names.items():
            if name not in names_now[book] and not may_have_gone(book, name, line, r):
                findings.add("effect-missing", r, "name %s (of the line %s) is not in the book %s at "
                             "the end, and nothing later let it go (no name or unname that exited 0, no "
                             "killed one and no import of a game set up there)" % (
                                 name, line, book),
                             [describe(o, t_start) for o in ops if "book:" + book in o.get("resources", [])
                              and o["t1"] > r["t1"] and (o.get("killed") or o.get("sent_sigterm")
                                                         or "rebuild" in o["kind"])][:6])
        own = {n for n in names_now[book] if re.fullmatch(r"w[01]-\d+", n)}
        for name in sorted(own - set(names)):
            last = max((o for o in ops if o.get("book") == book and o.get("name") == name
                        and o["kind"] in ("name", "unname")), key=lambda o: o["t1"], default=None)
            if last and last["kind"] == "unname" and last["status"] == 0 and not last.get("killed"):
                findings.add("effect-missing", last, "name %s is still in the book %s at the end "
                             "though this unname exited 0" % (name, book))

    # Every import that exited 0: a sample of its games, each by the position after its imported
    # plies. A book is opened by one process at a time, so each book's lookups run one after the
    # other, the books side by side; the budget bounds the whole.
    imports = [r for r in ops if r["kind"].startswith("import") and r["status"] == 0
               and not r.get("killed") and sound.get(r["book"]) and not r.get("no_games")]
    per_import = sample
    if imports and len(imports) * sample > budget:
        per_import = max(2, budget // len(imports))
    wanted = {}
    for r in imports:
        checks = [c for c in catalogue[r["pgn"]]["checks"] if c]
        for c in rng.sample(checks, min(per_import, len(checks))):
            if "line" in c:
                key = (r["book"], "line", " ".join(c["line"][:r["plies"]]))
            else:
                fens = c["fen_after"]
                key = (r["book"], "fen", fens[min(r["plies"], len(fens) - 1)])
            wanted.setdefault(key, r)
    per_book = defaultdict(list)
    for key, r in sorted(wanted.items()):
        per_book[key[0]].append((key, r))

    def look_book(items):
        out = []
        for (book, how, what), r in items:
            args = [cli, "book", "show", scratch.book(book), "--" + how, what]
            status, _, err = run_plain(scratch, args, timeout=120)
            if SANITIZER.search(err):
                findings.add("sanitizer", {"worker": 9, "n": 0, "kind": "final-show", "args": args,
                                           "status": status, "stderr": err, "t0": t_start,
                                           "t1": t_start}, "sanitizer report on stderr")
            if status != 0:
                out.append((r, args, status, err))
        return out

    missing = defaultdict(list)
    with ThreadPoolExecutor(max_workers=max(1, len(per_book))) as pool:
        for result in pool.map(look_book, per_book.values()):
            for r, args, status, err in result:
                missing[(r["worker"], r["n"])].append((args, status, err))
    todo = wanted
    by_n = {(r["worker"], r["n"]): r for r in ops}
    for key, items in missing.items():
        r = by_n[key]
        args, status, err = items[0]
        findings.add("import-games-missing", r, "%d of the sampled games of this import are not in "
                     "the book, such as: %s (status %d: %s)" % (
                         len(items), " ".join(shell_quote(a) for a in args), status, err.strip()[:300]),
                     [describe(o, t_start) for o in ops if "book:" + r["book"] in o.get("resources", [])
                      and o["t1"] > r["t1"] and (o.get("killed") or "rebuild" in o["kind"])][:6])
    return len(todo), runner_records(runner)


def runner_records(runner):
    runner.log.flush()
    with open(runner.log.name) as f:
        return [json.loads(line) for line in f]


def report(opts, scratch, records, findings, checks, duration, other_failures):
    ops = [r for r in records if "t0" in r and r["worker"] in (0, 1)]
    kinds = Counter(r["kind"] for r in ops)
    statuses = defaultdict(Counter)
    for r in ops:
        statuses[r["kind"]]["killed" if r.get("killed") else str(r["status"])] += 1
    out = []
    out.append("== Marvek soak: seed %d, %.0f s, %d operations (%.1f per minute), kill share %.0f%%"
               % (opts.seed, duration, len(ops), len(ops) * 60.0 / max(duration, 1), opts.kill_share * 100))
    out.append("binaries: %s, %s" % (scratch.cli, scratch.gui or "(no desktop program)"))
    out.append("scratch folder: %s" % scratch.root)
    out.append("")
    out.append("operations by kind (outcomes):")
    for kind, n in sorted(kinds.items()):
        out.append("  %-20s %5d   %s" % (kind, n, ", ".join("%s %d" % (k, v) for k, v in
                                                              sorted(statuses[kind].items()))))
    kills = sum(1 for r in ops if r.get("killed"))
    out.append("kills: %d (SIGKILL sent while running), desktop closes by SIGTERM: %d" % (
        kills, sum(1 for r in ops if r.get("sent_sigterm"))))
    out.append("final checks: %d book positions of completed imports looked up; setup %.0f s, "
               "final checks %.0f s" % (checks, opts.setup_seconds, opts.final_seconds))
    if other_failures:
        out.append("")
        out.append("refusals and failures that are not findings (first stderr line, count):")
        for line, n in other_failures.most_common(15):
            out.append("  %4d  %s" % (n, line[:150]))
    out.append("")
    if not findings.items:
        out.append("findings: none")
    else:
        out.append("findings: %d  (%s)" % (len(findings.items), ", ".join(
            "%s %d" % kv for kv in sorted(Counter(f["kind"] for f in findings.items).items()))))
        seen = Counter()
        for i, f in enumerate(sorted(findings.items, key=lambda f: (f["kind"], f["rec"]["t0"])), 1):
            seen[f["kind"]] += 1
            if seen[f["kind"]] > opts.max_per_kind:
                continue
            r = f["rec"]
            out.append("")
            out.append("[%d] %s: %s" % (i, f["kind"], f["detail"]))
            out.append("    operation: " + describe(r, opts.t_start))
            out.append("    replay:    %s %s%s" % (scratch.env_prefix(), " ".join(shell_quote(a) for a in r["args"]),
                                                   " < " + shell_quote(r["pgn"]) if r.get("stdin") and r.get("pgn") else ""))
            if r.get("kill_at") is not None:
                out.append("    " + ("killed %.3f s after its start" if r.get("killed") else
                                     "(a kill planned %.3f s after its start came after its end)")
                           % r["kill_at"])
            ex = excerpt(r["stderr"])
            if ex:
                out.append("    stderr:\n" + "\n".join("      " + l for l in ex.splitlines()))
            if r.get("hang_stack"):
                out.append("    stack:\n" + "\n".join("      " + l for l in r["hang_stack"].splitlines()[:30]))
            if f["context"]:
                out.append("    alongside or before it:")
                for c in f["context"][:6]:
                    out.append("      " + c)
        for kind, n in seen.items():
            if n > opts.max_per_kind:
                out.append("(%d more %s findings in %s)" % (n - opts.max_per_kind, kind,
                                                            os.path.join(scratch.logs, "findings.json")))
    out.append("")
    out.append("replay the same choice of operations: bench/soak.py --seed %d --seconds %d --kill-share %g%s%s"
               % (opts.seed, opts.seconds, opts.kill_share, " --ops %d" % opts.ops if opts.ops else "",
                  "" if opts.gui_mode == "xvfb" else " --gui-mode " + opts.gui_mode))
    return "\n".join(out)


def classify_other(records):
    """First stderr lines of failed operations that are not findings, for the report."""
    c = Counter()
    for r in records:
        if "t0" not in r or r.get("killed") or r["status"] in (0, None) or r["status"] < 0:
            continue
        first = next((l for l in r["stderr"].splitlines() if l.strip()), "(no message)")
        if GENERIC_OPEN.search(first) and r.get("book") and overlapping(r, records, "book:" + r["book"]):
            first = "[the book was held by the other worker] " + first
        first = re.sub(re.escape(os.path.dirname(r["args"][0])), "", first)
        first = re.sub(r"/[^ ]*/(books|games|pgn|home)/", r"<\1>/", first)
        c["%s: %s" % (r["kind"], first)] += 1
    return c


def find_binaries(bin_dir):
    def first(*candidates):
        return next((os.path.abspath(c) for c in candidates if os.path.isfile(c) and os.access(c, os.X_OK)), None)
    dirs = [bin_dir] if bin_dir else [os.path.join(REPO, "build", "test"), os.path.join(REPO, "build", "release")]
    for d in dirs:
        cli = first(os.path.join(d, "marvek-cli"), os.path.join(d, "cli", "marvek-cli"))
        gui = first(os.path.join(d, "marvek"), os.path.join(d, "gui", "marvek"))
        if cli:
            return cli, gui
    return None, None


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--seconds", type=int, default=3600, help="how long the workers run (default 3600)")
    ap.add_argument("--ops", type=int, default=0, help="at most this many operations per worker (0: no limit)")
    ap.add_argument("--seed", type=int, default=None, help="the seed of the choice of operations (default: random)")
    ap.add_argument("--bin", default=None, help="folder of marvek-cli and marvek (or its cli/ and gui/); "
                    "default build/test, else build/release")
    ap.add_argument("--kill-share", type=float, default=0.15, help="share of operations killed with SIGKILL")
    ap.add_argument("--gui-mode", choices=["xvfb", "offscreen", "off"], default=None,
                    help="how the desktop program runs (default: xvfb when Xvfb and xdotool are there)")
    ap.add_argument("--timeout", type=int, default=180, help="seconds before an operation counts as hung")
    ap.add_argument("--sample", type=int, default=20, help="games checked per completed import")
    ap.add_argument("--check-budget", type=int, default=400,
                    help="at most about this many look-ups for the imports' games at the end "
                    "(fewer per import when many imports completed)")
    ap.add_argument("--dir", default=None, help="scratch folder (default: a new one under build/soak)")
    ap.add_argument("--keep", action="store_true", help="keep the scratch folder even without findings")
    ap.add_argument("--max-per-kind", type=int, default=5, help="findings printed per kind")
    ap.add_argument("--recheck", default=None, metavar="DIR",
                    help="run only the final checks and the report again on the scratch folder of a run")
    ap.add_argument("--worker", type=int, default=None, help=argparse.SUPPRESS)
    ap.add_argument("--scratch", default=None, help=argparse.SUPPRESS)
    ap.add_argument("--until", type=float, default=None, help=argparse.SUPPRESS)
    ap.add_argument("--cli", default=None, help=argparse.SUPPRESS)
    ap.add_argument("--gui", default=None, help=argparse.SUPPRESS)
    opts = ap.parse_args()

    if opts.worker is not None:
        if opts.gui == "":
            opts.gui = None
        worker_main(opts)
        return 0

    if opts.seed is None:
        opts.seed = random.SystemRandom().randint(1, 999999)
    cli, gui = find_binaries(opts.bin)
    if not cli:
        print("soak: no marvek-cli under %s; build it first: cmake --build build/test --target marvek-cli marvek"
              % (opts.bin or "build/test or build/release"), file=sys.stderr)
        return 2
    if not os.path.exists(ECO_PGN):
        print("soak: %s is missing (Debian package pgn-extract)" % ECO_PGN, file=sys.stderr)
        return 2
    mode = opts.gui_mode or ("xvfb" if shutil.which("Xvfb") and shutil.which("xdotool") else "offscreen")
    if mode == "off" or not gui:
        gui, mode = None, "off"
    opts.gui_mode = mode
    if opts.recheck:
        root = os.path.abspath(opts.recheck)
        scratch = Scratch(root, cli, gui)
        with open(os.path.join(root, "catalogue.json")) as f:
            shared = json.load(f)
        catalogue, game_files = shared["catalogue"], shared["game_files"]
        rng = random.Random(opts.seed)
        if os.path.exists(os.path.join(scratch.logs, "final.jsonl")):
            os.remove(os.path.join(scratch.logs, "final.jsonl"))
        opts.setup_seconds = 0
        return finish(opts, scratch, catalogue, game_files, rng, None)
    if opts.dir:
        root = os.path.abspath(opts.dir)
        os.makedirs(root, exist_ok=True)
    else:
        base = os.path.join(REPO, "build", "soak")
        os.makedirs(base, exist_ok=True)
        root = tempfile.mkdtemp(prefix="soak-%d-" % opts.seed, dir=base)
    scratch = Scratch(root, cli, gui)
    rng = random.Random(opts.seed)
    print("soak: seed %d, %d s, kill share %.0f%%, desktop program: %s, scratch %s" % (
        opts.seed, opts.seconds, opts.kill_share * 100, mode, root), flush=True)
    t_setup = time.time()
    catalogue, game_files = setup(scratch, rng, 30, 120)
    opts.setup_seconds = time.time() - t_setup
    with open(os.path.join(root, "catalogue.json"), "w") as f:
        json.dump({"catalogue": catalogue, "game_files": game_files}, f)

    opts.t_start = time.time()
    until = opts.t_start + opts.seconds
    workers = []
    for k in range(2):
        args = [sys.executable, os.path.abspath(__file__), "--worker", str(k), "--scratch", root,
                "--until", repr(until), "--seed", str(opts.seed), "--cli", cli, "--gui", gui or "",
                "--kill-share", str(opts.kill_share), "--timeout", str(opts.timeout),
                "--ops", str(opts.ops), "--gui-mode", mode]
        workers.append(subprocess.Popen(args))
    try:
        for w in workers:
            if w.wait() != 0:
                print("soak: worker ended with status %d; its operations up to then are checked"
                      % w.returncode, file=sys.stderr)
    except KeyboardInterrupt:
        for w in workers:
            w.send_signal(signal.SIGINT)
        for w in workers:
            w.wait()
    duration = time.time() - opts.t_start
    print("soak: workers done after %.0f s; checking books, indexes and imports" % duration, flush=True)
    return finish(opts, scratch, catalogue, game_files, rng, duration)


def finish(opts, scratch, catalogue, game_files, rng, duration):
    """Reads the workers' logs, runs the final checks and prints the report."""
    root = scratch.root

    records, marks = [], []
    for k in range(2):
        path = os.path.join(scratch.logs, "worker-%d.jsonl" % k)
        if os.path.exists(path):
            with open(path) as f:
                for line in f:
                    r = json.loads(line)
                    (marks if r["kind"] == "effect-missing-mark" else records).append(r)
    for r in records:
        if r["kind"].startswith("import"):
            entry = catalogue[r["pgn"]]
            r["no_games"] = entry["no_games"]
            n = entry["games"]
            r["want_games"] = [n - 1, n] if r["pgn"].endswith("gen-truncated.pgn") else [n]
    if duration is None:
        opts.t_start = min(r["t0"] for r in records)
        duration = max(r["t1"] for r in records) - opts.t_start
        opts.seconds = int(round(duration))
        t_final = time.time()
    else:
        t_final = opts.t_start + duration
    findings = Findings()
    analyse(records, marks, findings, opts.t_start)
    checks, final_records = final_checks(scratch, catalogue, game_files, records, findings, opts.sample,
                                         opts.check_budget, rng, opts.t_start)
    opts.final_seconds = time.time() - t_final
    for r in final_records:
        st = r["status"]
        if SANITIZER.search(r["stderr"]):
            findings.add("sanitizer", r, "sanitizer report on stderr")
        elif r.get("hang"):
            findings.add("hang", r, "no end after the time limit; killed")
        elif st is not None and st < 0:
            findings.add("crash", r, "ended by signal %d" % -st)
    text = report(opts, scratch, records, findings, checks, duration, classify_other(records))
    print(text)
    with open(os.path.join(scratch.logs, "report.txt"), "w") as f:
        f.write(text + "\n")
    with open(os.path.join(scratch.logs, "findings.json"), "w") as f:
        json.dump(findings.items, f, indent=1)
    # A folder given to --recheck is the user's to keep.
    if not findings.items and not opts.keep and not opts.recheck:
        shutil.rmtree(root, ignore_errors=True)
    return 1 if findings.items else 0


if __name__ == "__main__":
    sys.exit(main())
