// Starts tests/support/ftp_server.py (pyftpdlib) on 127.0.0.1 with a free port for one
// test and stops it afterwards (by its process id). Any test program may include it as
// "support/ftp_test_server.h".
#pragma once

#include "support/loopback_port.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

class FtpTestServer
{
  public:
    struct Options {
        std::string user, password; // empty user: anonymous
        std::string tlsFolder;      // explicit TLS with the certificate made (or kept) here
        bool noMlsd = false;
        std::vector<std::string> truncate;    // "NAME=N"
        std::vector<std::string> fakeEntries; // "NAME=SIZE"
        int idleTimeout = 0;                  // seconds before an idle connection is dropped; 0: the server's own
    };

    static constexpr const char *kPython = "/usr/bin/python3";

    // Whether the server can run at all (python3 with pyftpdlib).
    static bool available()
    {
        return std::system((std::string(kPython) + " -c 'import pyftpdlib' >/dev/null 2>&1").c_str()) == 0;
    }

    // A port on 127.0.0.1 where nothing listens: a connection there is refused.
    static int closedPort() { return test_support::unusedLoopbackPort(); }

    // `work` (ends in "/") receives the server's log and its command log.
    FtpTestServer(const std::string &root, const std::string &work, const Options &o) : work_(work)
    {
        std::vector<std::string> args = {kPython,          PLOTDESK_SOURCE_DIR "/tests/support/ftp_server.py",
                                         "--root",         root,
                                         "--log-commands", work + "commands.log"};
        if (!o.user.empty()) args.insert(args.end(), {"--user", o.user, "--password", o.password});
        if (!o.tlsFolder.empty()) args.insert(args.end(), {"--tls", o.tlsFolder});
        if (o.noMlsd) args.push_back("--no-mlsd");
        if (o.idleTimeout > 0) args.insert(args.end(), {"--idle-timeout", std::to_string(o.idleTimeout)});
        for (const auto &t : o.truncate)
            args.insert(args.end(), {"--truncate", t});
        for (const auto &f : o.fakeEntries)
            args.insert(args.end(), {"--fake-entry", f});

        // Everything the child needs is made before the fork: it only redirects and executes.
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string logPath = work + "server.log";
        int out[2];
        if (::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM); // a crashed test leaves no server behind
            const int err = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out[1], 1);
            if (err >= 0) ::dup2(err, 2);
            ::close(out[0]);
            ::execv(kPython, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        // The first line is "PORT <n>" once it listens; end of file means it died.
        if (FILE *in = ::fdopen(out[0], "r")) {
            char line[64] = "";
            if (std::fgets(line, sizeof line, in)) std::sscanf(line, "PORT %d", &port_);
            std::fclose(in);
        } else {
            ::close(out[0]);
        }
    }
    ~FtpTestServer()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    FtpTestServer(const FtpTestServer &) = delete;
    FtpTestServer &operator=(const FtpTestServer &) = delete;

    int port() const { return port_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string log() const { return read(work_ + "server.log"); }
    // Every command the server received, one a line.
    std::string commands() const { return read(work_ + "commands.log"); }

  private:
    static std::string read(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string work_;
    pid_t pid_ = -1;
    int port_ = 0;
};
