/*
 * Answers once per process, from its affinity mask, whether more than one processor is allowed.
 */
#include "filter/walk/threads.hpp"

#include <sched.h>

namespace lk {

bool SecondCoreFree()
{
    static const bool free = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (::sched_getaffinity(0, sizeof set, &set) != 0) {
            // When the mask cannot be read, a second core is taken to be free.
            return true;
        }
        return CPU_COUNT(&set) > 1;
    }();
    return free;
}

} // namespace lk
