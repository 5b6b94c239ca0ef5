#!/usr/bin/env python3
"""Writes assets/scenes/Boss_1_4.json (the tornado boss's arena) and the
short stand-in level assets/scenes/1_4.json whose top leads into it.

    tools/write_boss_1_4.py

Layout numbers live here; the scene files are its output (commit both)."""
import json
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
HUD = {"template": "prefab_HUD", "name": "HUD", "overrides": {
    "Canvas/panel_Ads/Card/btn_SkipAds": {"Button": {"onClick": [
        {"target": "HUD", "call": "AudioSource.play"}, {"target": "Player", "call": "zPlayer.f_IncreaseLife_SkipAds"}]}},
    "Canvas/panel_Ads/Card/btn_VideoAds": {"Button": {"onClick": [
        {"target": "HUD", "call": "AudioSource.play"}, {"target": "Player", "call": "zPlayer.f_IncreaseLife_VideoAds"}]}}}}


def sprite(name, pos, art, size, layer, **extra):
    c = {"type": "SpriteRenderer", "sprite": art, "size": size, "sortingLayer": layer}
    c.update(extra)
    return {"name": name, "position": pos, "components": [c]}


def shaft(art, bottom, top):
    """Background tiles, wall colliders and wall art of a shaft from y bottom to top."""
    back, walls = [], []
    y, i = bottom - 5, 0
    while y < top + 9:
        back.append(sprite(f"Back{i}", [0, y + 9], f"{art}_back", [9, 18], -10))
        y += 18
        i += 1
    h = top - bottom + 36
    mid = (top + bottom) / 2
    walls += [
        {"name": "WallLeft", "position": [-7.25, mid], "components": [{"type": "BoxCollider2D", "size": [6, h], "friction": 0.1}]},
        {"name": "WallRight", "position": [7.25, mid], "components": [{"type": "BoxCollider2D", "size": [6, h], "friction": 0.1}]},
        {"name": "Floor", "position": [0, bottom - 7], "components": [{"type": "BoxCollider2D", "size": [8.5, 14], "friction": 0.1}]},
        {"name": "Ceiling", "position": [0, top + 8], "components": [{"type": "BoxCollider2D", "size": [8.5, 16], "friction": 0.1}]},
    ]
    y, i = bottom - 8, 0
    while y < top + 16:
        walls.append(sprite(f"L{i}", [-7.25, y], f"{art}_wall", [6, 12], 1))
        walls.append(sprite(f"R{i}", [7.25, y], f"{art}_wall_r", [6, 12], 1))
        y += 12
        i += 1
    walls.append(sprite("FloorRock", [0, bottom - 7], f"{art}_floor", [8.6, 14], 1))
    walls.append(sprite("CeilingRock", [0, top + 8], f"{art}_floor", [8.6, 16], 1, flipY=True))
    return back, walls


def write(name, comment, entities):
    path = os.path.join(ROOT, "assets", "scenes", name + ".json")
    with open(path, "w") as f:
        for line in comment.strip().splitlines():
            f.write("// " + line + "\n")
        f.write('{\n  "entities": [\n')
        rows = []
        for e in entities:
            if "children" in e and len(e["children"]) > 1:
                kids = ",\n".join("        " + json.dumps(c, ensure_ascii=False) for c in e["children"])
                head = {k: v for k, v in e.items() if k != "children"}
                text = json.dumps(head, ensure_ascii=False)[:-1] + ', "children": [\n' + kids + "\n      ]}"
                rows.append("    " + text)
            else:
                rows.append("    " + json.dumps(e, ensure_ascii=False))
        f.write(",\n".join(rows))
        f.write("\n  ]\n}\n")


def boss_1_4():
    # Arena: x -4.25..4.25, floor top at y -1.5, ceiling at 11.5; the boss
    # hangs at (0, 6.5). Two deflectors between it and the floor: a tornado
    # aimed at a soul waiting on the line boss -> deflector (on the floor
    # near a wall, or hovering higher up) meets the deflector head on and
    # flies straight back into the boss. The camera keeps 3 units above
    # what it follows, so the boss stays in view under the HUD's top bar
    # (the HP bar sits at the bottom of the screen). A 2 s grace period
    # after each hit keeps a ring of tornadoes bouncing home from winning
    # the fight on its own. The camera takes only a quarter of the soul's
    # sideways moves, so the arena's width stays on screen.
    back, walls = shaft("boss_arena", -1.5, 11.5)
    back = [sprite("Back0", [0, 4.5], "boss_arena_back", [9, 18], -10),
            sprite("Back1", [0, 22.5], "boss_arena_back", [9, 18], -10),
            sprite("Back2", [0, -13.5], "boss_arena_back", [9, 18], -10)]
    walls = [w for w in walls if not w["name"].startswith(("L", "R", "FloorRock", "CeilingRock"))]
    y = -9.5
    for i in range(4):
        walls.append(sprite(f"L{i}", [-7.25, y], "lvl_0_3_wall", [6, 12], 1))
        walls.append(sprite(f"R{i}", [7.25, y], "lvl_0_3_wall_r", [6, 12], 1))
        y += 12
    walls.append(sprite("FloorRock", [0, -8.5], "lvl_0_3_floor", [8.6, 14], 1))
    # Art drawn upside down rather than flipped at run time (a flipped
    # sprite takes the renderer's slow path, and this one is always in view).
    walls.append(sprite("CeilingRock", [0, 19.5], "boss_arena_ceiling", [8.6, 16], 1))
    deflectors = [
        {"template": "prefab_TornadoBounce", "name": "Left", "position": [-2.3, 1.4]},
        {"template": "prefab_TornadoBounce", "name": "Right", "position": [2.3, 1.4]},
    ]
    ents = [
        {"name": "GameController", "components": [{"type": "zGameController"}]},
        {"name": "CameraRig", "position": [0, 3, -10],
         "components": [{"type": "zCameraBoss", "offSet": [0, 3, -10], "followFactor": [0.25, 1, 1]}],
         "children": [{"name": "Main Camera", "components": [
             {"type": "Camera", "worldWidth": 9, "background": "#080a18"}]}]},
        {"name": "Background", "children": back},
        {"name": "Walls", "children": walls},
        {"name": "Start", "position": [0, 0]},
        {"template": "prefab_Player", "name": "Player", "position": [0, 0], "zPlayer": {"checkPoint": "Start"}},
        {"name": "Deflectors", "children": deflectors},
        {"template": "prefab_BossTornado", "name": "Boss", "position": [0, 6.5],
         "zBossTornado": {"TornadoBounce": "Deflectors"},
         "overrides": {"Body/HitBox": {"zBoss": {"parentHP": "BossHPBar/Frame/Segments", "timeBossDoesntHurt": 2}}}},
        {"template": "prefab_BossHPBar", "name": "BossHPBar"},
        HUD,
    ]
    write("Boss_1_4", """
Circle 1, level 5: the tornado boss. One screen: the boss hangs at the top
(0, 6.5) and hurls tornadoes at the soul; two deflectors between them send
a tornado that meets them head on back into the boss (six hits). The
camera (zCameraBoss on CameraRig) shows the boss during the introduction,
then follows the soul.""", ents)


def level_1_4():
    # A short climb with the tornado guardians, to the boss entry at y 40.
    back, walls = shaft("lvl_0_3", -2, 40)
    hazards = [
        {"template": "prefab_EnemyBlock", "name": "Gate1L", "position": [-2.6, 8], "BoxCollider2D": {"size": [3.3, 0.5]}, "SpriteRenderer": {"size": [3.3, 0.8]}},
        {"template": "prefab_EnemyBlock", "name": "Gate1R", "position": [3.0, 8], "BoxCollider2D": {"size": [2.5, 0.5]}, "SpriteRenderer": {"size": [2.5, 0.8]}},
        {"template": "prefab_LionTornado", "name": "Lion1", "position": [-3.2, 14]},
        {"template": "prefab_LionTornado", "name": "Lion2", "position": [3.2, 23], "scale": [-1, 1]},
        {"template": "prefab_EnemyBlock", "name": "Gate2L", "position": [-3.0, 30], "BoxCollider2D": {"size": [2.5, 0.5]}, "SpriteRenderer": {"size": [2.5, 0.8]}},
        {"template": "prefab_EnemyBlock", "name": "Gate2R", "position": [2.6, 30], "BoxCollider2D": {"size": [3.3, 0.5]}, "SpriteRenderer": {"size": [3.3, 0.8]}},
    ]
    ents = [
        {"name": "GameController", "components": [{"type": "zGameController"}]},
        {"name": "Main Camera", "position": [0, 0, -10], "components": [
            {"type": "Camera", "worldWidth": 9, "background": "#0a0c18"}, {"type": "zSmoothCameraFollow"}]},
        {"name": "Background", "children": back},
        {"name": "Walls", "children": walls},
        {"name": "Start", "position": [0, 0]},
        {"template": "prefab_Player", "name": "Player", "position": [0, 0], "zPlayer": {"checkPoint": "Start"}},
        {"name": "Hazards", "children": hazards},
        {"name": "CheckPoints", "children": [{"template": "prefab_CheckPoint", "name": "CheckPoint1", "position": [0, 19]}]},
        {"template": "prefab_BossIn", "name": "BossIn", "position": [0, 40]},
        HUD,
    ]
    write("1_4", """
Circle 1, level 5 (stand-in until circle 1 is built): a short climb past two
tornado guardians to the boss entry at y 40, which opens the boss warning;
its ready button leads through Loading03 to Boss_1_4.""", ents)


if __name__ == "__main__":
    boss_1_4()
    level_1_4()
