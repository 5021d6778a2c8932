#pragma once
// The worker threads of one speculative layer. Worker i owns the shadow slots 2i and
// 2i + 1: it claims the next issued item while one of them is free and evaluates it
// on that slot's shadow painter.
#include <cstdint>
#include <thread>
#include <vector>

namespace tq::classic {

class Painter;
class SpeculationRun;

// The destructor tells the workers to quit and joins them, so leaving the layer by an
// exception leaves nothing running.
class SpeculationWorkers {
public:
    SpeculationWorkers(SpeculationRun& run, std::vector<Painter*> shadows, int32_t count);
    ~SpeculationWorkers();
    SpeculationWorkers(const SpeculationWorkers&) = delete;
    SpeculationWorkers& operator=(const SpeculationWorkers&) = delete;

    // Processor time of the calling thread in nanoseconds.
    static int64_t ThreadCpuNs();

private:
    void Execute(int32_t idx);

    SpeculationRun& run_;
    std::vector<Painter*> shadows_;
    std::vector<std::thread> threads_;
};

} // namespace tq::classic
