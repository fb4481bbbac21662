// libFuzzer target: a legacy section stream decoded, encoded to format 3 in memory,
// decoded again and compared stroke by stroke (see FuzzHarness.h).
#include "FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VektoraFuzz::RunRoundTripHarness(data, size);
    return 0;
}
