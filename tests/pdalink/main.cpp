// Test entry of pdalink's tests: its box is a window.
#include "offscreen_main.h"
