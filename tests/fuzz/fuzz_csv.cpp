// libFuzzer: the CSV reader and the delivery-scope reader.
#include "fuzz_main.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    veldrin::fuzz::startQt(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    veldrin::fuzz::check(veldrin::fuzz::csvInput(veldrin::fuzz::bytes(data, size)));
    return 0;
}
