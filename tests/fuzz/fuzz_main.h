#pragma once
// The libFuzzer entry point of one body of fuzz_bodies.h: a failed check
// aborts, so that libFuzzer keeps the input as a crash.
#include "fuzz_bodies.h"

#include "core/address/zip_database.h"
#include "core/common/resources.h"

#include <QCoreApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace veldrin::fuzz {

inline void startQt(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    initResources();
    installZipDatabaseMaker(address::zipDatabaseMaker());
}

inline void check(const QString &problem)
{
    if (problem.isEmpty())
        return;
    std::fprintf(stderr, "fuzz check failed: %s\n", qUtf8Printable(problem));
    std::abort();
}

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

} // namespace veldrin::fuzz
