#pragma once
// Pins the CPU count and the user's thread limit for one test, so that a worker team
// made inside has a known size whatever machine runs the test.
#include "gfx/parallel.h"

namespace tq {

struct ThreadLimitPin {
    explicit ThreadLimitPin(int limit, int cpus = 16) {
        SetCpuCountForTesting(cpus);
        SetThreadLimit(limit);
    }
    ~ThreadLimitPin() {
        SetThreadLimit(0);
        SetCpuCountForTesting(0);
    }
    ThreadLimitPin(const ThreadLimitPin&) = delete;
    ThreadLimitPin& operator=(const ThreadLimitPin&) = delete;
};

} // namespace tq
