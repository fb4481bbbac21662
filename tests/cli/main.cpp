// The in-process tests read and convert files through the conversion drivers,
// whose worker threads report through the widget library's event loop: the
// library is initialised for a console program and one loop stays active.
#include <cstdio>

#include <gtest/gtest.h>
#include <wx/init.h>
#include <wx/log.h>

#include "cli/CliCommon.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    wxLog::EnableLogging(false);
    wxInitializer initializer;
    if (!initializer.IsOk()) {
        std::fprintf(stderr, "The widget library could not be initialised.\n");
        return 1;
    }
    int result;
    {
        VektoraCli::CEventLoopScope loop;
        result = RUN_ALL_TESTS();
    }
    return result;
}
