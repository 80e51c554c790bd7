"""copy_cases.py -- the FileCopy calls every host makes to show its reasons, progress and cancel.

Each case runs in a directory of its own, laid out by lay_out. A host runs the
cases in table order from a case file (one line each: name|entry|source|target|
flags|cancel_at, paths relative to the case's directory, "\\" between parts) and
writes one line each: NAME RESULT ERROR, and for the callback entries
STEPS FIRST FILES_TOTAL KIB_TOTAL FILES_DONE KIB_DONE COPIED KIB_SUM, where
STEPS counts the calls of the callback, FIRST is the first one's step,
FILES_TOTAL and KIB_TOTAL are the totals the first one heard, FILES_DONE and
KIB_DONE the last one's running counts, COPIED counts the copied steps and
KIB_SUM adds up their sizes. cancel_at is -1 for "never": else the callback
cancels at the copied step whose files_done is cancel_at (0: at the totals).
check compares the lines and the trees with the table.
"""
import os
import stat
import subprocess

STEP_TOTALS, STEP_COPIED = 0, 1
FILECOPY_OVERWRITE, FILECOPY_RECURSE = 2, 4
ERROR_SUCCESS, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED = 0, 3, 5
ERROR_FILE_EXISTS, ERROR_INVALID_NAME, ERROR_ALREADY_EXISTS, ERROR_FILENAME_EXCED_RANGE = 80, 123, 183, 206
ERROR_DIRECTORY_NOT_SUPPORTED, ERROR_CANCELLED = 336, 1223

# The source tree of every case: sizes on both sides of a KiB boundary (KiB rounded up per file).
SOURCE_FILES = {"a.txt": 0, "b.txt": 1, "c.ini": 1024, "sub/d.txt": 1025, "sub/deeper/e.txt": 5000}
SOURCE_KIB = sum((size + 1023) // 1024 for size in SOURCE_FILES.values())
OLDER = b"older"

# A source longer than KELVANE_PATH_MAX (770) once the host puts its directory in front.
LONG_SOURCE = "src\\" + "n" * 780 + "\\*.txt"


class Case:
    def __init__(self, name, entry, source, target, flags, result, error, cancel_at=-1, older=None,
                 read_only=False, locked=False, in_the_way=None):
        self.name, self.entry, self.source, self.target, self.flags = name, entry, source, target, flags
        self.result, self.error, self.cancel_at = result, error, cancel_at
        self.older = older          # a target file that is there before the call, holding OLDER
        self.read_only = read_only  # ... and reports read-only
        self.locked = locked        # the target directory exists and refuses new entries, also to root
        self.in_the_way = in_the_way  # a directory at a target file's name


RECURSIVE = [("FileCopyEx", "ex"), ("FileCopyExW", "exw")]
CASES = [
    Case("exists", "FileCopy", "src\\*.txt", "dst\\", 0, 0, ERROR_FILE_EXISTS, older="b.txt"),
    # Right after a failure: the value is ERROR_SUCCESS, not what the failure left.
    Case("success", "FileCopy", "src\\*.txt", "dst\\", FILECOPY_OVERWRITE, 1, ERROR_SUCCESS, older="b.txt"),
    Case("exists-w", "FileCopyW", "src\\*.txt", "dst\\", 0, 0, ERROR_FILE_EXISTS, older="b.txt"),
    Case("success-w", "FileCopyW", "src\\*.txt", "dst\\", FILECOPY_OVERWRITE, 1, ERROR_SUCCESS, older="b.txt"),
    Case("no-parent", "FileCopy", "src\\*.txt", "missing\\deeper\\", 0, 0, ERROR_PATH_NOT_FOUND),
    # A target directory that is a file.
    Case("file-as-directory", "FileCopy", "src\\*.txt", "dst\\b.txt\\", 0, 0, ERROR_PATH_NOT_FOUND, older="b.txt"),
    # A read-only target file is replaced with FILECOPY_OVERWRITE, and refused without it.
    Case("read-only", "FileCopy", "src\\b.txt", "dst\\", 0, 0, ERROR_FILE_EXISTS, older="b.txt", read_only=True),
    Case("read-only-replaced", "FileCopy", "src\\*.txt", "dst\\", FILECOPY_OVERWRITE, 1, ERROR_SUCCESS,
         older="b.txt", read_only=True),
    # A target directory that refuses new entries.
    Case("locked", "FileCopy", "src\\*.txt", "dst\\", 0, 0, ERROR_ACCESS_DENIED, locked=True),
    Case("directory-in-the-way", "FileCopy", "src\\b.txt", "dst\\", FILECOPY_OVERWRITE, 0,
         ERROR_DIRECTORY_NOT_SUPPORTED, in_the_way="b.txt"),
    # Two sources mapped onto one name: the second may not replace what the call itself wrote.
    Case("collision", "FileCopy", "src\\*.txt", "dst\\same.bak", FILECOPY_OVERWRITE, 0, ERROR_ALREADY_EXISTS),
    Case("wildcard-directory", "FileCopy", "src\\*\\a.txt", "dst\\", 0, 0, ERROR_INVALID_NAME),
    Case("wildcard-directory-w", "FileCopyW", "src\\s?b\\d.txt", "dst\\", 0, 0, ERROR_INVALID_NAME),
    Case("too-long", "FileCopy", LONG_SOURCE, "dst\\", 0, 0, ERROR_FILENAME_EXCED_RANGE),
]
for entry, suffix in RECURSIVE:
    CASES += [
        Case("counts-" + suffix, entry, "src\\", "dst\\", FILECOPY_RECURSE, 1, ERROR_SUCCESS),
        Case("exists-" + suffix, entry, "src\\", "dst\\", FILECOPY_RECURSE, 0, ERROR_FILE_EXISTS, older="b.txt"),
        Case("cancel-totals-" + suffix, entry, "src\\", "dst\\", FILECOPY_RECURSE, 0, ERROR_CANCELLED, cancel_at=0),
        Case("cancel-2-" + suffix, entry, "src\\", "dst\\", FILECOPY_RECURSE, 0, ERROR_CANCELLED, cancel_at=2),
        Case("cancel-4-" + suffix, entry, "src\\", "dst\\", FILECOPY_RECURSE, 0, ERROR_CANCELLED, cancel_at=4),
    ]


def content(relative, size):
    """A file's bytes: its name, repeated to its size, so that a file put in the wrong place shows."""
    seed = (relative + "|").encode()
    return (seed * (size // len(seed) + 1))[:size]


def lay_out(work):
    """Makes every case's directory under work; writes cases.txt; returns the cases laid out."""
    chosen = list(CASES)
    lines = []
    for case in list(chosen):
        root = os.path.join(work, case.name)
        for relative, size in SOURCE_FILES.items():
            path = os.path.join(root, "src", relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(content(relative, size))
        if case.older:
            path = os.path.join(root, "dst", case.older)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(OLDER)
            if case.read_only:
                os.chmod(path, stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
        if case.in_the_way:
            os.makedirs(os.path.join(root, "dst", case.in_the_way))
        if case.locked and not lock(os.path.join(root, "dst"), True):
            print("not run: %s (chattr cannot make a directory immutable here)" % case.name)
            chosen.remove(case)
            continue
        lines.append("|".join([case.name, case.entry, case.name + "\\" + case.source, case.name + "\\" + case.target,
                               str(case.flags), str(case.cancel_at)]))
    with open(os.path.join(work, "cases.txt"), "w", newline="") as f:
        f.write("".join(line + "\r\n" for line in lines))
    return chosen


def lock(directory, locked):
    """Makes a directory refuse new entries (unwritable; immutable for root, whom permissions do not
    stop); False when the file system cannot make it immutable."""
    os.makedirs(directory, exist_ok=True)
    if os.geteuid() == 0:
        return subprocess.run(["chattr", "+i" if locked else "-i", directory], capture_output=True).returncode == 0
    os.chmod(directory, 0o555 if locked else 0o755)
    return True


def release(work):
    """Undoes every lock under work (at any depth), so that it can be removed."""
    locked = {case.name for case in CASES if case.locked}
    for directory, names, _ in os.walk(work):
        if os.path.basename(directory) in locked and "dst" in names:
            lock(os.path.join(directory, "dst"), False)


def target_files(root):
    """Every file under root (relative path: bytes); {} when root does not exist."""
    found = {}
    for directory, _, names in os.walk(root):
        for name in names:
            path = os.path.join(directory, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, root).replace(os.sep, "/")] = f.read()
    return found


def expected_line(case):
    """The fields the host's line must hold, as a list of texts."""
    fields = [case.name, str(case.result), str(case.error)]
    if not case.entry.startswith("FileCopyEx"):
        return fields
    count = len(SOURCE_FILES)
    if case.cancel_at == 0:
        # The totals are the first and only step: nothing is done.
        return fields + ["1", str(STEP_TOTALS), str(count), str(SOURCE_KIB), "0", "0", "0", "0"]
    if case.error == ERROR_FILE_EXISTS:
        # Steps up to the failure vary with the listing order; only the totals are known.
        return fields + [None, str(STEP_TOTALS), str(count), str(SOURCE_KIB), None, None, None, None]
    copied = count if case.cancel_at < 0 else case.cancel_at
    return fields + [None, str(STEP_TOTALS), str(count), str(SOURCE_KIB), str(copied), None, str(copied), None]


def check(work, cases, lines, host):
    """The failures: the host's lines against the table, and each case's target tree."""
    failures = []
    said = {line.split()[0]: line.split() for line in lines if line.strip()}
    for index, case in enumerate(cases):
        wanted = expected_line(case)
        got = said.get(case.name)
        if got is None or len(got) != len(wanted) or any(w is not None and w != g for w, g in zip(wanted, got)):
            failures.append("%s: %s said %r, expected %r" % (host, case.name, got and " ".join(got), wanted))
            continue
        root = os.path.join(work, case.name)
        sources = {name: content(name, size) for name, size in SOURCE_FILES.items()}
        copied = target_files(os.path.join(root, "dst"))
        if case.entry.startswith("FileCopyEx") and len(got) == 11 and case.error in (ERROR_SUCCESS, ERROR_CANCELLED):
            done_kib, kib_sum = int(got[8]), int(got[10])
            # The running KiB count is the sum of the sizes heard, and matches the files on disk.
            on_disk = sum((len(body) + 1023) // 1024 for body in copied.values())
            if not done_kib == kib_sum == on_disk:
                failures.append("%s: %s: kib_done %d, sizes heard %d, on disk %d" % (host, case.name, done_kib,
                                                                                      kib_sum, on_disk))
        if case.error == ERROR_CANCELLED:
            # Exactly the files heard, each whole, and nothing else (no temporary).
            unexpected = {name for name, body in copied.items() if sources.get(name) != body}
            if len(copied) != case.cancel_at or unexpected:
                failures.append("%s: %s left %d files (%s not whole or not sources), expected %d" %
                                (host, case.name, len(copied), sorted(unexpected), case.cancel_at))
            if case.cancel_at == 0 and os.path.exists(os.path.join(root, "dst")):
                failures.append("%s: %s made the target directory before its totals" % (host, case.name))
        elif case.result == 1:
            wanted_tree = {name: body for name, body in sources.items()
                           if case.flags & FILECOPY_RECURSE or ("/" not in name and name.endswith(".txt"))}
            if copied != wanted_tree:
                failures.append("%s: %s copied %r, expected %r" % (host, case.name, sorted(copied),
                                                                   sorted(wanted_tree)))
        elif case.older and copied.get(case.older) != OLDER:
            failures.append("%s: %s replaced %s, which it should have left" % (host, case.name, case.older))
        if case.error == ERROR_SUCCESS and index > 0 and cases[index - 1].error == ERROR_SUCCESS \
                and not case.entry.startswith("FileCopyEx"):
            failures.append("table: %s does not follow a failure" % case.name)
    return failures
