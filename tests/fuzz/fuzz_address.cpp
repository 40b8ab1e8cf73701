// libFuzzer: the address parser and the postal-code lookup over the
// delivered delivery-scope table.
#include "fuzz_main.h"

#include <QTemporaryDir>
#include <memory>

namespace {
std::unique_ptr<QTemporaryDir> g_dir;
std::unique_ptr<veldrin::address::LookUpZIP33xe4> g_lookup;
} // namespace

// libFuzzer calls this once before the first input, so the costly database is built a single time
// and shared by all inputs.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    veldrin::fuzz::startQt(argc, argv);
    g_dir = std::make_unique<QTemporaryDir>();
    veldrin::address::createDeliveredZipDatabase(g_dir->path());
    g_lookup = std::make_unique<veldrin::address::LookUpZIP33xe4>(g_dir->path());
    // The lookup goes first because it was set up on the folder that g_dir deletes.
    std::atexit([] {
        g_lookup.reset();
        g_dir.reset();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    veldrin::fuzz::check(veldrin::fuzz::addressInput(veldrin::fuzz::bytes(data, size), g_lookup.get()));
    return 0;
}
