#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the update tests: one thread, one connection at a
// time, an ephemeral port. Each request is answered by the test's handler, which can also make the
// server hang, stream an endless body or send bytes of its own and then close or reset.

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ovtest {

struct HttpRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;  // names as sent, values trimmed
    std::string raw;                                           // the request head as received

    /// Every value of the header named name (case-insensitive).
    std::vector<std::string> values(const std::string& name) const;
};

struct HttpReply {
    // kRaw sends body as the whole response, then closes (or, with reset, aborts) the connection.
    enum class Kind { kNormal, kHang, kEndless, kRaw };
    Kind kind = Kind::kNormal;
    int status = 200;
    std::vector<std::string> headers;  // extra header lines without the line end
    std::string body;
    bool reset = false;  // end the connection with a TCP reset instead of a clean close

    static HttpReply ok(std::string body) { return make(200, std::move(body)); }
    static HttpReply make(int status, std::string body, std::vector<std::string> headers = {}) {
        HttpReply reply;
        reply.status = status;
        reply.body = std::move(body);
        reply.headers = std::move(headers);
        return reply;
    }
    static HttpReply of(Kind kind) {
        HttpReply reply;
        reply.kind = kind;
        return reply;
    }
    static HttpReply raw(std::string bytes, bool reset) {
        HttpReply reply = of(Kind::kRaw);
        reply.body = std::move(bytes);
        reply.reset = reset;
        return reply;
    }
};

class LocalHttpServer {
public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;

    explicit LocalHttpServer(Handler handler);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int port() const { return boundPort; }
    /// http://127.0.0.1:<port> followed by path.
    std::string url(const std::string& path) const;
    std::vector<HttpRequest> requests() const;
    int connections() const { return accepted.load(); }

private:
    void run();
    /// Answers one request; true when the connection is to end with a reset.
    bool serve(int fd);
    std::optional<HttpRequest> readRequest(int fd);
    bool sendAll(int fd, const std::string& bytes);
    bool waitFor(int fd, short events);

    Handler handler;
    int listener = -1;
    int boundPort = 0;
    std::atomic<bool> stopping{false};
    std::atomic<int> accepted{0};
    mutable std::mutex mutex;
    std::vector<HttpRequest> received;  // guarded by mutex
    std::thread thread;
};

/// A loopback port on which nothing listens (bound once, then closed).
int closedLoopbackPort();

/// True for http://127.0.0.1:<port>/... only: the one kind of address these tests may reach.
bool isLoopbackUrl(const std::string& url);

}  // namespace ovtest
