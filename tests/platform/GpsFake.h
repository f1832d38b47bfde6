#pragma once
// gpsd on a loopback port of its own, fed by gpsfake from an NMEA log, for the tests of the device's receiver.

#include <csignal>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace altivue::testing_gpsd {

// A loopback TCP port that nothing listens on right now.
inline std::string freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0) return "0";
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return "0";
    }
    ::close(fd);
    return std::to_string(ntohs(address.sin_port));
}

// gpsfake replaying a log to a gpsd of its own on a loopback port, one sentence every `cycle` seconds. It does not end
// by itself while a client stays connected, so the test ends it, with the gpsd it started, by ending the process group
// it made.
class GpsFake {
public:
    GpsFake(const std::string& log, const std::string& port, const std::string& cycle = "0.05") {
        const char* argv[] = {"/usr/bin/gpsfake", "-1",        "-q",   "-c", cycle.c_str(), "-P",
                              port.c_str(),       log.c_str(), nullptr};
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid, argv[0], &actions, &attributes, const_cast<char**>(argv), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    ~GpsFake() { stop(); }
    GpsFake(const GpsFake&) = delete;
    GpsFake& operator=(const GpsFake&) = delete;

    bool started() const { return pid > 0; }
    bool running() {
        if (pid <= 0 || exited) return false;
        if (::waitpid(pid, nullptr, WNOHANG) == pid) exited = true;
        return !exited;
    }
    // gpsfake ignores the polite signals once it has started gpsd.
    void stop() {
        if (pid <= 0) return;
        ::kill(-pid, SIGKILL);
        if (!exited) ::waitpid(pid, nullptr, 0);
        exited = true;
        ::unlink(("/tmp/gpsfake-" + std::to_string(pid) + ".sock").c_str());
        pid = -1;
    }

private:
    pid_t pid = -1;
    bool exited = false;
};

}  // namespace altivue::testing_gpsd
