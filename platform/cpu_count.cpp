#include "platform/cpu_count.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <bit>
#elif defined(__EMSCRIPTEN__)
#include <emscripten/threading.h>
#else
#include <sched.h>
#include <unistd.h>
#endif

namespace morvick {

namespace {

// The system's own small text files; nothing longer is believed.
constexpr size_t kMaxTextSize = 1 << 20;

std::optional<std::string> read_text(const std::string& path, size_t max_size = kMaxTextSize) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(max_size, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        const size_t end = text.find(separator);
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos) return parts;
        text.remove_prefix(end + 1);
    }
}

std::optional<uint64_t> whole_number(std::string_view text) {
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::string_view trimmed_line(std::string_view text) {
    const size_t end = text.find('\n');
    return end == std::string_view::npos ? text : text.substr(0, end);
}

int affinity_cores() {
#if defined(__EMSCRIPTEN__) && defined(__EMSCRIPTEN_PTHREADS__)
    // The browser's count of logical processors (navigator.hardwareConcurrency).
    return std::max(1, emscripten_num_logical_cores());
#elif defined(__EMSCRIPTEN__)
    // A module without threads keeps one processor busy.
    return 1;
#elif defined(_WIN32)
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
        return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    return std::max(1, std::popcount(static_cast<uint64_t>(process)));
#else
    cpu_set_t set;
    CPU_ZERO(&set);
    // A mask larger than the set (over 1024 processors) leaves the whole machine's count.
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    return std::max(1, CPU_COUNT(&set));
#endif
}

std::optional<int> group_quota_cores() {
#if defined(_WIN32) || defined(__EMSCRIPTEN__)
    return std::nullopt;
#else
    const std::optional<std::string> mountinfo = read_text("/proc/self/mountinfo");
    const std::optional<std::string> cgroup = read_text("/proc/self/cgroup");
    if (!mountinfo || !cgroup) return std::nullopt;
    const std::optional<std::string> mount = cgroup_v2_mount(*mountinfo);
    const std::optional<std::string> group = cgroup_v2_group(*cgroup);
    if (!mount || !group) return std::nullopt;
    return quota_cores(*mount, *group);
#endif
}

}  // namespace

std::optional<int> cores_of_cpu_max(std::string_view text) {
    const std::vector<std::string_view> fields = split(trimmed_line(text), ' ');
    if (fields.size() != 2) return std::nullopt;
    const std::optional<uint64_t> quota = whole_number(fields[0]);
    const std::optional<uint64_t> period = whole_number(fields[1]);
    // The kernel keeps both within 2^53 microseconds; anything else is not a quota.
    constexpr uint64_t kLargest = uint64_t{1} << 53;
    if (!quota || !period || *period == 0 || *quota > kLargest || *period > kLargest)
        return std::nullopt;
    const uint64_t cores = (*quota + *period - 1) / *period;
    return static_cast<int>(std::clamp<uint64_t>(cores, 1, 1 << 20));
}

std::optional<std::string> cgroup_v2_group(std::string_view proc_cgroup) {
    for (std::string_view line : split(proc_cgroup, '\n')) {
        if (line.substr(0, 3) == "0::") return std::string(line.substr(3));
    }
    return std::nullopt;
}

std::optional<std::string> cgroup_v2_mount(std::string_view mountinfo) {
    for (std::string_view line : split(mountinfo, '\n')) {
        // id parent major:minor root mount-point options [optional...] - type source options
        const std::vector<std::string_view> fields = split(line, ' ');
        const auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
        if (fields.size() < 5 || dash == fields.end() || dash + 1 == fields.end()) continue;
        if (dash[1] == "cgroup2") return std::string(fields[4]);
    }
    return std::nullopt;
}

std::optional<int> quota_cores(const std::string& mount, const std::string& group) {
    std::optional<int> least;
    std::string path = group;
    while (!path.empty() && path.back() == '/') path.pop_back();
    // The group itself, then each group above it; the mount point's own file is the root
    // group's, which has no cpu.max.
    while (true) {
        if (const std::optional<std::string> text = read_text(mount + path + "/cpu.max")) {
            if (const std::optional<int> cores = cores_of_cpu_max(*text))
                least = least ? std::min(*least, *cores) : *cores;
        }
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos || path.empty()) break;
        path.resize(slash);
    }
    return least;
}

std::optional<int> running_tasks_of_loadavg(std::string_view text) {
    const std::vector<std::string_view> fields = split(trimmed_line(text), ' ');
    if (fields.size() < 4) return std::nullopt;
    const size_t slash = fields[3].find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::optional<uint64_t> running = whole_number(fields[3].substr(0, slash));
    if (!running || *running == 0 || *running > (1u << 20)) return std::nullopt;
    return static_cast<int>(*running);
}

int cores_left(int usable, int online, int others) {
    usable = std::max(usable, 1);
    online = std::max(online, usable);
    // The others' share of this process's processors, rounded to the nearest whole one.
    const int64_t taken = (int64_t{std::max(others, 0)} * usable + online / 2) / online;
    const int least = (usable + 1) / 2;
    return static_cast<int>(std::clamp<int64_t>(usable - taken, least, usable));
}

int usable_cores() {
    const int cores = affinity_cores();
    const std::optional<int> quota = group_quota_cores();
    return quota ? std::clamp(*quota, 1, cores) : cores;
}

int free_cores() {
    const int usable = usable_cores();
#if defined(_WIN32) || defined(__EMSCRIPTEN__)
    return usable;
#else
    // A single reading often counts a task or two that run only for an instant; the fewest
    // of a few readings in a row (some microseconds each) is the work that keeps running.
    constexpr int kReadings = 8;
    constexpr size_t kLoadavgSize = 256;
    std::optional<int> running;
    for (int k = 0; k < kReadings && running != 1; ++k) {
        const std::optional<std::string> text = read_text("/proc/loadavg", kLoadavgSize);
        const std::optional<int> now = text ? running_tasks_of_loadavg(*text) : std::nullopt;
        if (!now) break;
        running = running ? std::min(*running, *now) : *now;
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (!running || online < 1) return usable;
    // The thread that asks is running; of the others, one is taken for the system's own
    // tasks that wake now and then, even on a quiet machine. The rest is the other work.
    constexpr int kAsking = 1, kSystemTasks = 1;
    return cores_left(usable, static_cast<int>(online), *running - kAsking - kSystemTasks);
#endif
}

int resolved_threads(int setting) {
    if (setting >= 1 && setting <= kMaxThreads) return setting;
    return std::clamp(free_cores(), 1, kMaxThreads);
}

}  // namespace morvick
