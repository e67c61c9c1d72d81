// Adding a folder to the current user's PATH value.
#include "userpath.h"
