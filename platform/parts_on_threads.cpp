/*
 * Runs a job's numbered parts in parallel, with the calling thread taking part 0 and the parts
 * that got no thread.
 */
#include "platform/parts_on_threads.h"

#include <memory>
#include <new>
#include <system_error>
#include <vector>

#include "platform/sized_thread.h"

namespace morvick {

void run_parts_on_threads(size_t count, const std::function<void(size_t part)>& part) {
    if (count == 0) return;
    std::vector<std::unique_ptr<SizedThread>> threads;
    size_t on_threads = 1;
    try {
        threads.reserve(count);
        for (; on_threads < count; ++on_threads) {
            threads.push_back(std::make_unique<SizedThread>(kWorkerThreadStack,
                                                            [&part, k = on_threads] { part(k); }));
        }
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    part(0);
    // on_threads stopped at the first part without a thread: with count 4 and a failure at 2, this
    // thread runs 0, 2 and 3.
    for (size_t k = on_threads; k < count; ++k) part(k);
    threads.clear();  // each thread is joined as it goes
}

}  // namespace morvick
