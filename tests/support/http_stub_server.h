/*
 * Answers HTTP requests from canned replies so that a test can exercise a client without a
 * network. The constructor opens the listening socket and then starts a thread that accepts,
 * answers and closes one connection after another. The test's thread sets replies and reads back
 * the recorded targets while that thread runs, so both go through one mutex. The destructor raises
 * a stop flag, which the thread's loops poll, and joins before it closes the socket.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_support
{

// A stub HTTP server on 127.0.0.1 run by a test on its own thread. It answers each request by
// its path (the part before "?") from the routes, other paths with the fallback reply (404 unless
// set); one connection at a time, "Connection: close". It keeps every request target.
class HttpStubServer
{
  public:
    struct Reply {
        int status = 200;
        std::string body;
        int delayMs = 0;
    };

    HttpStubServer()
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in addr{};
        // The port stays zero, so bind picks a free one and getsockname reads it back for port()
        // and base().
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        listen(listener_, 8);
        socklen_t len = sizeof addr;
        getsockname(listener_, reinterpret_cast<sockaddr *>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Started last, because serve() uses the listener and the members at once.
        thread_ = std::thread([this] { serve(); });
    }
    ~HttpStubServer()
    {
        stop_ = true;
        thread_.join();
        close(listener_);
    }

    // "http://127.0.0.1:<port>" + path.
    std::string base(const std::string &path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int port() const { return port_; }

    void route(const std::string &path, Reply reply)
    {
        std::lock_guard lock(mutex_);
        routes_[path] = std::move(reply);
    }
    void fallback(Reply reply)
    {
        std::lock_guard lock(mutex_);
        fallback_ = std::move(reply);
    }
    std::vector<std::string> targets() const
    {
        std::lock_guard lock(mutex_);
        return targets_;
    }

  private:
    void serve()
    {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            // The 20 ms limit lets an idle loop see stop_; a blocking accept would hang the join
            // in the destructor.
            if (poll(&p, 1, 20) <= 0) continue;
            int conn = accept(listener_, nullptr, nullptr);
            if (conn < 0) continue;
            answer(conn);
            close(conn);
        }
    }

    void answer(int conn)
    {
        std::string request;
        char buf[4096];
        // Reads up to the blank line that ends the headers, which may take several recv calls. A
        // client silent for 200 ms, or one that closes early, gets no reply and its target is not
        // recorded.
        while (request.find("\r\n\r\n") == std::string::npos) {
            pollfd p{conn, POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) return;
            ssize_t n = recv(conn, buf, sizeof buf, 0);
            if (n <= 0) return;
            request.append(buf, static_cast<size_t>(n));
        }
        // "GET /a?x=1 HTTP/1.1" gives the target "/a?x=1", which is recorded whole but looked up
        // as "/a".
        std::string target = request.substr(request.find(' ') + 1);
        target = target.substr(0, target.find(' '));
        Reply reply;
        {
            // The reply is copied so that the lock is free during the delay, when the test may
            // still call route() or targets().
            std::lock_guard lock(mutex_);
            reply = fallback_;
            targets_.push_back(target);
            auto it = routes_.find(target.substr(0, target.find('?')));
            if (it != routes_.end()) reply = it->second;
        }
        // Waits in steps of 10 ms, so a delay of 25 takes three; stopping cuts the wait short but
        // the reply is still sent.
        for (int waited = 0; waited < reply.delayMs && !stop_; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::string response = "HTTP/1.1 " + std::to_string(reply.status) +
                               " X\r\nContent-Length: " + std::to_string(reply.body.size()) +
                               "\r\nConnection: close\r\n\r\n" + reply.body;
        // Without MSG_NOSIGNAL, a client that has already hung up could end the whole test process
        // with SIGPIPE.
        send(conn, response.data(), response.size(), MSG_NOSIGNAL);
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<std::string, Reply> routes_;
    Reply fallback_{404, "not found", 0};
    std::vector<std::string> targets_;
};

} // namespace test_support
