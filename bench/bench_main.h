#pragma once
// The main of a benchmark executable: a Qt application of type App (a
// graphical one draws offscreen unless told otherwise), the delivered data,
// then every registered benchmark.
#include "core/common/resources.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <type_traits>

template <class App>
int runBenchmarks(int argc, char **argv)
{
    if constexpr (std::is_base_of_v<QGuiApplication, App>) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    App app(argc, argv);
    veldrin::initResources();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
