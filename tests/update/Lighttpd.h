/*
 * Runs a real web server as a child process for the lifetime of one object. The constructor picks
 * a free port, writes the configuration, forks and then polls until a connection succeeds; the
 * destructor ends the child and waits for it. A failed start raises no error, so running() has to
 * be asked before port() is relied on.
 */
#pragma once
// Debian's lighttpd serving a folder on 127.0.0.1, started for one test and stopped with it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace altivue::test {

class Lighttpd {
public:
    static constexpr const char* kProgram = "/usr/sbin/lighttpd";

    static bool available() { return ::access(kProgram, X_OK) == 0; }

    // Serves documentRoot; configFolder receives the configuration and the error log.
    Lighttpd(const std::string& documentRoot, const std::string& configFolder) {
        port_ = freePort();
        const std::string config = configFolder + "/lighttpd.conf";
        std::ofstream out(config);
        out << "server.document-root = \"" << documentRoot << "\"\n"
            << "server.bind = \"127.0.0.1\"\n"
            << "server.port = " << port_ << "\n"
            << "server.errorlog = \"" << configFolder << "/error.log\"\n"
            << "server.max-keep-alive-requests = 100\n";
        // Closing flushes the text to disk; the child reads this file as soon as it starts.
        out.close();
        pid_ = ::fork();
        // The -D option keeps lighttpd in the foreground, so pid_ stays the server's own process
        // and the destructor's signal reaches it. execl returns only on failure, and _exit then
        // ends the child without running the exit handlers and buffer flushes copied from the test
        // process.
        if (pid_ == 0) {
            ::execl(kProgram, kProgram, "-D", "-f", config.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Ready once it accepts connections (at most 5 s).
        for (int i = 0; i < 500 && !accepts(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    ~Lighttpd() {
        // pid_ is -1 when fork failed, and kill(-1) would signal every process the user may
        // signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

    int port() const { return port_; }
    bool running() const { return pid_ > 0 && accepts(); }

private:
    // Binding to port 0 lets the kernel choose an unused port, which getsockname reads back. The
    // socket is closed again so that lighttpd can bind the same number.
    static int freePort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(fd);
        return ntohs(address.sin_port);
    }

    bool accepts() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port_));
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return ok;
    }

    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace altivue::test
