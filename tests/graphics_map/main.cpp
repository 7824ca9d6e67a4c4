// Test entry of the distribution map tests.
#include "offscreen_main.h"
