#pragma once

// The "tune" and "diff" subcommands of vantorelle-sim, the machine designer's workbench. Each takes
// the arguments after its name and returns the process exit code (0 done, 1 a machine cannot be
// read, is refused or cannot be analysed, or a file cannot be written, 2 bad usage, 3 the targets
// cannot be met together).

int runTuneCommand(int argc, char** argv);
int runDiffCommand(int argc, char** argv);
