// Start-up of the program in a temporary home.
#include <gtest/gtest.h>

#include "mainwin/startup.h"

TEST(Startup, LibraryLinks)
{
    SUCCEED();
}
