// Test entry of this folder's window tests.
#include "offscreen_main.h"
