/*
 * Turns off the process-wide dumpable flag through Linux prctl and reads it back; elsewhere the
 * setter does nothing and the query answers false.
 */
#include "secret_memory.h"

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace veldrin {

void protectSecretsInMemory()
{
#ifdef __linux__
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

bool processDumpable()
{
#ifdef __linux__
    return ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 1;
#else
    return false;
#endif
}

} // namespace veldrin
