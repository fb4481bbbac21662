// The pipeline tests drive worker threads, timers and queued events: the widget
// library is initialised for a console program and one event loop stays
// active while the tests run.
#include "common/EventLoopRunner.h"

#include <gtest/gtest.h>
#include <wx/init.h>

#include <cstdio>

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
