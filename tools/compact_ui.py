#!/usr/bin/env python3
"""Rewrites user-interface templates (the HUD and its panels) in their
compact form, one entity a few lines:

    {"name": "Life", "components": [
      {"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-130, 0]},
      {"type": "Text", "text": "0", "fontSize": 64, "color": "#c9fbff", "bold": true}]},

An entity's own keys (name, tag, active, template ...) open its first line,
each component takes a line (wrapped between fields past 100 columns), and
children and overrides follow indented. Numbers are written as the shortest
decimal that reads back as the same float (84.00000000000001 is 84). The
leading // comment block is kept; what the loader reads is unchanged
(checked by reading the result back).

    tools/compact_ui.py FILE...          rewrite in place
    tools/compact_ui.py --check FILE...  exit 1 listing files it would change
"""
import json
import struct
import sys

import compact_json  # beside this file
from compact_json import split_comments

WIDTH = 100
STEP = "  "
ENTITY_LISTS = ("components", "children", "overrides")


def as_float(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def shortest(x):
    # The shortest decimal that is the same float as x.
    if x == int(x) and abs(x) < 1e9:
        return int(x)
    for digits in range(1, 18):
        y = float(f"{x:.{digits}g}")
        if as_float(y) == as_float(x):
            return int(y) if y == int(y) else y
    return x


def tidy(v):
    if isinstance(v, bool) or not isinstance(v, (float, list, dict)):
        return v
    if isinstance(v, float):
        return shortest(v)
    if isinstance(v, list):
        return [tidy(x) for x in v]
    return {k: tidy(x) for k, x in v.items()}


def flat(v):
    return json.dumps(v, ensure_ascii=False, separators=(", ", ": "))


def flow(v, indent, col):
    """v on one line if it fits from column col, else its items filled into
    lines at `indent`, each item flowed the same way."""
    one = flat(v)
    if not isinstance(v, (list, dict)) or col + len(one) <= WIDTH:
        return one
    pad = STEP * indent
    if isinstance(v, dict):
        parts = [(json.dumps(k, ensure_ascii=False) + ": ", x) for k, x in v.items()]
        opener, closer = "{", "}"
    else:
        parts = [("", x) for x in v]
        opener, closer = "[", "]"
    out = opener
    at = col + 1
    for i, (key, x) in enumerate(parts):
        tail = closer if i == len(parts) - 1 else ","
        item = key + flat(x)
        if i > 0:
            if at + 1 + len(item) + len(tail) <= WIDTH:
                out += " "
                at += 1
            else:
                out += "\n" + pad
                at = len(pad)
        text = key + flow(x, indent + 1, at + len(key))
        out += text + tail
        last = text.rsplit("\n", 1)
        at = (at if len(last) == 1 else 0) + len(last[-1]) + len(tail)
    return out


def is_entity(v):
    return isinstance(v, dict) and ("name" in v or "template" in v) and "type" not in v


def entity(e, indent):
    pad = STEP * indent
    inner = pad + STEP
    own = {k: x for k, x in e.items() if k not in ENTITY_LISTS}
    head = flat(own)[:-1] if own else "{"
    lists = [k for k in ENTITY_LISTS if k in e]
    if not lists:
        return flow(e, indent + 1, len(pad))
    out = head
    for n, k in enumerate(lists):
        if n == 0 and own:
            out += ", "
        out += json.dumps(k) + ": "
        x = e[k]
        last = n == len(lists) - 1
        if k == "components":
            if not x:
                out += "[]"
            else:
                # (room left for the brackets that close the entity)
                out += "[\n" + ",\n".join(inner + flow(c, indent + 2, len(inner) + 6) for c in x)
                out += "]"
        elif k == "children":
            if not x:
                out += "[]"
            else:
                out += "[\n" + ",\n".join(inner + entity(c, indent + 1) for c in x) + "]"
        else:  # overrides: child path -> changes
            rows = []
            for path, change in x.items():
                key = json.dumps(path, ensure_ascii=False) + ": "
                rows.append(inner + key + flow(change, indent + 2, len(inner) + len(key)))
            out += "{\n" + ",\n".join(rows) + "}"
        if not last:
            out += ",\n" + pad + " "
    return out + "}"


def compact(text):
    head, body = split_comments(text)
    data = json.loads(body)
    out = entity(tidy(data), 0) + "\n"
    assert tidy(json.loads(out)) == tidy(data)
    return (head + "\n" if head else "") + out


if __name__ == "__main__":
    sys.exit(compact_json.main(sys.argv[1:], compact, "tools/compact_ui.py"))
