/*
 * Hands the command line to runProgram and returns its exit code.
 */
#include "app/program.hpp"

int main(int argc, char** argv) { return vlapp::runProgram(argc, argv); }
