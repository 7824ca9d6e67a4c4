// Test entry of the import dialogs' tests.
#include "offscreen_main.h"
