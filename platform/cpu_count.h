#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvick {

// The most threads a command converts or makes pictures on. Each picture thread holds about
// 2.5 MiB at most (its picture buffers and a stream window); past this many threads the memory
// grows and the time no longer shrinks. The web build makes as many threads ready at load
// (web/CMakeLists.txt reads the number here).
inline constexpr int kMaxThreads = 16;

// The threads to run for a thread setting, the one rule of every command and front end: a
// setting from 1 to kMaxThreads as it stands; 0 (or anything else) one for each processor
// this process may use that other work does not keep busy right now (free_cores()), at most
// kMaxThreads.
int resolved_threads(int setting);

// How many processors this process may keep busy at once: the processors of its affinity
// mask, or fewer when the CPU quota of its control group (cgroup v2 "cpu.max", of its own group
// or of any group above it) grants fewer. At least 1.
int usable_cores();

// The processors to take by default: the usable ones less those that other work running right
// now occupies, but never fewer than half of them. A thread more than the processors left free
// only waits for one, and delays the pictures behind it; on a quiet machine this is
// usable_cores(). Where the system does not tell what runs, it is usable_cores().
int free_cores();

// The steps of usable_cores, on the texts the system provides.

// Processors a "cpu.max" text grants, rounded up ("150000 100000" grants 2); nothing for
// "max ..." (no quota) or for text that is not a quota.
std::optional<int> cores_of_cpu_max(std::string_view text);
// The group path on the "0::" line of a /proc/self/cgroup text.
std::optional<std::string> cgroup_v2_group(std::string_view proc_cgroup);
// Where the cgroup2 file system is mounted, from a /proc/self/mountinfo text.
std::optional<std::string> cgroup_v2_mount(std::string_view mountinfo);
// The smallest grant of the cpu.max files of group and of each group above it, up to the
// mount point; nothing when none of them sets a quota.
std::optional<int> quota_cores(const std::string& mount, const std::string& group);

// The tasks running or ready to run on the whole machine, from a /proc/loadavg text
// ("0.52 0.31 0.20 3/412 2811" has 3), the one that reads it among them.
std::optional<int> running_tasks_of_loadavg(std::string_view text);
// Of `usable` processors on a machine of `online`, the ones left when `others` tasks of other
// work run, spread evenly over the machine: at least half of the usable ones, rounded up.
int cores_left(int usable, int online, int others);

}  // namespace morvick
