#!/usr/bin/env python3
"""scripts/check-layers on scratch trees: a clean one passes; one with a violation of every kind
reports each at its file:line, and nothing else. ARCHITECTURE.md shows the check's own tables.

Usage: tests/scripts/check_layers_test.py   (run by ctest as layering_cases)
"""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHECK = os.path.join(ROOT, "scripts", "check-layers")

# A small tree whose every include is allowed: outside libraries in their corners (directly and
# through headers), test folders on their fixtures, deep folders, app at the top.
CLEAN = {
    "platform/foundation/Base.h": "#pragma once\n#include <string>\n#include <sys/types.h>\n",
    "platform/foundation/Binder.cpp": "#include <dlfcn.h>\n#include \"platform/foundation/Base.h\"\n",
    "platform/foundation/Icu.h": "#pragma once\n#include <unicode/ucnv.h>\n",
    "platform/foundation/Wrap.h": "#pragma once\n#include \"platform/foundation/Icu.h\"\n",
    "platform/foundation/Json.cpp": "#include <nlohmann/json.hpp>\n",
    "platform/crypto/Digest.h": "#pragma once\n#include <openssl/evp.h>\n",
    "platform/ui/Draw.cpp": "#include <cairo.h>\n#include <png.h>\n#include <jpeglib.h>\n#include <pango/pango.h>\n",
    "platform/ui/View.h": "#pragma once\n#include \"platform/foundation/Base.h\"\n",
    "platform/media/Sound.h": "#pragma once\n#include <SDL.h>\n",
    "platform/media/Sound.cpp": "#include \"platform/media/Sound.h\"\n#include <mpg123.h>\n",
    "platform/net/Net.cpp": "#include <curl/curl.h>\n#include \"platform/foundation/Base.h\"\n",
    "platform/shell/Window.cpp": "#include \"platform/media/Sound.h\"\n#include <SDL_syswm.h>\n",
    "common/Common.h": "#pragma once\n#include \"platform/ui/View.h\"\n",
    "monitor/Store.h": "#pragma once\n#include \"common/Common.h\"\n",
    "monitor/Store.cpp": "#include \"monitor/Store.h\"\n#include <sqlite3.h>\n",
    "monitor/deep/er/Deep.h": "#pragma once\n#include \"monitor/Store.h\"\n",
    "settings/Settings.h": "#pragma once\n#include \"common/Common.h\"\n",
    "leaderboard/Board.h": "#pragma once\n#include \"monitor/deep/er/Deep.h\"\n",
    "game/Game.h": "#pragma once\n#include \"leaderboard/Board.h\"\n#include \"settings/Settings.h\"\n",
    "platform/shell/Shell.h": "#pragma once\n#include \"platform/ui/View.h\"\n",
    "app/App.h": "#pragma once\n#include \"game/Game.h\"\n#include \"platform/shell/Shell.h\"\n",
    "tests/support/Fixture.h": "#pragma once\n#include <gtest/gtest.h>\n#include <httplib.h>\n"
                               "#include \"monitor/Store.h\"\n",
    "tools/leaderboard-service/main.cpp": "#include \"tests/support/Fixture.h\"\n#include <sqlite3.h>\n",
    "tests/monitor/StoreTest.cpp": "#include <gtest/gtest.h>\n#include <cairo.h>\n#include \"monitor/Store.h\"\n"
                                   "#include \"tests/support/Fixture.h\"\n",
    "tests/platform/ui/UiSupport.h": "#pragma once\n#include \"platform/ui/View.h\"\n",
    "tests/platform/shell/ShellTest.cpp": "#include \"tests/platform/ui/UiSupport.h\"\n#include <SDL.h>\n",
    "tests/settings/SettingsTest.cpp": "#include \"settings/Settings.h\"\n#include \"monitor/Store.h\"\n",
    "tests/e2e/ProgramTest.cpp": "#include \"tests/support/Fixture.h\"\n#include <sqlite3.h>\n",
    "tests/fuzz/fuzz_store.cpp": "#include \"monitor/Store.h\"\n#include <cstdint>\n",
    "bench/bench_store.cpp": "#include <benchmark/benchmark.h>\n#include <curl/curl.h>\n"
                             "#include \"tests/support/Fixture.h\"\n#include \"app/App.h\"\n",
    "scripts/tool.py": "# not C++: not looked at\n",
}

# One violation of every kind: (file, its text, the line that must be reported, words of the report).
VIOLATIONS = [
    # Quoted includes.
    ("common/Relative.cpp", "#include <string>\n#include \"Common.h\"\n", 2,
     "include \"Common.h\" does not name a file from the repository root"),
    ("monitor/Up.cpp", "#include \"settings/Settings.h\"\n", 1,
     "monitor may not include \"settings/Settings.h\" (settings is not below monitor)"),
    ("game/Res.cpp", "#include \"resources/notes.h\"\n", 1,
     "game may not include \"resources/notes.h\" (not in any layer)"),
    ("resources/notes.h", "#pragma once\n", 1, "resources is in no layer of scripts/check-layers"),
    ("app/UsesTests.cpp", "\n#include \"tests/support/Fixture.h\"\n", 2,
     "app may not include \"tests/support/Fixture.h\" (tests/support is not below app)"),
    ("platform/foundation/Back.cpp", "#include \"platform/ui/View.h\"\n", 1,
     "platform/foundation may not include \"platform/ui/View.h\" (platform/ui is not below platform/foundation)"),
    # Every outside library outside its corner, at several depths and in app/ and tests/.
    ("app/tools/deep/Sdl.cpp", "#include <SDL.h>\n", 1, "app may not include <SDL.h> (SDL2 belongs to"),
    ("monitor/Curl.cpp", "#include <vector>\n#include <curl/curl.h>\n", 2,
     "monitor may not include <curl/curl.h> (libcurl belongs to"),
    ("common/Icu.cpp", "#include <unicode/ucal.h>\n", 1, "common may not include <unicode/ucal.h> (ICU belongs to"),
    ("common/Ssl.cpp", "#include <openssl/sha.h>\n", 1, "common may not include <openssl/sha.h> (OpenSSL belongs to"),
    ("platform/net/Dl.cpp", "#include <dlfcn.h>\n", 1,
     "platform/net may not include <dlfcn.h> (dlopen belongs to platform/foundation)"),
    ("leaderboard/Db.cpp", "#include <sqlite3.h>\n", 1, "leaderboard may not include <sqlite3.h> (SQLite belongs to"),
    ("platform/shell/Png.cpp", "#include <png.h>\n", 1, "platform/shell may not include <png.h> (libpng belongs to"),
    ("common/sub/Jpeg.cpp", "#include <jerror.h>\n", 1, "common may not include <jerror.h> (libjpeg belongs to"),
    ("platform/shell/Mp3.cpp", "#include <mpg123.h>\n", 1, "platform/shell may not include <mpg123.h> (mpg123 belongs to"),
    ("settings/Cairo.cpp", "#include <cairo-pdf.h>\n", 1, "settings may not include <cairo-pdf.h> (cairo belongs to"),
    ("platform/shell/Text.cpp", "#include <pango/pangocairo.h>\n", 1,
     "platform/shell may not include <pango/pangocairo.h> (Pango belongs to"),
    ("platform/media/Json.cpp", "#include <nlohmann/json.hpp>\n", 1,
     "platform/media may not include <nlohmann/json.hpp> (nlohmann-json belongs to"),
    ("tests/fuzz/fuzz_sdl.cpp", "#include <SDL.h>\n", 1,
     "tests/fuzz may not include <SDL.h> (SDL2 belongs to"),
    ("platform/ui/widgets/more/Gtest.cpp", "#include <gmock/gmock.h>\n", 1,
     "platform/ui may not include <gmock/gmock.h> (GoogleTest belongs to"),
    ("tests/monitor/Bench.cpp", "#include <benchmark/benchmark.h>\n", 1,
     "tests/monitor may not include <benchmark/benchmark.h> (Google Benchmark belongs to bench)"),
    # An outside library reached through project headers, one and two steps away.
    ("common/Uses.cpp", "#include <string>\n\n#include \"platform/foundation/Icu.h\"\n", 3,
     "common may not include <unicode/ucnv.h> through \"platform/foundation/Icu.h\" (ICU belongs to"),
    ("settings/Wrap.cpp", "#include \"platform/foundation/Wrap.h\"\n", 1,
     "settings may not include <unicode/ucnv.h> through \"platform/foundation/Wrap.h\" (ICU belongs to"),
    ("platform/net/Charset.cpp", "#include \"platform/foundation/Wrap.h\"\n", 1,
     "platform/net may not include <unicode/ucnv.h> through \"platform/foundation/Wrap.h\" (ICU belongs to"),
    ("monitor/Digest.cpp", "#include \"platform/crypto/Digest.h\"\n", 1,
     "monitor may not include <openssl/evp.h> through \"platform/crypto/Digest.h\" (OpenSSL belongs to"),
    # A header in no table, a file in no layer.
    ("common/Zip.cpp", "#include <zlib.h>\n", 1, "<zlib.h> is in no table of scripts/check-layers"),
    ("tools/convert/Tool.cpp", "#include <string>\n", 1, "tools/convert is in no layer of scripts/check-layers"),
    ("Stray.cpp", "int x;\n", 1, ". is in no layer of scripts/check-layers"),
    # Tests: their folder's reach plus tests/support, no more.
    ("tests/platform/foundation/BaseTest.cpp", "#include \"tests/support/Fixture.h\"\n#include \"monitor/Store.h\"\n", 2,
     "tests/platform/foundation may not include \"monitor/Store.h\" (monitor is not below tests/platform/foundation)"),
    ("tests/monitor/SdlTest.cpp", "#include <gtest/gtest.h>\n#include <SDL.h>\n", 2,
     "tests/monitor may not include <SDL.h> (SDL2 belongs to"),
    ("tests/support/deep/Helper.cpp", "#include \"game/Game.h\"\n", 1,
     "tests/support may not include \"game/Game.h\" (game is not below tests/support)"),
    ("tests/fuzz/fuzz_app.cpp", "#include \"app/App.h\"\n", 1,
     "tests/fuzz may not include \"app/App.h\" (app is not below tests/fuzz)"),
]


def write_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as handle:
            handle.write(text)


def run_check(root):
    result = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
    return result.returncode, result.stdout.splitlines()


class CheckLayersTest(unittest.TestCase):
    def test_a_clean_tree_passes(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, CLEAN)
            code, lines = run_check(root)
            self.assertEqual(lines, ["layering: clean"])
            self.assertEqual(code, 0)

    def test_every_kind_of_violation_is_reported_at_its_line(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, CLEAN)
            write_tree(root, {path: text for path, text, _, _ in VIOLATIONS})
            code, lines = run_check(root)
            self.assertEqual(code, 1)
            problems = lines[:-1]
            for path, _, line, words in VIOLATIONS:
                where = f"{path}:{line}: "
                with self.subTest(where=where):
                    self.assertIn(where + words, "\n".join(problems))
            # The layer violation in platform/foundation closes a cycle through platform/ui.
            cycles = [p for p in problems if p.startswith("include cycle between folders: ")]
            self.assertEqual(len(cycles), 1, problems)
            self.assertIn("platform/foundation/Back.cpp:1", cycles[0])
            self.assertIn("platform/ui/View.h:2", cycles[0])
            # Nothing else: each violation once, and nothing from the clean files.
            self.assertEqual(len(problems), len(VIOLATIONS) + 1, "\n".join(problems))
            self.assertEqual(lines[-1], f"layering: {len(VIOLATIONS) + 1} problem(s)")

    def test_only_tracked_and_unignored_files_count_in_a_work_tree(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, CLEAN)
            write_tree(root, {".gitignore": "/build*/\n", "build/gen/Generated.cpp": "#include <SDL.h>\n",
                              "monitor/New.cpp": "#include <SDL.h>\n"})
            subprocess.run(["git", "init", "-q", root], check=True)
            code, lines = run_check(root)
            self.assertEqual(code, 1)
            self.assertEqual(len(lines), 2, lines)
            self.assertTrue(lines[0].startswith("monitor/New.cpp:1: monitor may not include <SDL.h>"), lines)

    def test_the_architecture_shows_the_checks_tables(self):
        table = subprocess.run([sys.executable, CHECK, "--table"], capture_output=True, text=True,
                               check=True).stdout.strip()
        with open(os.path.join(ROOT, "ARCHITECTURE.md"), encoding="utf-8") as handle:
            architecture = handle.read()
        self.assertIn(table, architecture, "ARCHITECTURE.md must show `scripts/check-layers --table` as it prints")


if __name__ == "__main__":
    unittest.main(verbosity=2)
