/*
 * Serves HTTPS on a loopback port that the kernel picks, using a P-256 key and a self-signed
 * certificate made when the server is built. run accepts one connection at a time, completes the
 * handshake, reads once and writes a fixed 200 reply whose body is {}, whatever the request asked.
 * accepted counts connections and answered counts replies fully written, so a test can tell a
 * refused handshake from a served one. The destructor sets stopping, joins the thread, then closes
 * the listener and frees the context, in that order.
 */
#include "tests/updates/LocalTlsServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace ovtest {

namespace {

// The certificate is valid from an hour before to an hour after it is made, and its issuer is its
// own subject name, which makes it self-signed.
SSL_CTX* selfSignedContext() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    if (key == nullptr || cert == nullptr) throw std::runtime_error("cannot make a test key");
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());

    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (context == nullptr || SSL_CTX_use_certificate(context, cert) != 1 || SSL_CTX_use_PrivateKey(context, key) != 1)
        throw std::runtime_error("cannot set up the test TLS context");
    // SSL_CTX_use_certificate and SSL_CTX_use_PrivateKey take their own references, so the local
    // ones are released here while the context keeps working.
    X509_free(cert);
    EVP_PKEY_free(key);
    return context;
}

}  // namespace

LocalTlsServer::LocalTlsServer() : context(selfSignedContext()) {
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 || listen(listener, 4) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    port = ntohs(address.sin_port);
    thread = std::thread([this] { run(); });
}

LocalTlsServer::~LocalTlsServer() {
    stopping = true;
    thread.join();
    close(listener);
    SSL_CTX_free(static_cast<SSL_CTX*>(context));
}

std::string LocalTlsServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port) + path;
}

void LocalTlsServer::run() {
    while (!stopping) {
        pollfd entry{listener, POLLIN, 0};
        // Short polls so stopping is seen within about 20 ms even with no client.
        if (poll(&entry, 1, 20) <= 0) continue;
        const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++accepted;
        // Bounded blocking: a client that stalls cannot hold the server past the test.
        const timeval limit{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        SSL* ssl = SSL_new(static_cast<SSL_CTX*>(context));
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            char request[4096];
            // A single read; the reply does not depend on what was read, only on getting
            // something.
            if (SSL_read(ssl, request, sizeof request) > 0) {
                static constexpr char kReply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
                // sizeof kReply counts the terminating NUL, hence the minus one.
                if (SSL_write(ssl, kReply, sizeof kReply - 1) > 0) ++answered;
            }
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        close(fd);
    }
}

}  // namespace ovtest
