// libFuzzer target: one section reader over a section stream, picked by the first byte (see FuzzHarness.h).
#include "FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VektoraFuzz::RunSectionHarness(data, size);
    return 0;
}
