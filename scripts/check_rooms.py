#!/usr/bin/env python3
"""The include rules of src/ (the README's map of the rooms): which room
includes which, counted over the production files (tests and src/testing/
left out); none may run upward or sideways against the map's order, and
the rooms may hold no circle. Prints the table; exit status 1 on a fault.

    scripts/check_rooms.py [SRC]"""
import os, re, sys, collections
root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), os.pardir, 'src')
# The map, top to bottom; rooms on one level stand side by side, and
# neither calls the other.
levels = [['run'], ['lists', 'clean', 'interp'], ['files'], ['terminal'],
          ['reports'], ['os'], ['values']]
rank = {room: i for i, line in enumerate(levels) for room in line}
edges = collections.defaultdict(lambda: collections.Counter())
files_of = collections.defaultdict(lambda: collections.defaultdict(set))
for dirpath, _, names in os.walk(root):
    for name in names:
        if not name.endswith(('.h', '.cc')) or name.endswith('_test.cc'):
            continue
        path = os.path.join(dirpath, name)
        room = os.path.relpath(path, root).split(os.sep)[0]
        if room == 'testing':
            continue
        for line in open(path, encoding='utf-8', errors='replace'):
            m = re.match(r'\s*#include "([a-z_]+)/', line)
            if m and m.group(1) != room:
                edges[room][m.group(1)] += 1
                files_of[room][m.group(1)].add(os.path.relpath(path, root))
bad = 0
for room in sorted(edges, key=lambda r: rank.get(r, 99)):
    for to, count in sorted(edges[room].items(), key=lambda e: rank.get(e[0], 99)):
        up = rank.get(to, 99) < rank.get(room, 99)
        side = rank.get(to, 99) == rank.get(room, 99)
        mark = ' UPWARD' if up else (' SIDEWAYS' if side else '')
        print(f'{room:9} -> {to:9} {count:3} includes{mark}')
        if up or side:
            bad += 1
            for f in sorted(files_of[room][to]):
                print('             ', f)
# Circles: depth-first search over the room graph.
state = {}
def visit(room, trail):
    state[room] = 'open'
    for to in edges[room]:
        if state.get(to) == 'open':
            print('CIRCLE:', ' -> '.join(trail + [room, to]))
            return True
        if to not in state and visit(to, trail + [room]):
            return True
    state[room] = 'done'
    return False
circle = any(visit(r, []) for r in list(edges) if r not in state)
print('upward or sideways includes:', bad, '; circle:', 'yes' if circle else 'none')
sys.exit(1 if bad or circle else 0)
