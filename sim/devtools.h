// Developer views of the compiler (hidden velorin subcommands).
#pragma once

// tool is "tokens", "tree" or "dis"; returns the exit status.
int sim_devtool_main(const char *tool, const char *path);
