#include "OpenSslAtExit.h"

#include <QApplication>
#include <gtest/gtest.h>

// The test main of GUI-bound tests: a widgets application, as the web engine needs.
int main(int argc, char** argv) {
    leaveOpenSslStateToProcessEnd();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
