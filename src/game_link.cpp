// Anchors the game object library (its folders may be empty early on).
