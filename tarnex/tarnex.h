// The picture fixer's command processor and fix pipeline.
#pragma once

int ProcessCommandLine(int count, char **args);

// Shows the usage text in a plain box.
void ShowUsage(void);

// The fix pipeline: loads the last argument, applies the options before it
// in order and saves, with the process held to memory_limit bytes from the
// load on (none for 0). Returns the exit status.
int FixPicture(int count, char **args, long long memory_limit);
