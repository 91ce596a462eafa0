// The main of the benchmarks that lay out or draw text: an offscreen GUI
// application (unless QT_QPA_PLATFORM says otherwise) and the engine's heap,
// then the benchmarks given on the command line.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>

#include <QGuiApplication>

#include "engine/base/mem.h"

inline int Bench_RunWithGuiApplication(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    Mem_Init(nullptr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
