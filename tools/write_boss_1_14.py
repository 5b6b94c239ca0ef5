#!/usr/bin/env python3
"""Writes assets/scenes/Boss_1_14.json (the wolf boss's arena, the last
fight of circle 1) and the short stand-in level assets/scenes/1_14.json
whose top leads into it.

    tools/write_boss_1_14.py

Layout numbers live here; the scene files are its output (commit both).
The shared pieces (shaft, sprite, HUD, writer) come from write_boss_1_4.py."""
import importlib.util
import math
import os

_here = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("write_boss_1_4", os.path.join(_here, "write_boss_1_4.py"))
common = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(common)
sprite, shaft, write, HUD = common.sprite, common.shaft, common.write, common.HUD

BOSS = (0.0, 8.8)          # the wolf, hit box radius 1.2
TURRET = (3.6, 10.4)       # the high corners (mirrored on the left)
GUARD_X = 2.0              # guards on the turret -> boss lanes
FIRE = (0.0, -0.6)         # the fire head, on the floor, looking up


def lane_point(x):
    """The point at |x| on the line from the right turret to the boss."""
    t = (TURRET[0] - x) / (TURRET[0] - BOSS[0])
    return TURRET[1] + t * (BOSS[1] - TURRET[1])


def boss_1_14():
    # Arena: x -4.25..4.25, floor top at y -1.5, ceiling at 11.5; the whole
    # of it on one screen (the camera stays put). The wolf crouches at the
    # top; two creeps in the high corners spit fireballs at it along two
    # lanes, and on each lane a "Boss"-tagged guard creep swallows them
    # (a fireball goes out on "Boss"). The guards spit fire straight down
    # at x = +-2. The fire head on the floor breathes at the soul; its
    # breath is tagged "Boss", so it burns any creep it flies into: a soul
    # that lures the breath through a guard opens that lane, and the
    # corner creep's fireballs ("Enemy") then hurt the boss. The breath is
    # deadly for 10.2 units: it reaches the guards, never the corner creeps.
    # The zone starts 0.4 above the floor: the soul resting on the floor
    # (where it starts, held by the introduction) is out of the head's
    # sight; the guards' shots die out just above it too.
    # A 2.5 s grace after each hit: one open lane hurts the boss every 4 s,
    # both every 3 s.
    back, walls = shaft("boss_arena", -1.5, 11.5)
    back = [sprite("Back0", [0, 4.5], "boss_arena_back", [9, 18], -10),
            sprite("Back1", [0, 22.5], "boss_arena_back", [9, 18], -10),
            sprite("Back2", [0, -13.5], "boss_arena_back", [9, 18], -10)]
    walls = [w for w in walls if not w["name"].startswith(("L", "R", "FloorRock", "CeilingRock"))]
    y = -9.5
    for i in range(4):
        walls.append(sprite(f"L{i}", [-7.25, y], "lvl_0_4_wall", [6, 12], 1))
        walls.append(sprite(f"R{i}", [7.25, y], "lvl_0_4_wall_r", [6, 12], 1))
        y += 12
    walls.append(sprite("FloorRock", [0, -8.5], "lvl_0_4_floor", [8.6, 14], 1))
    walls.append(sprite("CeilingRock", [0, 19.5], "boss_arena_ceiling", [8.6, 16], 1))

    angle = math.degrees(math.atan2(TURRET[1] - BOSS[1], TURRET[0] - BOSS[0]))  # boss -> right turret
    gy = round(lane_point(GUARD_X), 3)
    creeps = [
        # The right corner creep faces left, turned so its muzzle points at the boss.
        {"template": "prefab_WolfCreep", "name": "CornerRight", "position": list(TURRET), "rotation": round(angle, 2),
         "zWolfFire_Creep": {"delayTimeAtFirstAttack": 2.0}},
        {"template": "prefab_WolfCreep", "name": "CornerLeft", "position": [-TURRET[0], TURRET[1]],
         "rotation": round(-angle, 2), "scale": [-1, 1], "zWolfFire_Creep": {"delayTimeAtFirstAttack": 3.0}},
        # The guards look down; "Boss"-tagged, their own fireball would go out
        # in them, so they spit the fire wolf's long shot instead.
        {"template": "prefab_WolfCreep", "name": "GuardRight", "tag": "Boss", "position": [GUARD_X, gy], "rotation": 90,
         "zWolfFire_Creep": {"delayTimeAtFirstAttack": 2.5, "prefab_bullet1": "prefab_WolfFireBullet"},
         "Animator": {"controller": "boss_wolf_guard"}},
        {"template": "prefab_WolfCreep", "name": "GuardLeft", "tag": "Boss", "position": [-GUARD_X, gy], "rotation": 90,
         "zWolfFire_Creep": {"delayTimeAtFirstAttack": 3.5, "prefab_bullet1": "prefab_WolfFireBullet"},
         "Animator": {"controller": "boss_wolf_guard"}},
    ]
    fire = {"template": "prefab_BossWolfFire", "name": "FireHead", "position": list(FIRE),
            "BoxCollider2D": {"size": [8.5, 11.3], "offset": [0, 6.75]},
            "overrides": {"Head": {"rotation": -90}}}
    ents = [
        {"name": "GameController", "components": [{"type": "zGameController"}]},
        {"name": "CameraRig", "position": [0, 4.6, -10],
         "components": [{"type": "zCameraBoss", "offSet": [0, 4.6, -10], "followFactor": [0, 0, 1]}],
         "children": [{"name": "Main Camera", "components": [
             {"type": "Camera", "worldWidth": 9, "background": "#120608"}]}]},
        {"name": "Background", "children": back},
        {"name": "Walls", "children": walls},
        {"name": "Start", "position": [2.8, -1.2]},
        {"template": "prefab_Player", "name": "Player", "position": [2.8, -1.2], "zPlayer": {"checkPoint": "Start"}},
        {"name": "Creeps", "children": creeps},
        fire,
        {"template": "prefab_BossWolf", "name": "Boss", "position": list(BOSS),
         "overrides": {"Body/HitBox": {"zBoss": {"parentHP": "BossHPBar/Frame/Segments", "timeBossDoesntHurt": 2.5}}}},
        {"template": "prefab_BossHPBar", "name": "BossHPBar"},
        HUD,
    ]
    write("Boss_1_14", """
Circle 1, level 15: the wolf boss, the circle's last fight. One screen: the
wolf crouches at the top (0, 8.8); the creeps in the high corners spit
fireballs at it, swallowed by the "Boss"-tagged guard creep on each lane.
The fire head on the floor breathes at the soul; its breath ("Boss") burns
the creeps it flies through. Lure it through a guard and that corner's
fireballs ("Enemy") hurt the wolf (six hits). Its death leaves the win
area that ends the circle.""", ents)


def level_1_14():
    # A short climb past fire wolves to the boss entry at y 40.
    back, walls = shaft("lvl_0_4", -2, 40)
    hazards = [
        {"template": "prefab_WolfFire", "name": "Wolf1", "position": [3.4, 9], "zWolfFire": {"delayTimeAtFirstAttack": 0.5}},
        {"template": "prefab_WolfFire", "name": "Wolf2", "position": [-3.4, 17], "scale": [-1, 1], "zWolfFire": {"delayTimeAtFirstAttack": 1.5}},
        {"template": "prefab_WolfFire", "name": "Wolf3", "position": [3.4, 27], "zWolfFire": {"delayTimeAtFirstAttack": 1.0}},
        {"template": "prefab_EnemyBlock", "name": "Gate1L", "position": [-2.6, 22], "BoxCollider2D": {"size": [3.3, 0.5]}, "SpriteRenderer": {"size": [3.3, 0.8]}},
        {"template": "prefab_EnemyBlock", "name": "Gate1R", "position": [3.0, 22], "BoxCollider2D": {"size": [2.5, 0.5]}, "SpriteRenderer": {"size": [2.5, 0.8]}},
    ]
    ents = [
        {"name": "GameController", "components": [{"type": "zGameController"}]},
        {"name": "Main Camera", "position": [0, 0, -10], "components": [
            {"type": "Camera", "worldWidth": 9, "background": "#140a0c"}, {"type": "zSmoothCameraFollow"}]},
        {"name": "Background", "children": back},
        {"name": "Walls", "children": walls},
        {"name": "Start", "position": [0, 0]},
        {"template": "prefab_Player", "name": "Player", "position": [0, 0], "zPlayer": {"checkPoint": "Start"}},
        {"name": "Hazards", "children": hazards},
        {"name": "CheckPoints", "children": [{"template": "prefab_CheckPoint", "name": "CheckPoint1", "position": [0, 19]}]},
        {"template": "prefab_BossIn", "name": "BossIn", "position": [0, 40]},
        HUD,
    ]
    write("1_14", """
Circle 1, level 15 (stand-in until circle 1 is built): a short climb past
three fire wolves to the boss entry at y 40, which opens the boss warning;
its ready button leads through Loading03 to Boss_1_14.""", ents)


if __name__ == "__main__":
    boss_1_14()
    level_1_14()
