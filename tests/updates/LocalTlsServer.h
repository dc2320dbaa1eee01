#pragma once
// An HTTPS server on 127.0.0.1 with a freshly made self-signed certificate, which no client that
// verifies certificates can trust. It answers every completed handshake with 200 and "{}".

#include <atomic>
#include <string>
#include <thread>

namespace ovtest {

class LocalTlsServer {
public:
    LocalTlsServer();
    ~LocalTlsServer();
    LocalTlsServer(const LocalTlsServer&) = delete;
    LocalTlsServer& operator=(const LocalTlsServer&) = delete;

    /// https://127.0.0.1:<port> followed by path.
    std::string url(const std::string& path) const;
    int connections() const { return accepted.load(); }
    int served() const { return answered.load(); }

private:
    void run();

    void* context = nullptr;  // SSL_CTX
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::atomic<int> accepted{0};
    std::atomic<int> answered{0};
    std::thread thread;
};

}  // namespace ovtest
