#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Reads the call graphs GCC wrote for the library's objects
(-fcallgraph-info=su: a .ci file beside each object, every function with its
frame size, every call it makes) and adds the frame sizes up along every call
chain from each export: the most stack the export can use below the stack
pointer at the call, its return address included.  An indirect call may go to
any function of the library that makes none itself.  Fails if an export can
use more than BUDGET, the figure the README gives, or if a chain has no bound
(recursion, a frame of dynamic size, a call out of the library).

    stack_usage_check.py BUDGET OBJECT...
"""
import os
import re
import sys

NODE = re.compile(r'^node: \{ title: "([^"]+)" label: "((?:[^"\\]|\\.)*)"')
EDGE = re.compile(r'^edge: \{ sourcename: "([^"]+)" targetname: "([^"]+)"')
FRAME = re.compile(r"\\n(\d+) bytes \(([a-z,]+)\)$")
INDIRECT = "__indirect_call"


def call_graph(objects):
    """{function: frame bytes}, {function: {callee}} from the objects' .ci files."""
    frames, calls = {}, {}
    for obj in objects:
        source = os.path.splitext(obj)[0]
        if not source.endswith((".cpp", ".c")):
            continue  # a resource: no code
        with open(source + ".ci") as f:
            for line in f:
                node, edge = NODE.match(line), EDGE.match(line)
                if node:
                    frame = FRAME.search(node.group(2))
                    if not frame:
                        continue  # a function defined elsewhere
                    if frame.group(2) not in ("static", "dynamic,bounded"):
                        raise ValueError(f"{node.group(1)}: a frame of {frame.group(2)} size")
                    # An inline function may be emitted in several objects: the largest frame counts.
                    frames[node.group(1)] = max(frames.get(node.group(1), 0), int(frame.group(1)))
                elif edge:
                    calls.setdefault(edge.group(1), set()).add(edge.group(2))
    return frames, calls


class Chains:
    def __init__(self, frames, calls):
        self.frames, self.calls, self.deepest = frames, calls, {}

    def makes_indirect_calls(self, name, seen=None):
        seen = set() if seen is None else seen
        if name in seen:
            return False
        seen.add(name)
        return any(c == INDIRECT or self.makes_indirect_calls(c, seen) for c in self.calls.get(name, ()))

    def callees(self, name):
        for callee in self.calls.get(name, ()):
            if callee != INDIRECT:
                yield callee
                continue
            for target in self.frames:
                if not self.makes_indirect_calls(target):
                    yield target

    def chain(self, name, active=()):
        """(bytes, [function, ...]): the deepest chain from name."""
        if name in self.deepest:
            return self.deepest[name]
        if name in active:
            raise ValueError(f"recursion: {' > '.join(active + (name,))}")
        if name not in self.frames:
            raise ValueError(f"{' > '.join(active + (name,))}: no frame size (outside the library)")
        below = (0, [])
        for callee in self.callees(name):
            below = max(below, self.chain(callee, active + (name,)))
        self.deepest[name] = (self.frames[name] + below[0], [name] + below[1])
        return self.deepest[name]


def short(name):
    return name.rsplit(":", 1)[-1]  # a local function's title starts with its file


def main():
    budget, objects = int(sys.argv[1]), sys.argv[2:]
    frames, calls = call_graph(objects)
    exports = sorted(n for n in frames if re.fullmatch(r"_?Opt[A-Za-z0-9]+", n))
    if len(exports) != 35:
        sys.exit(f"found {len(exports)} exports in the call graphs, not 35")
    chains, deepest, failed = Chains(frames, calls), 0, False
    for name in exports:
        try:
            used, chain = chains.chain(name)
        except ValueError as e:
            print(f"{name}: {e}")
            failed = True
            continue
        print(f"{short(name)}: {used} bytes: " + " > ".join(f"{short(f)} {frames[f]}" for f in chain))
        deepest = max(deepest, used)
    print(f"deepest chain: {deepest} bytes; stated: {budget}")
    if deepest > budget:
        print(f"an export can use more stack than the {budget} bytes stated")
    sys.exit(1 if failed or deepest > budget else 0)


if __name__ == "__main__":
    main()
