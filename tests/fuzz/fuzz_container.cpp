// libFuzzer target: the input is a whole file, opened through the container
// streams and the general input probe (see FuzzHarness.h).
#include "FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VektoraFuzz::RunContainerHarness(data, size);
    return 0;
}
