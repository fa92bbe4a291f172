// The engine tests need the application object made for the web engine.

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "EngineProgramCopy.h"
#include "EngineSandbox.h"
#include "LiveSupport.h"
#include "PageVisibility.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    PrepareHeadlessEngine();
    // As an ordinary user, the engine runs with its sandbox, as the program
    // does for its users.
    if (EngineSandboxExpected())
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    const auto engineProgramCopy = CopyEngineProgram();
    // The engine as the program starts it.
    AddFullPaceEngineSwitches();
    // Page messages are logged with the C locale's date and time.
    if (qEnvironmentVariableIsEmpty("LC_ALL"))
        qputenv("LC_ALL", "C");
    EnsureApplication();
    const int result = RUN_ALL_TESTS();
    // The engine shuts down with the application object, as it does in the
    // program. Left to the end of the process, its threads may still be
    // running while the memory they use is freed.
    delete qApp;
    return result;
}
