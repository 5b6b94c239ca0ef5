#include <cstdio>
int main() { std::puts("vorlanth"); return 0; }
