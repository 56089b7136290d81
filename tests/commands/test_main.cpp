// Runs the commands tests inside the program's application object, so that widgets,
// fonts, message boxes and the default exception handler are those of the program.
#include <gtest/gtest.h>

#include "platform/vcl/forms.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests (as the build does to register them) needs no display.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    vcl::TApplication application;
    return RUN_ALL_TESTS();
}
