#include "regstore.h"
