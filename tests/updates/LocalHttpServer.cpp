/*
 * Runs a one-thread HTTP/1.1 test server on a loopback port that the kernel picks. The constructor
 * binds and listens, then starts run, which accepts one connection at a time: serve reads the
 * request head, stores a copy under the mutex, asks the handler for a reply and writes it in the
 * form the reply's kind selects. Every blocking wait goes through waitFor, which polls in short
 * slices and gives up once stopping is set, so the destructor can end reads, hangs and endless
 * bodies alike by setting it before the join. Proxy variables are cleared for the whole test
 * program, and two helpers give a dead port and check that a URL stays on loopback.
 */
#include "tests/updates/LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include <gtest/gtest.h>

namespace ovtest {

namespace {

// The poll slice in milliseconds, and so about how long shutdown can lag behind setting stopping.
constexpr int kPollMs = 20;
// Bound on a request head that never reaches its blank line; it is checked before each recv, so
// one more 2048-byte read can still land past it.
constexpr std::size_t kMaxHead = 16384;

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Strips leading spaces and tabs and trailing spaces, tabs and CRs; a value that is all blanks
// becomes empty.
std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// Port 0 lets the kernel choose a free port, and getsockname reads the chosen one back into port;
// any failure throws instead of returning a bad descriptor.
int loopbackSocket(int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("bind to 127.0.0.1 failed");
    port = ntohs(address.sin_port);
    return fd;
}

// Proxies would carry loopback requests elsewhere; these tests talk to 127.0.0.1 directly.
struct NoProxies : ::testing::Environment {
    void SetUp() override {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            unsetenv(name);
    }
};
// Registered during static initialisation, so the proxy variables are gone before the first test;
// gtest takes ownership of the environment object.
[[maybe_unused]] ::testing::Environment* const kNoProxies = ::testing::AddGlobalTestEnvironment(new NoProxies);

}  // namespace

// Names are compared lower-cased on both sides, and every match is returned in the order sent,
// duplicates included; an absent header gives an empty list.
std::vector<std::string> HttpRequest::values(const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& [key, value] : headers)
        if (lower(key) == lower(name)) out.push_back(value);
    return out;
}

// The thread starts last, so run only ever sees a listening socket and a known port.
LocalHttpServer::LocalHttpServer(Handler h) : handler(std::move(h)) {
    listener = loopbackSocket(boundPort);
    if (listen(listener, 8) != 0) throw std::runtime_error("listen failed");
    thread = std::thread([this] { run(); });
}

// stopping has to be set before the join, since run only leaves its loop through waitFor; the
// listener is closed after the join so the thread never polls a closed descriptor.
LocalHttpServer::~LocalHttpServer() {
    stopping = true;
    thread.join();
    close(listener);
}

std::string LocalHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(boundPort) + path;
}

// Returns a copy taken under the lock, so the test thread can read while the server thread
// appends.
std::vector<HttpRequest> LocalHttpServer::requests() const {
    std::lock_guard lock(mutex);
    return received;
}

// Loops on short polls until the descriptor reports an event or stopping is set; a poll error,
// EINTR included, ends the wait with false.
bool LocalHttpServer::waitFor(int fd, short events) {
    while (!stopping) {
        pollfd entry{fd, events, 0};
        const int ready = poll(&entry, 1, kPollMs);
        if (ready > 0) return true;
        if (ready < 0) return false;
    }
    return false;
}

void LocalHttpServer::run() {
    while (waitFor(listener, POLLIN)) {
        // A failed accept is skipped and the loop polls again; each accepted connection counts
        // once, whether or not its request is read.
        const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++accepted;
        if (serve(fd)) {
            // A zero linger time makes close abort the connection with a reset.
            const linger abort{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
        close(fd);
    }
}

// Reads until the head's blank line, so anything after it (a body) is left out of raw. The request
// line is split at spaces: "GET /a HTTP/1.1" gives method GET and target /a. Header lines without
// a colon are skipped.
std::optional<HttpRequest> LocalHttpServer::readRequest(int fd) {
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (head.size() > kMaxHead || !waitFor(fd, POLLIN)) return std::nullopt;
        char buffer[2048];
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return std::nullopt;
        head.append(buffer, static_cast<std::size_t>(got));
    }
    HttpRequest request;
    request.raw = head.substr(0, head.find("\r\n\r\n") + 4);
    std::size_t lineStart = 0;
    for (bool first = true;; first = false) {
        // Always found, because raw ends with the blank line, and the empty line there ends the
        // loop.
        const std::size_t lineEnd = request.raw.find("\r\n", lineStart);
        const std::string line = request.raw.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 2;
        if (line.empty()) break;
        if (first) {
            const auto space = line.find(' ');
            request.method = line.substr(0, space);
            request.target = line.substr(space + 1, line.find(' ', space + 1) - space - 1);
        } else if (const auto colon = line.find(':'); colon != std::string::npos) {
            request.headers.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
        }
    }
    return request;
}

bool LocalHttpServer::sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        if (!waitFor(fd, POLLOUT)) return false;
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE
        // that would end the test process; short sends go on from where they stopped.
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// The request is stored before the handler runs, so requests() lists it even if the reply never
// completes. Every head carries status, the fixed reason "Reply" and Connection: close; only the
// kRaw kind can return true and so end with a reset.
bool LocalHttpServer::serve(int fd) {
    const std::optional<HttpRequest> request = readRequest(fd);
    if (!request) return false;
    {
        std::lock_guard lock(mutex);
        received.push_back(*request);
    }
    const HttpReply reply = handler(*request);
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Reply\r\nConnection: close\r\n";
    for (const std::string& line : reply.headers) head += line + "\r\n";

    switch (reply.kind) {
        case HttpReply::Kind::kNormal:
            sendAll(fd, head + "Content-Length: " + std::to_string(reply.body.size()) + "\r\n\r\n" + reply.body);
            break;
        case HttpReply::Kind::kHang:
            // Say nothing until the client gives up and closes.
            while (waitFor(fd, POLLIN)) {
                char buffer[256];
                if (recv(fd, buffer, sizeof buffer, 0) <= 0) break;
            }
            break;
        case HttpReply::Kind::kEndless: {
            // No length: the body runs until the client closes the connection.
            if (!sendAll(fd, head + "\r\n")) break;
            const std::string chunk(16384, ' ');
            // Ends only when a send fails: the client closed, or stopping ended the wait.
            while (sendAll(fd, chunk)) {
            }
            break;
        }
        case HttpReply::Kind::kRaw:
            sendAll(fd, reply.body);
            return reply.reset;
    }
    return false;
}

// Binds to learn a free port and closes at once, so a connection to it is refused.
int closedLoopbackPort() {
    int port = 0;
    close(loopbackSocket(port));
    return port;
}

bool isLoopbackUrl(const std::string& url) {
    const std::string prefix = "http://127.0.0.1:";
    if (url.rfind(prefix, 0) != 0) return false;
    std::size_t i = prefix.size();
    const std::size_t digits = i;
    while (i < url.size() && std::isdigit(static_cast<unsigned char>(url[i]))) ++i;
    return i > digits && (i == url.size() || url[i] == '/');
}

}  // namespace ovtest
