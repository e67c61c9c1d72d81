// The picture fixer's command processor and fix pipeline.
#pragma once

int ProcessCommandLine(int count, char **args);

// Shows the usage text in a plain box: the answer to "-?".
void ShowUsage(void);

// Shows the usage text in a plain box that refuses the command line.
void RefuseCommandLine(void);

// The fix pipeline: reads the options, then for each picture loads it,
// applies them in order and saves it, with the process held to
// memory_limit bytes from the first load on (none for 0). Returns the exit
// status.
int FixPicture(int count, char **args, long long memory_limit);
