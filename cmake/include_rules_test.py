#!/usr/bin/env python3
"""include_rules.py on a small tree of its own: clean, it passes; each rule
broken once, it fails and names the fault (the test headers.includes_fails)."""
import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import include_rules  # noqa: E402


class IncludeRules(unittest.TestCase):
    def check(self, files, links):
        with tempfile.TemporaryDirectory() as root:
            rows = []
            for library, folder in (("low", "shell/low"), ("high", "shell/high")):
                rows.append(f"{library}\ttype\tSTATIC_LIBRARY")
                rows.append(f"{library}\tinterface_link\tinterface_links-NOTFOUND")
                rows.append(f"{library}\tsource\t{root}/{folder}/{library}.cpp")
                rows.append(f"{library}\tinterface_sets\t{folder}/{library}.h\t{root}/{folder}/{library}.h")
            for library, target in links:
                rows.append(f"{library}\tlink\t{target}")
                rows.append(f"{library}\tinterface_link\t{target}")
            for path, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                    f.write(text)
            with open(os.path.join(root, "data.tsv"), "w", encoding="utf-8") as f:
                f.write("\n".join(rows) + "\n")
            out = io.StringIO()
            with contextlib.redirect_stdout(out):
                status = include_rules.main(root, os.path.join(root, "data.tsv"))
            return status, out.getvalue()

    TREE = {
        "shell/low/low.h": "#pragma once\n",
        "shell/low/low.cpp": '#include "shell/low/low.h"\n',
        "shell/high/high.h": "#pragma once\n",
        "shell/high/high.cpp": '#include "shell/high/high.h"\n#include "shell/low/low.h"\n',
    }

    def test_a_clean_tree_passes(self):
        status, out = self.check(self.TREE, [("high", "low")])
        self.assertEqual(status, 0, out)

    def test_each_broken_rule_fails_and_says_which(self):
        cases = [
            ("an include of a library not linked", self.TREE, [], "high.cpp includes shell/low/low.h"),
            ("a link back up", self.TREE, [("high", "low"), ("low", "high")], "the links run back up"),
            ("a header in no set", dict(self.TREE, **{"shell/low/stray.h": "#pragma once\n"}), [("high", "low")],
             "shell/low/stray.h is in no library's header set"),
            ("an include of a header in no set",
             dict(self.TREE, **{"shell/low/stray.h": "", "shell/low/low.cpp": '#include "shell/low/stray.h"\n'}),
             [("high", "low")], "includes shell/low/stray.h, which is in no library's header set"),
        ]
        for name, files, links, words in cases:
            with self.subTest(name):
                status, out = self.check(files, links)
                self.assertEqual(status, 1, out)
                self.assertIn(words, out)


if __name__ == "__main__":
    unittest.main()
