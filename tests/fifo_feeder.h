#pragma once
// A named pipe that hands `bytes` to every reader that opens it, for as long as the
// feeder lives: a reader that should refuse pipes and does not gets the file's
// content (and the test sees it), instead of waiting for a writer for ever.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tq::testing {

class FifoFeeder {
public:
    FifoFeeder(const QString& path, QByteArray bytes) : path_(QFile::encodeName(path)), bytes_(std::move(bytes)) {
        made_ = ::mkfifo(path_.constData(), 0600) == 0;
        if (made_) writer_ = std::thread([this] { Feed(); });
    }
    ~FifoFeeder() {
        if (made_) {
            stop_ = true;
            // A writer waiting in open() for a reader is let go by this one.
            const int fd = ::open(path_.constData(), O_RDONLY | O_NONBLOCK);
            writer_.join();
            if (fd >= 0) ::close(fd);
            ::unlink(path_.constData());
        }
    }
    FifoFeeder(const FifoFeeder&) = delete;
    FifoFeeder& operator=(const FifoFeeder&) = delete;

    bool Made() const { return made_; }
    // How many readers were handed the bytes.
    int Readers() const { return readers_.load(); }

private:
    void Feed() {
        for (;;) {
            const int fd = ::open(path_.constData(), O_WRONLY);  // waits for a reader
            if (fd < 0) return;
            if (stop_) {
                ::close(fd);
                return;
            }
            ++readers_;
            qsizetype done = 0;
            while (done < bytes_.size()) {
                const ssize_t n = ::write(fd, bytes_.constData() + done, size_t(bytes_.size() - done));
                if (n <= 0) break;
                done += n;
            }
            ::close(fd);
        }
    }

    QByteArray path_;
    QByteArray bytes_;
    bool made_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int> readers_{0};
    std::thread writer_;
};

// Runs `read` on a thread of its own and waits for it, up to a generous bound that only
// ends a reader stuck on a pipe (not a timing check): false then, and the stuck thread
// is left behind for the process's end.
inline bool ReturnsFromPipe(std::function<void()> read) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([done, read = std::move(read)] {
        read();
        done->set_value();
    }).detach();
    return finished.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
}

} // namespace tq::testing
