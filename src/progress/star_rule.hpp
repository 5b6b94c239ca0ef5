#pragma once
// The star rule, shared by the win panel and the chooser: one star for
// finishing, one more for at most level index + 1 deaths, one more for at
// most 140 + 20 × level index seconds.

int starRule(int levelIndex, long long deaths, double seconds);
