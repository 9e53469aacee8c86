#!/usr/bin/env python3
"""scripts/bench's verdict: a benchmark passes only when it exits cleanly, says of no failure and
prints every figure its table entry asks for, each meeting its target.

Usage: tests/scripts/bench_test.py   (run by ctest as bench_verdict)
"""
import contextlib
import glob
import importlib.machinery
import importlib.util
import io
import os
import stat
import sys
import tempfile
import unittest
from unittest import mock

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
_loader = importlib.machinery.SourceFileLoader("bench", os.path.join(ROOT, "scripts", "bench"))
bench = importlib.util.module_from_spec(importlib.util.spec_from_loader("bench", _loader))
_loader.exec_module(bench)

# A small table in place of the real one, so the cases do not follow the real wording.
TABLE = {
    "bench_fake": [r"^fake parse:", r"^window:", r"^window:"],
    "bench_quiet": [],
}
FIGURES = ("fake parse: 3.0 ms (target < 4 ms)\n"
           "window: 1.0 % (target < 2 %)\n"
           "window with a photo:\n"
           "window: 1.5 % (target < 2 %)\n")


def problems(name, returncode, stdout):
    rows = bench.check_run(name, returncode, stdout)
    return [row[1] for row in rows if row[2] is None or not bench.COMPARE[row[3]](float(row[2]), row[4])]


class VerdictTest(unittest.TestCase):
    def test_cases(self):
        cases = [
            # (what, name, exit status, output, number of problems)
            ("every figure met", "bench_fake", 0, FIGURES, 0),
            ("a benchmark that states no target and ran cleanly", "bench_quiet", 0, "BM_X 1 ms\n", 0),
            ("exit 0 without its figures", "bench_fake", 0, "", 3),
            ("a figure asked for twice, printed once", "bench_fake", 0, FIGURES.split("window with")[0], 1),
            ("a figure without its number", "bench_fake", 0, FIGURES.replace("3.0 ms", "ms"), 2),
            ("a missed target", "bench_fake", 0, FIGURES.replace("3.0 ms", "5.0 ms"), 1),
            ("a non-zero exit", "bench_fake", 1, FIGURES, 1),
            ("a could-not line", "bench_fake", 0, FIGURES + "window: could not start monitoring\n", 1),
            ("a benchmark's error", "bench_fake", 0,
             FIGURES + "BM_FirstParse/100000  ERROR OCCURRED: 'awk did not run'\n", 1),
            ("a benchmark missing from the table", "bench_new", 0, "", 1),
        ]
        with mock.patch.dict(bench.EXPECTED, TABLE, clear=True):
            for what, name, status, output, expected in cases:
                with self.subTest(what):
                    self.assertEqual(len(problems(name, status, output)), expected,
                                     problems(name, status, output))

    def test_suite_fails_on_a_benchmark_that_exits_0_without_its_figure(self):
        with tempfile.TemporaryDirectory() as programs, mock.patch.dict(bench.EXPECTED, TABLE, clear=True):
            fake = os.path.join(programs, "bench_fake")
            quiet = os.path.join(programs, "bench_quiet")
            for path, body in ((fake, "echo 'fake parse: could not run awk' >&2\n"), (quiet, "echo BM_X 1 ms\n")):
                with open(path, "w") as f:
                    f.write("#!/bin/sh\n" + body + "exit 0\n")
                os.chmod(path, stat.S_IRWXU)
            for names, status, verdict in ((["bench_quiet"], 0, "bench: every target met"),
                                           (["bench_fake", "bench_quiet"], 1, "bench: 3 target(s) missed")):
                with self.subTest(names=names):
                    out = io.StringIO()
                    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(io.StringIO()):
                        self.assertEqual(bench.run_all(names, programs), status)
                    self.assertIn(verdict, out.getvalue())

    def test_every_benchmark_is_in_the_table(self):
        names = {os.path.splitext(os.path.basename(p))[0] for p in glob.glob(os.path.join(ROOT, "bench", "bench_*.cpp"))}
        self.assertEqual(names - set(bench.EXPECTED), set())


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
