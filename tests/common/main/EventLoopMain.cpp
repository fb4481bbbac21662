// main of the test programs that drive worker threads, timers and queued
// events: the widget library is initialised for a console program and one
// event loop stays active while the tests run.
#include "Brask/Thread/EventLoop.h"

#include <gtest/gtest.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // The library's own messages (a file that cannot be opened, ...) would only
    // clutter the output of tests that make such failures on purpose.
    wxLog::EnableLogging(false);
    wxInitializer initializer;
    if (!initializer.IsOk()) {
        std::fprintf(stderr, "The widget library could not be initialised.\n");
        return 1;
    }
    int result;
    {
        Brask::Thread::CEventLoopScope loop;
        result = RUN_ALL_TESTS();
    }
    return result;
}
