#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

// The console report, and after it one summary line per pair of benchmarks
// named "X/ours" and "X/<baseline>": the ratio of their median real times
// and of every counter both carry. Without repetitions, the single run
// stands in for the median. A benchmark file may add summary lines of its
// own (AddSummary), printed after those from the same figures.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    using benchmark::ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run> &runs) override;
    void Finalize() override;

    struct Figures
    {
        double realTime = 0; // per iteration, in `unit`
        double cpuTime = 0;
        benchmark::TimeUnit unit = benchmark::kNanosecond;
        std::map<std::string, double> counters;
        int repetitions = 1;
    };
    // The figures kept so far, by benchmark name without its suffixes.
    const std::map<std::string, Figures> &Results() const { return m_results; }

    using Summary = std::function<void(std::ostream &out, const std::map<std::string, Figures> &results)>;
    // Registers SUMMARY for every report of this program; returns 0, for a
    // static initialiser.
    static int AddSummary(Summary summary);

private:
    std::map<std::string, Figures> m_results;
    std::vector<std::string> m_order;
};
