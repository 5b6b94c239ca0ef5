#pragma once
// The program from its command line to its exit code: engine setup, the
// first scene, the run, and what is written on exit (dump, screenshot).
namespace vlapp {

// Exit codes.
constexpr int kExitOk = 0;
constexpr int kExitLoadError = 1;
constexpr int kExitBadArguments = 2;

int runProgram(int argc, char** argv);

}  // namespace vlapp
