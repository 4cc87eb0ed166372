/*
 * QApplication is made before benchmark::Initialize, so it takes Qt's own options out of argv
 * before Google Benchmark reads the rest; any flag still unrecognized then ends the program with 1
 * and nothing is run.
 */
#pragma once
// main() for benchmarks that need widgets: Google Benchmark inside an offscreen QApplication.
#include <QApplication>
#include <benchmark/benchmark.h>

inline int runWidgetBenchmarks(int argc, char** argv)
{
    // A platform already named in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#define QH_WIDGET_BENCHMARK_MAIN()                                                                                     \
    int main(int argc, char** argv) { return runWidgetBenchmarks(argc, argv); }
