// The worker-thread tests need the widget library initialised for a console
// program (threads, timers, event queues) and one event loop that stays
// active while worker threads run.
#include "common/EventLoopRunner.h"

#include <gtest/gtest.h>
#include <wx/init.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    wxInitializer initializer;
    if (!initializer.IsOk()) {
        fprintf(stderr, "The widget library could not be initialised.\n");
        return 1;
    }
    int result;
    {
        VektoraTest::CEventLoopScope loop;
        result = RUN_ALL_TESTS();
    }
    return result;
}
