#pragma once

// The accepting side of the tests' own raw TCP peers: a socket listening on 127.0.0.1 at an ephemeral port, and
// a stop pipe that ends every wait of the peer's threads at once.

namespace qo::test {

// Waits for input on fd or for the stop pipe; false when stopping.
bool WaitReadable(int fd, int stopFd);

class LoopbackListener {
public:
    // Raises std::runtime_error naming the peer when no socket can listen.
    explicit LoopbackListener(const char* peer);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int Port() const { return port_; }
    // The read end of the stop pipe, for the peer's waits on its connections.
    int StopDescriptor() const { return stopPipe_[0]; }
    // The next connection (close-on-exec); -1 once stopped.
    int Accept();
    // Wakes every wait on the stop pipe; the peer joins its threads after it.
    void Stop();

private:
    int socket_ = -1;
    int stopPipe_[2] = {-1, -1};
    int port_ = 0;
};

} // namespace qo::test
