// The shared main of every test executable. GUI test executables define LUTEM_TEST_GUI and get a
// QApplication on the offscreen platform (the recorder's own application object when they define
// LUTEM_TEST_RECORDER_APP); the others never touch Qt. Executables that mount folders (as root)
// define LUTEM_TEST_OWN_MOUNTS and run in a mount namespace of their own.
//
// The exit code tells ctest what happened (every gtest executable has SKIP_RETURN_CODE 77): 1 when
// a test failed, or when no test ran at all (a filter that matches nothing proves nothing), 77 when
// some were skipped and none failed, 0 when every test ran and passed.
#include <gtest/gtest.h>

#include <cstdio>

#ifdef LUTEM_TEST_OWN_MOUNTS
#include "FolderFaults.h"
#endif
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

namespace {

// ctest's SKIP_RETURN_CODE, the same for the shell tests.
constexpr int SkipExitCode = 77;

int ExitCodeOf(int result) {
    if (result != 0 || GTEST_FLAG_GET(list_tests)) return result;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    if (unit.test_to_run_count() == 0) {
        std::fprintf(stderr, "no test ran: the filter \"%s\" matches none\n",
                     GTEST_FLAG_GET(filter).c_str());
        return 1;
    }
    if (unit.skipped_test_count() > 0) {
        std::fprintf(stderr, "%d of %d tests skipped: this executable counts as skipped\n",
                     unit.skipped_test_count(), unit.test_to_run_count());
        return SkipExitCode;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
#ifdef LUTEM_TEST_OWN_MOUNTS
    // First, while this is the only thread: every thread started later shares the namespace.
    EnterOwnMountNamespace();
#endif
    testing::InitGoogleTest(&argc, argv);
#ifdef LUTEM_TEST_GUI
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TTestApplication app(argc, argv);
#endif
    return ExitCodeOf(RUN_ALL_TESTS());
}
