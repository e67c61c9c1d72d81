// The picture fixer's command processor and fix pipeline.
#pragma once

int ProcessCommandLine(int count, char **args);

// Shows the usage text in a plain box.
void ShowUsage(void);

// The fix pipeline: loads the last argument, applies the options before it
// in order and saves. Returns the exit status.
int FixPicture(int count, char **args);
