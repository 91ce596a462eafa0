// What the benchmarks that lay out or draw text share: their main (an
// offscreen GUI application unless QT_QPA_PLATFORM says otherwise, the
// engine's heap, then the benchmarks given on the command line), and the
// registration of the kinds with their formula text, labels and
// descriptions.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>

#include <QGuiApplication>

#include "engine/base/mem.h"
#include "engine/mfs/desc.h"
#include "engine/mfs/label.h"
#include "engine/mfs/mfs.h"
#include "engine/objects/objects.h"
#include "platform/mfsos.h"

inline void Bench_RegisterKindsAndText() {
    Objects_RegisterAll();
    MFS_RegisterAllNodeKinds();
    MFS_OS_InstallServices();
    MFS_OS_SetPointSizeProc(&MFS_Style_GetPointSize);
    MFSTemplate_Register();
    Label_Register();
    Desc_Register();
}

inline int Bench_RunWithGuiApplication(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    Mem_Init(nullptr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
