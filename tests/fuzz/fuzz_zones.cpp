// libFuzzer target: a program of steps on the legacy zone resolver (see FuzzHarness.h).
#include "FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VektoraFuzz::RunLegacyZoneHarness(data, size);
    return 0;
}
