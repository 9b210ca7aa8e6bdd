#!/usr/bin/env python3
"""Holds every #include "..." of the tree against the table of allowed directions (layers.txt).

Usage: scripts/check_layers.py [SOURCE_DIR]   (default: the tree this script is in)

Fails (exit code 1, one line per fault) when
  - a file includes a file of a folder that its folder may not include;
  - a test reaches, through the test support of another folder, a folder that its test
    program does not link;
  - an included file is not in the tree, or a file with includes lies outside every folder of
    the table;
  - a file that is not a test includes test support (testing_* files);
  - the table itself is wrong: an arrow that points up a floor, between two folders that are
    kept apart, round in a circle, to a folder the table does not list, or that no include
    uses;
  - the list of arrows in docs/architecture.md says other than the table.
"""

import os
import re
import subprocess
import sys
from collections import defaultdict

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_SUFFIXES = ('.cpp', '.cc', '.c', '.h', '.hpp')
TEST_NAME = re.compile(r'(_test|_fuzz|_bench|_fake)\.(cpp|cc|c|h|hpp)$')


class Table:
    """layers.txt: the folders, their libraries, their arrows and the floors."""

    def __init__(self, path):
        self.path = os.path.basename(path)
        self.library = {}       # folder -> library name, or None
        self.arrows = {}        # folder -> [folders its files may include]
        self.test_arrows = {}   # folder -> [folders its tests may include besides]
        self.line = {}          # folder -> line number in the table
        self.floors = []
        self.apart = []
        self.faults = []
        entries = []
        with open(path, encoding='utf-8') as f:
            for number, raw in enumerate(f, 1):
                text = raw.split('#', 1)[0].rstrip()
                if not text.strip():
                    continue
                if text[0].isspace():
                    if not entries:
                        self.fault(number, 'a continued line with nothing before it')
                        continue
                    entries[-1][1] += ' ' + text.strip()
                    continue
                entries.append([number, text.strip()])
        for number, text in entries:
            if text.startswith('floors:'):
                self.floors = text[len('floors:'):].split()
                continue
            if text.startswith('apart:'):
                self.apart = text[len('apart:'):].split()
                continue
            m = re.match(r'^(\S+)\s+(\S+)\s*:(.*)$', text)
            if not m:
                self.fault(number, 'not "folder library : folders | test folders"')
                continue
            folder, library, rest = m.groups()
            normal, _, tests = rest.partition('|')
            if folder in self.library:
                self.fault(number, f'{folder} is listed twice')
            self.library[folder] = None if library == '-' else library
            self.arrows[folder] = normal.split()
            self.test_arrows[folder] = tests.split()
            self.line[folder] = number

    def fault(self, number, text):
        self.faults.append(f'{self.path}:{number}: {text}')

    def folder_of(self, path):
        """The folder of the table that holds path (the longest that does), or None."""
        best = None
        for folder in self.library:
            if path.startswith(folder + '/') and (best is None or len(folder) > len(best)):
                best = folder
        return best

    def floor_of(self, folder):
        top = folder.split('/', 1)[0]
        return self.floors.index(top) if top in self.floors else None

    def is_test_folder(self, folder):
        return self.library[folder] is None

    def test_reach(self, folder):
        """Every folder whose library a test program of folder links: its own, and those of its
        arrows and test arrows with everything they link in turn."""
        reach, todo = {folder}, list(self.arrows[folder]) + list(self.test_arrows[folder])
        while todo:
            f = todo.pop()
            if f in reach or f not in self.arrows:
                continue
            reach.add(f)
            todo.extend(self.arrows[f])
        return reach

    def check_itself(self, root):
        for folder, number in self.line.items():
            if not os.path.isdir(os.path.join(root, folder)):
                self.fault(number, f'{folder} is not a folder of the tree')
            if self.floor_of(folder) is None:
                self.fault(number, f'{folder} is on no floor of the "floors:" line')
            for kind, targets in (('', self.arrows[folder]), ('test ', self.test_arrows[folder])):
                for target in targets:
                    if target not in self.library:
                        self.fault(number, f'{kind}arrow {folder} -> {target}: {target} is not '
                                   'in the table')
                        continue
                    if target == folder:
                        self.fault(number, f'{kind}arrow {folder} -> itself')
                    low, high = self.floor_of(target), self.floor_of(folder)
                    if low is not None and high is not None and low > high:
                        self.fault(number, f'{kind}arrow {folder} -> {target} points up a floor')
                    top, other = folder.split('/', 1)[0], target.split('/', 1)[0]
                    if top == other and top in self.apart:
                        self.fault(number, f'{kind}arrow {folder} -> {target}: the folders of '
                                   f'{top}/ are kept apart')
            for target in self.test_arrows[folder]:
                if target in self.arrows[folder]:
                    self.fault(number, f'test arrow {folder} -> {target} is an arrow already')
        # No circle among the arrows of the libraries: each floor stands on those below.
        state = {}

        def visit(folder, path):
            state[folder] = 'open'
            for target in self.arrows.get(folder, []):
                if state.get(target) == 'open':
                    circle = path[path.index(target):] + [target]
                    self.fault(self.line[folder], 'arrows in a circle: ' + ' -> '.join(circle))
                elif target in self.arrows and target not in state:
                    visit(target, path + [target])
            state[folder] = 'done'

        for folder in self.arrows:
            if folder not in state:
                visit(folder, [folder])


def check_picture(root, table):
    """The arrows that docs/architecture.md lists between its <!-- arrows --> marks, against
    the table: the picture must show the tree as it is."""
    path = os.path.join('docs', 'architecture.md')
    try:
        with open(os.path.join(root, path), encoding='utf-8') as f:
            text = f.read()
    except OSError:
        return [f'{path}: missing; it shows the floors and their arrows']
    m = re.search(r'<!-- arrows -->(.*?)<!-- /arrows -->', text, re.S)
    if not m:
        return [f'{path}: no list of arrows between <!-- arrows --> and <!-- /arrows -->']
    entries = []
    for line in m.group(1).split('\n'):
        if not line.strip() or line.startswith('```'):
            continue
        if line[0].isspace() and entries:
            entries[-1] += ' ' + line.strip()
        else:
            entries.append(line.strip())
    shown = {}
    faults = []
    for entry in entries:
        folder, arrow, rest = entry.partition('→')
        if not arrow:
            faults.append(f'{path}: "{entry}" is not "folder → folders tests: folders"')
            continue
        normal, _, tests = rest.partition('tests:')
        shown[folder.strip()] = (set(normal.split()), set(tests.split()))
    for folder in table.library:
        want = (set(table.arrows[folder]), set(table.test_arrows[folder]))
        if folder not in shown:
            faults.append(f'{path}: the arrows of {folder} are missing')
        elif shown[folder] != want:
            faults.append(f'{path}: the arrows of {folder} differ from layers.txt')
    for folder in shown:
        if folder not in table.library:
            faults.append(f'{path}: shows {folder}, which layers.txt does not list')
    return faults


def tree_files(root):
    """The tree's source files as paths relative to root: what git tracks and what it would
    track (new files count before they are added); every file outside build folders elsewhere."""
    try:
        out = subprocess.run(
            ['git', '-C', root, 'ls-files', '--cached', '--others', '--exclude-standard'],
            check=True, capture_output=True, text=True).stdout.split('\n')
        files = [f for f in out if f and os.path.isfile(os.path.join(root, f))]
    except (OSError, subprocess.CalledProcessError):
        files = []
        for top, dirs, names in os.walk(root):
            dirs[:] = [d for d in dirs if not d.startswith(('.', 'build'))]
            rel = os.path.relpath(top, root)
            files += [os.path.normpath(os.path.join(rel, n)) for n in names]
    return sorted(f for f in files if f.endswith(SOURCE_SUFFIXES))


def is_test_file(path, table, folder):
    name = os.path.basename(path)
    return (TEST_NAME.search(name) is not None or name.startswith('testing_') or
            '/e2e/' in '/' + path or (folder is not None and table.is_test_folder(folder)))


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    table = Table(os.path.join(root, 'layers.txt'))
    table.check_itself(root)
    faults = list(table.faults) + check_picture(root, table)

    files = tree_files(root)
    includes = {}  # file -> [(line number, included file relative to root)]
    for path in files:
        found = []
        with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
            for number, text in enumerate(f, 1):
                m = INCLUDE.match(text)
                if not m:
                    continue
                name = m.group(1)
                beside = os.path.normpath(os.path.join(os.path.dirname(path), name))
                if os.path.isfile(os.path.join(root, name)):
                    found.append((number, os.path.normpath(name)))
                elif os.path.isfile(os.path.join(root, beside)):
                    found.append((number, beside))
                else:
                    faults.append(f'{path}:{number}: includes "{name}", which is not in the tree')
        includes[path] = found

    used = defaultdict(set)  # folder -> folders reached by its includes
    wrong = set()  # (file, included file) of every include refused
    tests = []
    for path in files:
        folder = table.folder_of(path)
        if folder is None:
            if includes[path]:
                faults.append(f'{path}: lies in no folder of layers.txt')
            continue
        test = is_test_file(path, table, folder)
        if test:
            tests.append((path, folder))
        allowed = set(table.arrows[folder]) | (set(table.test_arrows[folder]) if test else set())
        for number, target in includes[path]:
            to = table.folder_of(target)
            if to is None:
                faults.append(f'{path}:{number}: includes {target}, which lies in no folder of '
                              'layers.txt')
                wrong.add((path, target))
                continue
            if not test and os.path.basename(target).startswith('testing_'):
                faults.append(f'{path}:{number}: includes the test support {target}; only tests '
                              'may')
            if to == folder:
                continue
            used[folder].add(to)
            if to not in allowed:
                wrong.add((path, target))
                kind = 'its tests' if test else 'it'
                faults.append(f'{path}:{number}: {folder} may not include {to} ({target}); '
                              f'layers.txt lists no such arrow for {kind}')

    # A test links what its folder's test program links; whatever it reaches through the
    # headers it includes must be in there, or an arrow hides behind a header. Refused
    # includes are not followed: their fault is told where they stand.
    reach_of = {}
    for path, folder in tests:
        if folder not in reach_of:
            reach_of[folder] = table.test_reach(folder)
        seen = {path}
        todo = [(t, t) for _, t in includes[path] if (path, t) not in wrong]
        while todo:
            current, first = todo.pop()
            if current in seen:
                continue
            seen.add(current)
            to = table.folder_of(current)
            if to != folder:
                used[folder].add(to)
                if to not in reach_of[folder]:
                    faults.append(f'{path}: reaches {to} through {first}, but the tests of '
                                  f'{folder} link no {to}: give it a test arrow in layers.txt')
            todo.extend((t, first) for _, t in includes.get(current, []) if (current, t) not in wrong)

    for folder in table.library:
        for kind, targets in (('arrow', table.arrows[folder]),
                              ('test arrow', table.test_arrows[folder])):
            for target in targets:
                if target in table.library and target not in used[folder]:
                    faults.append(f'{table.path}:{table.line[folder]}: {kind} {folder} -> '
                                  f'{target} is used by no include: take it out')

    for fault in sorted(set(faults)):
        print(fault)
    if faults:
        print(f'layering: {len(set(faults))} fault(s); the table is layers.txt')
        return 1
    print(f'layering: {len(files)} files hold to layers.txt')
    return 0


if __name__ == '__main__':
    sys.exit(main())
