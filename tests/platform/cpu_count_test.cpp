#include "platform/cpu_count.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sched.h>
#endif

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/testing/one_processor.h"
#include "support/testing/temp_folder.h"

namespace morvick {
namespace {

TEST(CpuCount, CpuMaxTexts) {
    struct Case {
        const char* text;
        std::optional<int> cores;
    };
    const Case cases[] = {
        {"max 100000\n", std::nullopt},       // no quota
        {"100000 100000\n", 1},               // exactly one processor
        {"150000 100000\n", 2},               // a part of one counts as one
        {"400000 100000", 4},                 // no line end
        {"50000 100000\n", 1},                // less than one still runs on one
        {"100000 0\n", std::nullopt},         // no period
        {"100000\n", std::nullopt},           // one field
        {"100000 100000 7\n", std::nullopt},  // three fields
        {"-5 100000\n", std::nullopt},
        {"12x 100000\n", std::nullopt},
        {"", std::nullopt},
        {"99999999999999999999 1\n", std::nullopt},  // past any quota the kernel takes
    };
    for (const Case& c : cases) EXPECT_EQ(cores_of_cpu_max(c.text), c.cores) << c.text;
}

TEST(CpuCount, GroupAndMountOfTheUnifiedHierarchy) {
    EXPECT_EQ(cgroup_v2_group("0::/user.slice/session-2.scope\n"),
              std::optional<std::string>("/user.slice/session-2.scope"));
    // A hybrid system lists the version 1 hierarchies first.
    EXPECT_EQ(cgroup_v2_group("4:memory:/job\n1:cpu:/\n0::/job/step\n"),
              std::optional<std::string>("/job/step"));
    EXPECT_EQ(cgroup_v2_group("4:memory:/job\n1:cpu:/\n"), std::nullopt);

    const std::string mountinfo =
        "22 1 0:21 / /proc rw,nosuid shared:12 - proc proc rw\n"
        "30 25 0:26 / /sys/fs/cgroup/memory rw shared:9 - cgroup cgroup rw,memory\n"
        "31 25 0:27 / /sys/fs/cgroup/unified rw,nosuid shared:10 - cgroup2 cgroup2 rw\n";
    EXPECT_EQ(cgroup_v2_mount(mountinfo), std::optional<std::string>("/sys/fs/cgroup/unified"));
    EXPECT_EQ(cgroup_v2_mount("22 1 0:21 / /proc rw - proc proc rw\n"), std::nullopt);
    EXPECT_EQ(cgroup_v2_mount("31 25 0:27 / cgroup2\n"), std::nullopt);  // no type field
}

TEST(CpuCount, TheSmallestQuotaOnTheWayUpHolds) {
    TempFolder root;
    const auto put = [&](const std::string& group, const std::string& cpu_max) {
        std::filesystem::create_directories(root.path() + group);
        if (!cpu_max.empty()) {
            const std::string text = cpu_max + "\n";
            write_file_bytes(root.path() + group + "/cpu.max",
                             std::vector<uint8_t>(text.begin(), text.end()));
        }
    };
    put("/machine", "300000 100000");
    put("/machine/job", "max 100000");
    put("/machine/job/step", "");
    put("/free", "max 100000");
    put("/tight", "800000 100000");
    put("/tight/inner", "100000 50000");

    EXPECT_EQ(quota_cores(root.path(), "/machine/job/step"), 3);  // from two levels up
    EXPECT_EQ(quota_cores(root.path(), "/machine/job/step/"), 3);
    EXPECT_EQ(quota_cores(root.path(), "/free"), std::nullopt);
    EXPECT_EQ(quota_cores(root.path(), "/tight/inner"), 2);  // the inner one is tighter
    EXPECT_EQ(quota_cores(root.path(), "/"), std::nullopt);
    EXPECT_EQ(quota_cores(root.path() + "/missing", "/machine"), std::nullopt);
}

TEST(CpuCount, RunningTasksOfLoadavg) {
    EXPECT_EQ(running_tasks_of_loadavg("0.52 0.31 0.20 3/412 2811\n"), 3);
    EXPECT_EQ(running_tasks_of_loadavg("7.00 6.10 2.00 9/1288 40113"), 9);
    EXPECT_EQ(running_tasks_of_loadavg("0.52 0.31 0.20 0/412 2811\n"), std::nullopt);
    EXPECT_EQ(running_tasks_of_loadavg("0.52 0.31 0.20 3 2811\n"), std::nullopt);
    EXPECT_EQ(running_tasks_of_loadavg("0.52 0.31 0.20 x/412 2811\n"), std::nullopt);
    EXPECT_EQ(running_tasks_of_loadavg("0.52 0.31\n"), std::nullopt);
    EXPECT_EQ(running_tasks_of_loadavg(""), std::nullopt);
}

TEST(CpuCount, CoresLeftByOtherWork) {
    struct Case {
        int usable, online, others, left;
    };
    const Case cases[] = {
        {15, 15, 0, 15},                   // a quiet machine
        {15, 15, 7, 8},                    // half busy: the free ones
        {15, 15, 30, 8},                   // all busy: never fewer than half
        {16, 16, 16, 8},  {1, 16, 16, 1},  // one stays one
        {4, 16, 8, 2},     // the others spread over the machine: 2 of them on these 4
        {4, 16, 1, 4},     // a quarter of one rounds to none
        {8, 4, 3, 5},      // more usable than online counts as online
        {15, 15, -1, 15},  // nothing running reads as quiet
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cores_left(c.usable, c.online, c.others), c.left)
            << c.usable << " of " << c.online << ", " << c.others << " others";
    }
    EXPECT_GE(free_cores(), (usable_cores() + 1) / 2);
    EXPECT_LE(free_cores(), usable_cores());
}

#ifndef _WIN32
// The affinity mask is the calling thread's; a thread of its own narrows it for this test.
TEST(CpuCount, UsableCoresFollowTheAffinityMask) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE && allowed.size() < 2; ++cpu)
        if (CPU_ISSET(cpu, &all)) allowed.push_back(cpu);
    for (size_t keep = 1; keep <= allowed.size(); ++keep) {
        int seen = 0;
        std::thread narrowed([&] {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (size_t k = 0; k < keep; ++k) CPU_SET(allowed[k], &set);
            if (sched_setaffinity(0, sizeof set, &set) == 0) seen = usable_cores();
        });
        narrowed.join();
        EXPECT_EQ(seen, static_cast<int>(keep));
    }
    EXPECT_LE(usable_cores(), CPU_COUNT(&all));
}

// The default thread count of every command follows the mask; a setting stands as given.
TEST(CpuCount, ResolvedThreadsFollowTheAffinityMaskForTheDefault) {
    for (int setting = 1; setting <= kMaxThreads; ++setting)
        EXPECT_EQ(resolved_threads(setting), setting);
    EXPECT_GE(resolved_threads(0), 1);
    EXPECT_LE(resolved_threads(0), std::min(usable_cores(), kMaxThreads));
    EXPECT_EQ(on_one_processor([] { return resolved_threads(0); }), 1);
}
#endif

}  // namespace
}  // namespace morvick
