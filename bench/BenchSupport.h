#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>

/** Console reporter that also keeps each benchmark's CPU time per iteration (ns), so a
    benchmark program can end with a one-line summary comparing two of them. */
class RecordingReporter : public benchmark::ConsoleReporter
{
public:
    RecordingReporter() : benchmark::ConsoleReporter (OO_Tabular) {} // no colour codes before the summary

    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
            nanoseconds[run.benchmark_name()] = run.GetAdjustedCPUTime() * multiplier (run.time_unit);
    }

    double get (const std::string& name) const
    {
        const auto it = nanoseconds.find (name);
        return it == nanoseconds.end() ? 0.0 : it->second;
    }

private:
    static double multiplier (benchmark::TimeUnit unit)
    {
        switch (unit)
        {
            case benchmark::kSecond: return 1e9;
            case benchmark::kMillisecond: return 1e6;
            case benchmark::kMicrosecond: return 1e3;
            case benchmark::kNanosecond:
            default: return 1.0;
        }
    }

    std::map<std::string, double> nanoseconds;
};
