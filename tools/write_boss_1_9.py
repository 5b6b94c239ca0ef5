#!/usr/bin/env python3
"""Writes assets/scenes/Boss_1_9.json (the fly-trap boss's arena) and the
short stand-in level assets/scenes/1_9.json whose top leads into it.

    tools/write_boss_1_9.py

Layout numbers live here; the scene files are its output (commit both).
The shaft, sprite and file helpers are the tornado arena's writer's."""
from write_boss_1_4 import HUD, shaft, sprite, write


def block(name, pos, target, saw, delay, speed, wait):
    return {"template": "prefab_BossVFTBlock", "name": name, "position": pos,
            "zRockFallSaw_BossVFT": {"delay": delay, "speed": speed, "Wait": wait},
            "overrides": {"Target": {"position": target}, "Saw": {"position": saw}}}


def stop(name, pos, saw):
    return {"template": "prefab_StopMoveSaw", "name": name, "position": pos,
            "zStopMoveSaw": {"saw": "Blocks/" + saw}}


def boss_1_9():
    # Arena: x -4.25..4.25, floor top at y -1.5, ceiling at 11.5. The boss
    # hangs from the roof (its clump at y 11.2), its head resting mouth down
    # at (0, 8.4); its root, where the win area appears, is at (0, 7.4).
    # Its reach is the arena's middle, y 2 to 6.5, so the soul waits safely
    # on the floor and baits the head by rising into it (the draw-back,
    # 0.6 s here, is the warning). Two saw blocks sweep lanes the resting
    # head never reaches: L (y 3, out of the left wall to x 0.6) and R
    # (y 4.8, out of the right wall to x -0.6). A lunge to where the soul
    # was brings the head down into a lane: a block passing then hurts the
    # boss. Each lane's wall end holds the stop of the other lane's block,
    # so a bait close to a wall (where the block comes through first) costs
    # the other block for good; bait near the middle. The camera keeps the
    # whole arena in view.
    back, walls = shaft("boss_arena", -1.5, 11.5)
    back = [sprite("Back0", [0, 4.5], "boss_arena_back", [9, 18], -10),
            sprite("Back1", [0, 22.5], "boss_arena_back", [9, 18], -10),
            sprite("Back2", [0, -13.5], "boss_arena_back", [9, 18], -10)]
    walls = [w for w in walls if not w["name"].startswith(("L", "R", "FloorRock", "CeilingRock"))]
    y = -9.5
    for i in range(4):
        walls.append(sprite(f"L{i}", [-7.25, y], "lvl_0_1_wall", [6, 12], 1))
        walls.append(sprite(f"R{i}", [7.25, y], "lvl_0_1_wall_r", [6, 12], 1))
        y += 12
    walls.append(sprite("FloorRock", [0, -8.5], "lvl_0_1_floor", [8.6, 14], 1))
    walls.append(sprite("CeilingRock", [0, 19.5], "boss_arena_ceiling", [8.6, 16], 1))
    blocks = [
        block("L", [-5.8, 3.0], [6.4, 0], [0.9, 0], 0.5, 1.3, 0.7),
        block("R", [5.8, 4.8], [-6.4, 0], [-0.9, 0], 2.5, 1.3, 0.7),
    ]
    stops = [stop("StopR", [-3.1, 3.0], "R"), stop("StopL", [3.1, 4.8], "L")]
    ents = [
        {"name": "GameController", "components": [{"type": "zGameController"}]},
        {"name": "CameraRig", "position": [0, 5.4, -10],
         "components": [{"type": "zCameraBoss", "offSet": [0, 5.6, -10], "followFactor": [0.2, 0.2, 1]}],
         "children": [{"name": "Main Camera", "components": [
             {"type": "Camera", "worldWidth": 9, "background": "#07140c"}]}]},
        {"name": "Background", "children": back},
        {"name": "Walls", "children": walls},
        {"name": "Start", "position": [0, -0.8]},
        {"template": "prefab_Player", "name": "Player", "position": [0, -0.8], "zPlayer": {"checkPoint": "Start"}},
        {"name": "Blocks", "children": blocks},
        {"name": "Stops", "children": stops},
        {"template": "prefab_BossVFT", "name": "Boss", "position": [0, 7.4],
         "BoxCollider2D": {"size": [8.5, 4.5], "offset": [0, -3.15]},
         "zBossVFT": {"StandBackSpeed": 0.6},
         "overrides": {"Head/HitBox": {"zBoss": {"parentHP": "BossHPBar/Frame/Segments"}}}},
        {"template": "prefab_BossHPBar", "name": "BossHPBar"},
        HUD,
    ]
    write("Boss_1_9", """
Circle 1, level 10: the fly-trap boss. One screen: the boss hangs from the
roof (0, 11.2) and lunges at the soul whenever it is within reach (y 2 to 6.5);
two saw blocks sweep lanes across the arena (Blocks), and a block that
meets the lunging head hurts the boss (six hits). The seed pods (Stops)
near the walls stop a block for good when the head snaps into them. The
camera (zCameraBoss on CameraRig) shows the boss during the introduction,
then follows the soul a little.""", ents)


def level_1_9():
    # A short climb past biting plants to the boss entry at y 40.
    back, walls = shaft("lvl_0_1", -2, 40)
    gate = lambda n, x, y, w: {"template": "prefab_EnemyBlock", "name": n, "position": [x, y],
                               "BoxCollider2D": {"size": [w, 0.5]}, "SpriteRenderer": {"size": [w, 0.8]}}
    hazards = [
        gate("Gate1L", -2.6, 7, 3.3), gate("Gate1R", 3.0, 7, 2.5),
        {"template": "prefab_VenusFlyTrap", "name": "FlyTrap1", "position": [-3.6, 11], "rotation": -60},
        {"template": "prefab_VenusFlyTrap", "name": "FlyTrap2", "position": [3.6, 20], "rotation": 60},
        gate("Gate2L", -3.0, 27, 2.5), gate("Gate2R", 2.6, 27, 3.3),
        {"template": "prefab_VenusFlyTrap", "name": "FlyTrap3", "position": [-3.6, 31], "rotation": -60},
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
        {"name": "CheckPoints", "children": [{"template": "prefab_CheckPoint", "name": "CheckPoint1", "position": [0, 17]}]},
        {"template": "prefab_BossIn", "name": "BossIn", "position": [0, 40]},
        HUD,
    ]
    write("1_9", """
Circle 1, level 10 (stand-in until circle 1 is built): a short climb past
fly-traps to the boss entry at y 40, which opens the boss warning; its
ready button leads through Loading03 to Boss_1_9.""", ents)


if __name__ == "__main__":
    boss_1_9()
    level_1_9()
