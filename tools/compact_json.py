#!/usr/bin/env python3
"""Rewrites scene and template files so a person can review them: two-space
indents, and any array or object no deeper than a flat array or object (a
vector, a colour, a component whose fields are scalars and vectors) written
on one line when it fits in 100 columns. The leading // comment block is
kept; the data is unchanged (checked by reading the result back).

    tools/compact_json.py FILE...          rewrite in place
    tools/compact_json.py --check FILE...  exit 1 listing files it would change
"""
import json
import sys

WIDTH = 100


def split_comments(text):
    lines = text.split("\n")
    head = []
    while lines and (lines[0].lstrip().startswith("//") or not lines[0].strip()):
        head.append(lines.pop(0))
    return "\n".join(head), "\n".join(lines)


def flat(v):
    return json.dumps(v, ensure_ascii=False, separators=(", ", ": "))


def depth(v):
    if isinstance(v, list):
        return 1 + max((depth(x) for x in v), default=0)
    if isinstance(v, dict):
        return 1 + max((depth(x) for x in v.values()), default=0)
    return 0


def is_leaf(v):
    # A vector, a colour, or a component whose fields are scalars and vectors.
    return depth(v) <= 2


def write(v, indent, prefix_len):
    pad = "  " * indent
    if not isinstance(v, (list, dict)):
        return flat(v)
    one = flat(v)
    if is_leaf(v) and prefix_len + len(one) <= WIDTH:
        return one
    inner = "  " * (indent + 1)
    if isinstance(v, list):
        if not v:
            return "[]"
        items = [inner + write(x, indent + 1, len(inner)) for x in v]
        return "[\n" + ",\n".join(items) + "\n" + pad + "]"
    if not v:
        return "{}"
    items = []
    for k, x in v.items():
        key = inner + json.dumps(k, ensure_ascii=False) + ": "
        items.append(key + write(x, indent + 1, len(key)))
    return "{\n" + ",\n".join(items) + "\n" + pad + "}"


def compact(text):
    head, body = split_comments(text)
    data = json.loads(body)
    out = write(data, 0, 0) + "\n"
    assert json.loads(out) == data
    return (head + "\n" if head else "") + out


def main(argv, rewrite=None, tool="tools/compact_json.py"):
    """FILE... rewritten in place, or with --check listed when they would change."""
    rewrite = rewrite or compact
    check = argv[:1] == ["--check"]
    files = argv[1:] if check else argv
    changed = []
    for f in files:
        text = open(f, encoding="utf-8").read()
        new = rewrite(text)
        if new != text:
            changed.append(f)
            if not check:
                open(f, "w", encoding="utf-8").write(new)
    if check and changed:
        print("not compact (run %s on them):" % tool, *changed, sep="\n  ")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
