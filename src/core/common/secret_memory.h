#pragma once
// Secrets held in memory (the EZPost client secret, the mail password and
// its key, a database password) must not end up in a core dump, nor be read
// through ptrace or /proc by other processes of the same user. Whoever loads
// one calls protectSecretsInMemory: from then on the process is not
// dumpable (prctl PR_SET_DUMPABLE 0) for the rest of its life.
namespace veldrin {

void protectSecretsInMemory();
// Whether the process is dumpable (false once protected, and where the
// system has no such setting).
bool processDumpable();

} // namespace veldrin
