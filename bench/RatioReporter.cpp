/*
 * Keeps one set of figures per benchmark while the console report runs, then compares them at the
 * end. ReportRuns fills m_results and notes in m_order the order in which names first appeared;
 * Finalize walks that order to print the ratio lines and then hands the same map to the registered
 * summaries. The summaries live outside any reporter, so they can be registered before one exists.
 */
#include "bench/RatioReporter.h"

#include <cstdio>
#include <ostream>

namespace {

// Joins only the function name and its arguments, so a benchmark List run with 16 is kept as
// "List/16", without the repetition or manual-time suffixes that the library's full name carries.
std::string BaseName(const benchmark::BenchmarkReporter::Run &run)
{
    std::string name = run.run_name.function_name;
    if (!run.run_name.args.empty())
        name += "/" + run.run_name.args;
    return name;
}

// A local static is built on first use, so AddSummary works from another file's static initialiser
// whatever order the files are initialised in.
std::vector<RatioReporter::Summary> &Summaries()
{
    static std::vector<RatioReporter::Summary> summaries;
    return summaries;
}

} // namespace

int RatioReporter::AddSummary(Summary summary)
{
    Summaries().push_back(std::move(summary));
    return 0;
}

void RatioReporter::ReportRuns(const std::vector<Run> &runs)
{
    benchmark::ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
        if (run.error_occurred)
            continue;
        // The median when there are repetitions, else the one run.
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        // With 7 repetitions the single runs carry repetitions = 7 and are passed over, leaving
        // the median aggregate.
        const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
        if (!median && !single)
            continue;
        const std::string name = BaseName(run);
        Figures f;
        f.realTime = run.GetAdjustedRealTime();
        f.cpuTime = run.GetAdjustedCPUTime();
        f.unit = run.time_unit;
        f.repetitions = static_cast<int>(run.repetitions);
        for (const auto &[key, counter] : run.counters)
            f.counters[key] = counter.value;
        // The name is noted once; a later report under the same name replaces the figures but
        // keeps its place.
        if (!m_results.count(name))
            m_order.push_back(name);
        m_results[name] = f;
    }
}

void RatioReporter::Finalize()
{
    benchmark::ConsoleReporter::Finalize();
    std::ostream &out = GetOutputStream();
    bool header = false;
    for (const std::string &name : m_order) {
        const auto slash = name.rfind("/ours");
        if (slash == std::string::npos || slash + 5 != name.size())
            continue;
        const std::string family = name.substr(0, slash);
        for (const auto &[other, base] : m_results) {
            // A baseline has exactly one part after the family: for "Send/ours", "Send/qt" is
            // compared, while "Send/qt/8" and "Sender/qt" are not.
            if (other == name || other.rfind(family + "/", 0) != 0 || other.find('/', family.size() + 1) != std::string::npos)
                continue;
            const Figures &ours = m_results.at(name);
            if (!header) {
                out << "\nRatios, ours / baseline (medians):\n";
                header = true;
            }
            char line[512];
            // Below 1 means ours took less time: 2 against 4 prints 0.5000. A baseline time of
            // zero prints 0 instead of dividing.
            std::snprintf(line, sizeof line, "RATIO %-24s real %.4f (%.3f / %.3f %s, %d runs each)", (family + " vs " + other.substr(family.size() + 1)).c_str(),
                          base.realTime > 0 ? ours.realTime / base.realTime : 0.0, ours.realTime, base.realTime,
                          benchmark::GetTimeUnitString(ours.unit), ours.repetitions);
            out << line;
            for (const auto &[key, value] : ours.counters) {
                const auto it = base.counters.find(key);
                // A counter that the baseline lacks or holds as zero has no ratio and is left out
                // of the line.
                if (it == base.counters.end() || it->second == 0)
                    continue;
                std::snprintf(line, sizeof line, "; %s %.4f (%.4g / %.4g)", key.c_str(), value / it->second, value,
                              it->second);
                out << line;
            }
            out << "\n";
        }
    }
    for (const Summary &summary : Summaries())
        summary(out, m_results);
    out.flush();
}
