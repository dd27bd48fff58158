#!/usr/bin/env python3
"""What a file of the tree may include (the test headers.includes).

    include_rules.py SOURCE_DIR DATA

DATA is what cmake/include_rules.cmake wrote of every target: its sources, its
header sets and its links. The rules:

- A file of a target includes a header of the tree only if the header is in a
  header set of that target, or in a PUBLIC or INTERFACE header set of a
  library that the target links, directly or through that library's own
  PUBLIC and INTERFACE links. A PRIVATE link shows nothing of what it links.
- Every header in a library's folder is in a header set: none is reached
  without being declared.
- The links between our libraries run one way: no arrow comes back up.
- The layers below, which no link may bring together.
"""
import collections
import os
import re
import sys

# "LIBRARY HEADER": a target that links LIBRARY cannot include HEADER. A case
# whose library this build lacks (the GTK toolkit in a unit-only build) is left out.
UNREACHABLE = """
    telvoro_resolve resolve/resolve_internal.h
    telvoro_web web/web_request_internal.h
    telvoro_web web/testing/loopback_server.h
    telvoro_text web/web_request.h
    telvoro_shell_data shell/browser/navigation_rules.h
    telvoro_shell_logic web/address.h
    telvoro_browser web/address.h
    telvoro_resolve web/web_request.h
    telvoro_shell_data telvoro/config.h
    telvoro_shell_logic resolve/resolve.h
    telvoro_browser shell/data/data_dirs.h
    telvoro_shell_logic shell/toolkit/fake/fake_toolkit.h
    telvoro_shell_logic shell/services/services.h
    telvoro_shell_fake shell/logic/main_window.h
    telvoro_shell_toolkit shell/logic/forms.h
    telvoro_gtk_window resolve/resolve_internal.h
    telvoro_gtk_window shell/logic/main_window.h
    telvoro_gtk_window shell/services/services.h
    telvoro_gtk_window shell/browser/player_deck.h
    telvoro_gtk_browser shell/gtk/window/gtk_toolkit.h
    telvoro_gtk_browser shell/browser/player_deck.h
    telvoro_gtk_layout shell/gtk/browser/web_view.h
    telvoro_shell_logic shell/gtk/window/gtk_toolkit.h
"""

# Folders whose headers all belong to a library.
LIBRARY_ROOMS = ("text", "web", "resolve", "shell")

INCLUDE = re.compile(r'^\s*#\s*include\s*["<]([^">]+)[">]', re.MULTILINE)


def main(source_dir, data):
    types, sources, links, interface_links = {}, collections.defaultdict(list), {}, {}
    own = collections.defaultdict(dict)      # target -> included_as -> file
    shown = collections.defaultdict(dict)    # target -> included_as -> file (PUBLIC, INTERFACE)
    links = collections.defaultdict(list)
    interface_links = collections.defaultdict(list)
    for line in open(data, encoding="utf-8"):
        target, key, *value = line.rstrip("\n").split("\t")
        if key == "type":
            types[target] = value[0]
        elif key == "source":
            sources[target].append(value[0])
        elif key == "link":
            links[target].append(value[0])
        elif key == "interface_link":
            interface_links[target].append(value[0])
        elif key in ("sets", "interface_sets"):
            own[target][value[0]] = value[1]
            if key == "interface_sets":
                shown[target][value[0]] = value[1]

    def ours(items, link_only_too):
        for item in items:
            m = re.fullmatch(r"\$<LINK_ONLY:([^>]+)>", item)
            if m:
                if link_only_too:
                    item = m.group(1)
                else:
                    continue
            if item in types:
                yield item

    owner = {}   # included_as -> libraries whose header sets hold it
    for target, headers in own.items():
        for included_as in headers:
            owner.setdefault(included_as, set()).add(target)

    closure_memo = {}

    def closure(library, seen=()):
        if library in closure_memo:
            return closure_memo[library]
        reach = set(shown[library])
        for next_library in ours(interface_links[library], False):
            if next_library not in seen:
                reach |= closure(next_library, seen + (library,))
        closure_memo[library] = reach
        return reach

    failures = []
    files_checked = 0
    declared = set()
    for target in sorted(types):
        allowed = set(own[target])
        direct = links[target] if types[target] != "INTERFACE_LIBRARY" else interface_links[target]
        for library in ours(direct, False):
            allowed |= closure(library)
        # Generated code (the page resources) is not ours to check.
        files = [f for f in sources[target] if f.endswith((".cpp", ".c", ".h")) and f.startswith(source_dir + os.sep)]
        files += list(own[target].values())
        declared.update(own[target].values())
        for path in sorted(set(files)):
            files_checked += 1
            text = open(path, encoding="utf-8").read()
            for included_as in INCLUDE.findall(text):
                if included_as in allowed:
                    continue
                if included_as in owner:
                    failures.append(f"{os.path.relpath(path, source_dir)} includes {included_as}, a header of "
                                    f"{', '.join(sorted(owner[included_as]))}, which {target} does not link "
                                    "(or links PRIVATE through another library)")
                elif os.path.exists(os.path.join(source_dir, included_as)):
                    failures.append(f"{os.path.relpath(path, source_dir)} includes {included_as}, which is in "
                                    "no library's header set")

    # Every header of a library's folder is declared, where this build has that folder's libraries.
    target_dirs = {os.path.dirname(f) for t in types for f in sources[t] + list(own[t].values())}
    for room in LIBRARY_ROOMS:
        for folder, _, names in os.walk(os.path.join(source_dir, room)):
            if folder not in target_dirs:
                continue
            for name in names:
                path = os.path.join(folder, name)
                if name.endswith(".h") and path not in declared:
                    failures.append(f"{os.path.relpath(path, source_dir)} is in no library's header set")

    # No cycle among our libraries' links, PRIVATE ones included.
    state = {}
    cycles = set()

    def visit(target, trail):
        state[target] = "open"
        for library in ours(links[target] + interface_links[target], True):
            if state.get(library) == "open":
                path = trail + [target]
                cycle = path[path.index(library):] + [library]
                if frozenset(cycle) not in cycles:
                    cycles.add(frozenset(cycle))
                    failures.append("the links run back up: " + " -> ".join(cycle))
            elif library not in state:
                visit(library, trail + [target])
        state[target] = "done"

    for target in sorted(types):
        if target not in state:
            visit(target, [])

    cases = 0
    for case in UNREACHABLE.split("\n"):
        if not case.strip():
            continue
        library, header = case.split()
        if library not in types:
            continue
        if header not in owner:
            # A header of the tree that no target of this build declares
            # belongs to a library the build leaves out (a unit-only build has
            # no GTK toolkit); one that is not there at all is a stale case.
            if not os.path.isfile(os.path.join(source_dir, header)):
                failures.append(f"the case {library} {header} names a header that no library has")
            continue
        cases += 1
        if header in closure(library):
            failures.append(f"a target that links {library} can include {header}")

    for failure in failures:
        print("FAILED:", failure)
    print(f"{len(types)} targets, {files_checked} files, {cases} unreachable headers checked")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
