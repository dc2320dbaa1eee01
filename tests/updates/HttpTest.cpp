// The HTTP GET against a server of the test's own on 127.0.0.1: headers, statuses, the size cap,
// redirects, Retry-After, timeouts and refused addresses.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/updates/LocalHttpServer.h"
#include "tests/updates/LocalTlsServer.h"
#include "updates/Http.h"

namespace ovtest {

namespace {

using fernhollow::platform::getJson;
using fernhollow::platform::HttpResult;
using fernhollow::platform::kMaxBodyBytes;
using ovtest::HttpReply;
using ovtest::HttpRequest;
using ovtest::isLoopbackUrl;
using ovtest::LocalHttpServer;

// A 1-second timeout keeps failing fetches short; SilentServerTimesOut checks its bounds against
// this value.
constexpr int kTimeoutSeconds = 1;

// Every fetch in this file goes through here, so nothing but loopback is ever asked for.
HttpResult fetch(const std::string& url, int timeoutSeconds = kTimeoutSeconds) {
    // Records a test failure and returns an empty result without making any request.
    if (!isLoopbackUrl(url)) {
        ADD_FAILURE() << "refusing a non-loopback address in a test: " << url;
        return {};
    }
    return getJson(url, timeoutSeconds);
}

TEST(HttpGet, SendsOnlyAcceptJsonAndKeepsNoCookies) {
    LocalHttpServer server([](const HttpRequest&) {
        return HttpReply::make(200, "{}", {"Set-Cookie: session=1; Path=/", "Cache-Control: max-age=3600"});
    });
    // Two fetches, so a cookie stored from the first reply or a cached copy of it would show up in
    // the second request.
    for (int call = 0; call < 2; ++call) {
        const HttpResult result = fetch(server.url("/updates.json"));
        EXPECT_EQ(result.status, 200);
        EXPECT_EQ(result.body, "{}");
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u) << "a cached answer would skip the second request";
    for (const HttpRequest& request : requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.target, "/updates.json");
        EXPECT_EQ(request.values("Accept"), std::vector<std::string>{"application/json"}) << request.raw;
        EXPECT_TRUE(request.values("Cookie").empty()) << request.raw;
        EXPECT_TRUE(request.values("Content-Length").empty()) << request.raw;
        // Any header other than Host and Accept fails the test.
        for (const auto& [name, value] : request.headers)
            EXPECT_TRUE(name == "Host" || name == "Accept") << "unexpected header " << name << ": " << value;
    }
}

TEST(HttpGet, ErrorStatusesComeBackWithTheirBody) {
    // Other statuses, 201 among them, come back as they are rather than being turned into 0, and
    // the body is kept.
    for (const int status : {404, 503, 201}) {
        LocalHttpServer server([status](const HttpRequest&) { return HttpReply::make(status, "not here"); });
        const HttpResult result = fetch(server.url("/missing"));
        EXPECT_EQ(result.status, status);
        EXPECT_EQ(result.body, "not here");
    }
}

TEST(HttpGet, BodyIsCappedAt65536Bytes) {
    struct Case {
        std::size_t bytes;
        int status;
    };
    // An empty body and one of exactly kMaxBodyBytes are accepted. One byte more, or ten times the
    // cap, gives status 0 and no body.
    for (const Case c :
         {Case{0, 200}, Case{kMaxBodyBytes, 200}, Case{kMaxBodyBytes + 1, 0}, Case{10 * kMaxBodyBytes, 0}}) {
        const std::string body(c.bytes, 'x');
        LocalHttpServer server([&body](const HttpRequest&) { return HttpReply::ok(body); });
        const HttpResult result = fetch(server.url("/big"));
        EXPECT_EQ(result.status, c.status) << c.bytes;
        EXPECT_EQ(result.body, c.status == 200 ? body : "") << c.bytes;
    }
}

TEST(HttpGet, EndlessBodyIsAbortedAtTheCapNotAtTheTimeout) {
    LocalHttpServer server([](const HttpRequest&) { return HttpReply::of(HttpReply::Kind::kEndless); });
    constexpr int kLongTimeout = 30;
    const auto start = std::chrono::steady_clock::now();
    const HttpResult result = fetch(server.url("/endless"), kLongTimeout);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.body.empty());
    // With a 30-second timeout, finishing in under 15 seconds shows that the size cap stopped the
    // transfer.
    EXPECT_LT(elapsed, std::chrono::seconds(kLongTimeout / 2)) << "the transfer ran on past the cap";
}

// A response counts only when its headers ended and its body is as long as a Content-Length says;
// without a length a clean close ends the body, a reset never does.
TEST(HttpGet, CutOffResponsesGiveStatusZero) {
    struct Case {
        const char* name;
        std::string bytes;
        bool reset;
        int status;
        std::string body;
    };
    const std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
    // A reply counts only when it is complete. For example, "close mid-body with a length"
    // promises 10 body bytes but sends 4, and "close mid-chunk" never sends the final zero-length
    // chunk, so both give status 0. A close after a body without a length ends that body, but a
    // reset there gives status 0.
    const std::vector<Case> cases = {
        {"reset mid-header", head + "Content-Ty", true, 0, ""},
        {"close mid-header", head + "Content-Ty", false, 0, ""},
        {"close after the status line", "HTTP/1.1 200 OK\r\n", false, 0, ""},
        {"close before the blank line", head + "Content-Length: 2\r\n", false, 0, ""},
        {"reset mid-body with a length", head + "Content-Length: 10\r\n\r\n{\"a\"", true, 0, ""},
        {"close mid-body with a length", head + "Content-Length: 10\r\n\r\n{\"a\"", false, 0, ""},
        {"reset after a body without a length", head + "\r\n{}", true, 0, ""},
        {"close mid-chunk", head + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n", false, 0, ""},
        {"close after a body without a length", head + "\r\n{\"a\":1}", false, 200, "{\"a\":1}"},
        {"close after an empty body without a length", head + "\r\n", false, 200, ""},
        {"whole body with a length", head + "Content-Length: 2\r\n\r\n{}", false, 200, "{}"},
        {"whole chunked body", head + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n", false, 200, "{}"},
        {"404 without a length", "HTTP/1.1 404 Not Found\r\n\r\ngone", false, 404, "gone"},
    };
    for (const Case& c : cases) {
        // The server sends the case's bytes as they are and then resets or closes the connection,
        // as `reset` says.
        LocalHttpServer server([&c](const HttpRequest&) { return HttpReply::raw(c.bytes, c.reset); });
        const HttpResult result = fetch(server.url("/updates.json"));
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.body, c.body) << c.name;
    }
}

TEST(HttpGet, RedirectIsNeitherFollowedNorAccepted) {
    // Each redirect status points at /moved, which would answer 200 with "{}" if it were
    // requested.
    for (const int status : {301, 302, 303, 307, 308}) {
        LocalHttpServer server([&](const HttpRequest& request) {
            if (request.target == "/moved") return HttpReply::ok("{}");
            return HttpReply::make(status, "{}", {"Location: /moved"});
        });
        const HttpResult result = fetch(server.url("/updates.json"));
        EXPECT_EQ(result.status, 0) << status;
        EXPECT_TRUE(result.body.empty());
        // Following the redirect would have produced a second request.
        EXPECT_EQ(server.requests().size(), 1u) << "the redirect target was requested";
    }
}

TEST(HttpGet, RetryAfterIsKeptOnlyInItsRange) {
    struct Case {
        const char* header;
        int seconds;
    };
    // Only 1 to 3600 seconds are kept. 3601, 0, negative values, an HTTP date, and numbers too
    // large for 64 bits all give 0. Leading spaces, trailing text and a plus sign are accepted.
    for (const Case c :
         {Case{"120", 120}, Case{"3600", 3600}, Case{"3601", 0}, Case{"0", 0}, Case{"-5", 0}, Case{"1", 1},
          Case{"  42 seconds", 42}, Case{"+7", 7}, Case{"Wed, 21 Oct 2026 07:28:00 GMT", 0},
          Case{"99999999999999999999999", 0}, Case{"18446744073709551736", 0}}) {
        LocalHttpServer server([&c](const HttpRequest&) {
            return HttpReply::make(503, "busy", {std::string("Retry-After: ") + c.header});
        });
        const HttpResult result = fetch(server.url("/updates.json"));
        EXPECT_EQ(result.status, 503) << c.header;
        EXPECT_EQ(result.retryAfter, c.seconds) << c.header;
    }
    // Without a Retry-After header the field stays 0.
    LocalHttpServer plain([](const HttpRequest&) { return HttpReply::ok("{}"); });
    EXPECT_EQ(fetch(plain.url("/")).retryAfter, 0);
}

TEST(HttpGet, SilentServerTimesOut) {
    LocalHttpServer server([](const HttpRequest&) { return HttpReply::of(HttpReply::Kind::kHang); });
    const auto start = std::chrono::steady_clock::now();
    const HttpResult result = fetch(server.url("/updates.json"));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.status, 0);
    // The fetch must take about the 1-second timeout: at least 900 ms, with 5 seconds of slack
    // above it.
    EXPECT_GE(elapsed, std::chrono::milliseconds(900));
    EXPECT_LE(elapsed, std::chrono::seconds(kTimeoutSeconds + 5));
}

TEST(HttpGet, RefusedConnectionGivesStatusZero) {
    // Nothing listens on this loopback port, so the connection is refused and the status is 0.
    const std::string url = "http://127.0.0.1:" + std::to_string(ovtest::closedLoopbackPort()) + "/";
    EXPECT_EQ(fetch(url).status, 0);
}

TEST(HttpGet, OnlyHttpAddressesAreRequested) {
    LocalHttpServer server([](const HttpRequest&) { return HttpReply::ok("{}"); });
    const std::string port = std::to_string(server.port());
    // Each of these points at the server (or at nothing); none may produce a request.
    const std::vector<std::string> refused = {"",
                                              "not a url",
                                              "127.0.0.1:" + port,
                                              "ftp://127.0.0.1:" + port + "/updates.json",
                                              "gopher://127.0.0.1:" + port + "/",
                                              "file:///etc/hostname",
                                              "/updates.json"};
    // Calls getJson directly because these strings are not loopback URLs, and fetch would reject
    // them and fail the test before the client saw them.
    for (const std::string& url : refused) {
        const HttpResult result = getJson(url, kTimeoutSeconds);
        EXPECT_EQ(result.status, 0) << url;
        EXPECT_TRUE(result.body.empty()) << url;
    }
    // Not even a connection was opened to the server, let alone a request.
    EXPECT_EQ(server.connections(), 0);
    // The scheme is case-insensitive.
    EXPECT_EQ(fetch(server.url("/")).status, 200);
    // An upper-case "HTTP" scheme reaches the server as well.
    EXPECT_EQ(getJson("HTTP://127.0.0.1:" + port + "/", kTimeoutSeconds).status, 200);
}

TEST(HttpGet, UntrustedCertificateIsRefused) {
    ovtest::LocalTlsServer server;
    const std::string url = server.url("/updates.json");
    ASSERT_EQ(url.rfind("https://127.0.0.1:", 0), 0u);
    const HttpResult result = getJson(url, kTimeoutSeconds);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.body.empty());
    // The TCP connection happened, so the refusal came from the certificate check and not from a
    // failed connect.
    EXPECT_EQ(server.connections(), 1) << "the client never tried the server";
    EXPECT_EQ(server.served(), 0) << "a self-signed certificate was trusted";
}

TEST(HttpGet, ReservedNeverResolvingNamesAreNotLookedUp) {
    struct Case {
        const char* url;
        bool fetchable;
    };
    // Names ending in the .invalid label are refused whatever their case and even with a trailing
    // dot. Names that only contain "invalid" somewhere else pass. Non-HTTP schemes and non-URLs
    // fail. Only fetchable is called, so no name is looked up.
    for (const Case c : {Case{"https://www.fernhollow.invalid/updates.json", false}, Case{"http://INVALID/", false},
                         Case{"https://a.b.Invalid./x", false}, Case{"https://notinvalid/x", true},
                         Case{"https://invalid.example/x", true}, Case{"http://127.0.0.1:9/updates.json", true},
                         Case{"ftp://127.0.0.1/", false}, Case{"not a url", false}}) {
        EXPECT_EQ(fernhollow::platform::fetchable(c.url), c.fetchable) << c.url;
    }
}

TEST(HttpGet, NetworkIsAllowedOnThisPlatform) { EXPECT_TRUE(fernhollow::platform::mayUseNetwork()); }

}  // namespace

}  // namespace ovtest
