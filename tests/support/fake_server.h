// Test support: a server on a Unix socket that accepts its clients and then
// answers badly -- never, once with bytes that lead nowhere, a byte at a
// time, or without end -- for tests of a client's bound on its first wait.
#ifndef QUINDLE_TESTS_SUPPORT_FAKE_SERVER_H
#define QUINDLE_TESTS_SUPPORT_FAKE_SERVER_H

#include <atomic>
#include <string>
#include <thread>

enum class FakeAnswer {
    Silent,  // reads what comes, writes nothing
    Once,    // writes `bytes` once, then reads what comes
    Drip,    // writes `bytes` over and over, one byte every 50 ms
    Flood,   // writes `bytes` over and over, as fast as the client reads
};

class FakeServer {
public:
    // Listens on the socket `path` (made here) and answers every client
    // `answer` with `bytes`, on a thread of its own, until destroyed.
    FakeServer(const std::string& path, FakeAnswer answer, std::string bytes = std::string());
    // Ends the thread (by a flag and its wake-up pipe), closes every
    // connection and removes the socket.
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    bool ok() const { return listen_fd_ >= 0; }
    // The clients accepted so far.
    int clients() const { return clients_.load(); }
    // The bytes written to clients so far.
    long written() const { return written_.load(); }

private:
    void serve();

    std::string path_;
    FakeAnswer answer_;
    std::string bytes_;
    int listen_fd_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::atomic<int> clients_{0};
    std::atomic<long> written_{0};
    std::thread thread_;
};

#endif
