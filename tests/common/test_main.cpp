// The shared main of every test executable. GUI test executables define LUTEM_TEST_GUI and get a
// QApplication on the offscreen platform (the recorder's own application object when they define
// LUTEM_TEST_RECORDER_APP); the others never touch Qt.
#include <gtest/gtest.h>

#ifdef LUTEM_TEST_GUI
#include <QApplication>
#include <cstdlib>
#endif
#ifdef LUTEM_TEST_RECORDER_APP
#include "RecorderApplication.h"
using TTestApplication = TRecorderApplication;
#elif defined(LUTEM_TEST_GUI)
using TTestApplication = QApplication;
#endif

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
#ifdef LUTEM_TEST_GUI
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TTestApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
