#pragma once
// One background worker that runs one job at a time next to its caller (the palette
// knife prepares its next stroke batch on it). The caller must not touch what a job
// writes until Wait returned.
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace tq {

class OPAsync {
public:
    using Job = std::function<void()>;

    OPAsync();
    // Waits for a running job (its exception is dropped), then ends and joins the thread.
    ~OPAsync();
    OPAsync(const OPAsync&) = delete;
    OPAsync& operator=(const OPAsync&) = delete;

    // Waits for the job before (rethrowing its exception, then `job` is not started),
    // then starts `job`.
    void Start(Job job);
    // Waits for the started job and rethrows its exception; returns at once when no
    // job was started since the last Wait.
    void Wait();

private:
    void Loop();

    std::mutex mutex_;
    std::condition_variable changed_;
    Job job_;
    bool go_ = false;     // a job was handed over and not yet taken by the thread
    bool done_ = false;   // the thread finished the job
    bool busy_ = false;   // started and not yet waited for (the caller's side)
    bool quit_ = false;
    std::exception_ptr error_;
    std::thread thread_;
};

} // namespace tq
