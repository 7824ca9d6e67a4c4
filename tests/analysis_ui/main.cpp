// Test entry of the comparison's window tests.
#include "offscreen_main.h"
