#pragma once

// Measuring work in a child process of its own, so that neither the time nor the memory of one
// measurement mixes with another's: wall time around the child's life, CPU time and peak
// resident memory from the rusage of that child alone, and a result the child sends back.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <type_traits>

namespace morvick {

// What one child cost, and what it sent back.
template <typename Result>
struct ChildRun {
    bool ok = false;  // the child exited with 0 and sent its result
    int code = -1;    // its exit code, -1 when it did not exit by itself
    double wall = 0;  // seconds from before fork to after the child was reaped
    double cpu = 0;   // user + system seconds of the child
    double peak = 0;  // MiB of peak resident memory of the child
    Result result{};
};

// For children that send nothing back.
struct NoResult {};

inline double seconds_of(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

// Runs body(result) in a child; body returns the child's exit code, and the result it filled
// comes back through a pipe.
template <typename Result, typename Body>
ChildRun<Result> run_in_child(Body body) {
    static_assert(std::is_trivially_copyable_v<Result>);
    ChildRun<Result> run;
    int ends[2];
    if (pipe(ends) != 0) return run;
    std::fflush(stdout);
    std::fflush(stderr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        close(ends[0]);
        close(ends[1]);
        return run;
    }
    if (pid == 0) {
        close(ends[0]);
        Result result{};
        const int code = body(result);
        const bool sent = write(ends[1], &result, sizeof result) == sizeof result;
        _exit(code == 0 && !sent ? 3 : code);
    }
    close(ends[1]);
    const bool received = read(ends[0], &run.result, sizeof run.result) == sizeof run.result;
    close(ends[0]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpu = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
    run.peak = static_cast<double>(usage.ru_maxrss) / 1024.0;  // Linux reports KiB
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.ok = run.code == 0 && received;
    return run;
}

// The run of `repeat` with the least wall time, as wall(run) tells it; the first failure ends
// the series.
template <typename Result, typename Body, typename Wall>
ChildRun<Result> fastest_of(int repeat, Body body, Wall wall) {
    ChildRun<Result> best;
    for (int r = 0; r < repeat; ++r) {
        const ChildRun<Result> run = run_in_child<Result>(body);
        if (!run.ok) return run;
        if (!best.ok || wall(run) < wall(best)) best = run;
    }
    return best;
}

// The same, by the child's whole life.
template <typename Result, typename Body>
ChildRun<Result> fastest_of(int repeat, Body body) {
    return fastest_of<Result>(repeat, body, [](const ChildRun<Result>& run) { return run.wall; });
}

}  // namespace morvick
