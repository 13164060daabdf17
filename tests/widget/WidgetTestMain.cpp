// Widget tests run on the toolkit's offscreen platform unless told to use
// another, with the layer's application object set up as the start-up code
// would.

#include "forms/TApplication.h"

#include <QByteArray>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    Application = new TApplication;
    const int result = RUN_ALL_TESTS();
    delete Application;
    Application = nullptr;
    return result;
}
