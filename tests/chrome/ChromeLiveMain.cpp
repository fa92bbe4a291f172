// The engine tests need the application object made for the web engine.

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "LiveSupport.h"
#include "PageVisibility.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    PrepareHeadlessEngine();
    // The engine as the program starts it.
    AddFullPaceEngineSwitches();
    // Page messages are logged with the C locale's date and time.
    if (qEnvironmentVariableIsEmpty("LC_ALL"))
        qputenv("LC_ALL", "C");
    EnsureApplication();
    return RUN_ALL_TESTS();
}
