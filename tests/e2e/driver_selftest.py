#!/usr/bin/env python3
"""The end-to-end driver's own reading of what it watches: the platform's
log, user.ini and the message panel's text keep a line whole when it holds
a character that str.splitlines() would break at (U+2028 and its kin)."""

import argparse
import json
import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # keep the source folder clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_run  # noqa: E402

# Characters that end a line for str.splitlines() but not in a file of lines.
BREAKERS = "\u2028\u2029\x85\x1c\x1d\x1e\x0b\x0c"


class DriverReadingTest(unittest.TestCase):
    def setUp(self):
        self.shots = tempfile.TemporaryDirectory()
        args = argparse.Namespace(layout=e2e_run.DEFAULT_LAYOUT, shots=self.shots.name, root_url="", app="")
        self.run = e2e_run.Run(args, "driver", 10)

    def tearDown(self):
        self.run.close()
        self.shots.cleanup()

    def test_log_events_with_odd_names_are_read_whole(self):
        names = [f"课程{ch}甲" for ch in BREAKERS]
        lines = [json.dumps({"event": "course_start", "course": name}, ensure_ascii=False) for name in names]
        with open(self.run.log_path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines[:-1]) + "\n" + lines[-1][:10])  # the last one still being written
        self.assertEqual([e["course"] for e in self.run.new_events()], names[:-1])
        with open(self.run.log_path, "a", encoding="utf-8") as f:
            f.write(lines[-1][10:] + "\n")
        self.assertEqual([e["course"] for e in self.run.new_events()], names[-1:])
        self.assertEqual(len(self.run.events), len(names))

    def test_ini_values_and_panel_lines_are_read_whole(self):
        path = os.path.join(self.run.folder, "user.ini")
        # Only what code page 936 can hold: the C0 separators.
        with open(path, "wb") as f:
            f.write("[LoginInfo]\r\nUsers=王\x1c五^\r\n[LastVisit]\r\nMinutes=5\r\n".encode("gbk"))
        self.assertEqual(e2e_run.read_ini(path), {"LoginInfo": {"Users": "王\x1c五^"},
                                                  "LastVisit": {"Minutes": "5"}})
        memo = "".join(f"17 Dec 2026 05:10:22 消息{ch}甲\n" for ch in BREAKERS) + "\n"
        self.assertEqual(e2e_run.memo_lines(memo),
                         [f"17 Dec 2026 05:10:22 消息{ch}甲" for ch in BREAKERS])


if __name__ == "__main__":
    unittest.main(verbosity=2)
