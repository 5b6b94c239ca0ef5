// Anchors the program object library.
