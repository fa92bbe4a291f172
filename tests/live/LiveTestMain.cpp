// The live tests need an application object for the browser engine.

#include <QGuiApplication>
#include <gtest/gtest.h>

#include "LiveSupport.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    PrepareHeadlessEngine();
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
