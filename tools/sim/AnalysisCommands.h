#pragma once

// The "analyze" and "run" subcommands of vantorelle-sim. Each takes the arguments after its name
// and returns the process exit code (0 done, 1 the machine cannot be analysed, 2 bad usage).

int runAnalyzeCommand(int argc, char** argv);
int runMonteCarloCommand(int argc, char** argv);
