// libFuzzer target: the input is a section-stream payload, decoded and
// converted as the conversion pipeline does it (see FuzzHarness.h).
#include "FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VektoraFuzz::RunDecodeHarness(data, size);
    return 0;
}
