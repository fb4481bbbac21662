// libFuzzer target: the input is a whole file, read as a VSP pack (see FuzzHarness.h).
#include "FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VektoraFuzz::RunVSPHarness(data, size);
    return 0;
}
