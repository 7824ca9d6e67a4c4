// Test entry of the chart drawing and window tests.
#include "offscreen_main.h"
