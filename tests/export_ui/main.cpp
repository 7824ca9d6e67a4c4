// Test entry of the export dialogs' tests.
#include "offscreen_main.h"
