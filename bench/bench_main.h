#pragma once
// The main of a benchmark executable: a Qt application of type App (a
// graphical one draws offscreen unless told otherwise), the delivered data,
// then every registered benchmark.
#include "core/address/zip_database.h"
#include "core/common/resources.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <memory>
#include <type_traits>
#include <vector>

namespace veldrin::bench {

// Fixtures shared by several benchmarks live until every benchmark has run,
// and go before the application object: their windows, connections and
// temporary folders need Qt up to close (a static would outlive it, crash
// at exit and leave its folder behind).
inline std::vector<std::shared_ptr<void>> &keptFixtures()
{
    static std::vector<std::shared_ptr<void>> fixtures;
    return fixtures;
}

template <class T>
T &keepFixture(std::unique_ptr<T> fixture)
{
    T &kept = *fixture;
    keptFixtures().push_back(std::shared_ptr<T>(std::move(fixture)));
    return kept;
}

inline void releaseFixtures()
{
    auto &fixtures = keptFixtures();
    while (!fixtures.empty())
        fixtures.pop_back(); // the last made goes first
}

} // namespace veldrin::bench

template <class App>
int runBenchmarks(int argc, char **argv)
{
    if constexpr (std::is_base_of_v<QGuiApplication, App>) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    App app(argc, argv);
    veldrin::initResources();
    veldrin::installZipDatabaseMaker(veldrin::address::zipDatabaseMaker());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    veldrin::bench::releaseFixtures();
    return 0;
}
