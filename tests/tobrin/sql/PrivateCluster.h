#pragma once
// A private PostgreSQL cluster for the tests: initdb into a fresh temporary
// folder with a random password, a server listening only on a Unix socket in
// that folder (no TCP port), stopped and removed when the object goes. When
// the tests run as root the cluster runs as the unprivileged user "nobody".
// Nothing of the machine's own PostgreSQL setup is used or touched.
//
// The stopping is done by a watchdog process that waits for the end of a
// pipe held by the test process: however that process ends (a crash, a
// signal, a closed output pipe), the server goes and the folder is removed.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace sql_tests {

class PrivateCluster {
public:
    PrivateCluster() { start(); }
    ~PrivateCluster() { stop(); }
    PrivateCluster(const PrivateCluster&) = delete;
    PrivateCluster& operator=(const PrivateCluster&) = delete;

    bool running() const { return up; }
    // Why the cluster did not start.
    const std::string& problem() const { return why; }
    // The socket folder (the host of the open string).
    const std::string& socketFolder() const { return folder; }
    const std::string& user() const { return userName; }
    const std::string& password() const { return secret; }
    // An open string of the cluster's database "postgres" for a table.
    std::string openString(const std::string& table, const std::string& pass) const
    {
        return "postgres," + userName + "," + folder + ",," + pass + "," + table;
    }

private:
    static std::string binFolder()
    {
        std::vector<std::filesystem::path> found;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ignored))
            if (std::filesystem::exists(entry.path() / "bin/initdb"))
                found.push_back(entry.path() / "bin");
        if (found.empty())
            return "";
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
            return std::stoi(a.parent_path().filename().string()) <
                   std::stoi(b.parent_path().filename().string());
        });
        return found.back().string();
    }

    static std::string randomPassword()
    {
        std::random_device device;
        const char digits[] = "0123456789abcdef";
        std::string text;
        for (int i = 0; i < 32; ++i)
            text += digits[device() % 16];
        return text;
    }

    // Runs a program of the cluster's bin folder as the cluster's owner; its
    // output goes to the cluster's log of commands.
    bool runTool(const std::vector<std::string>& args)
    {
        pid_t child = fork();
        if (child < 0)
            return false;
        if (child == 0) {
            int log = open((folder + "/tools.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (log >= 0) {
                dup2(log, 1);
                dup2(log, 2);
            }
            if (asOther && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0))
                _exit(126);
            std::vector<char*> argv;
            std::vector<std::string> copy = args;
            copy[0] = bin + "/" + copy[0];
            for (auto& a : copy)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    void start()
    {
        bin = binFolder();
        if (bin.empty()) {
            why = "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb)";
            return;
        }
        // A short folder (the socket path must stay below about 100 bytes)
        // that "nobody" can reach when the tests run as root.
        std::string base = std::filesystem::temp_directory_path().string();
        if (base.size() > 60 || geteuid() == 0)
            base = "/tmp";
        std::string pattern = base + "/tobrin-pg-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            why = "no temporary folder";
            return;
        }
        folder = pattern;
        if (geteuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            if (nobody == nullptr) {
                why = "no unprivileged user \"nobody\" to run the cluster";
                return;
            }
            asOther = true;
            uid = nobody->pw_uid;
            gid = nobody->pw_gid;
            if (chown(folder.c_str(), uid, gid) != 0) {
                why = "cannot hand the cluster's folder to \"nobody\"";
                return;
            }
        }
        secret = randomPassword();
        std::string passwordFile = folder + "/password";
        {
            std::ofstream(passwordFile) << secret << "\n";
        }
        chmod(passwordFile.c_str(), 0600);
        if (asOther && chown(passwordFile.c_str(), uid, gid) != 0) {
            why = "cannot hand the password file to \"nobody\"";
            return;
        }
        bool made = runTool({"initdb", "-D", folder + "/data", "-U", userName, "--auth=scram-sha-256",
                             "--pwfile=" + passwordFile, "-E", "UTF8", "--locale=C.UTF-8", "--no-sync"});
        std::filesystem::remove(passwordFile);
        if (!made) {
            why = "initdb failed: " + toolsLog();
            return;
        }
        up = runTool({"pg_ctl", "-D", folder + "/data", "-w", "-l", folder + "/server.log", "-o",
                      "-c listen_addresses='' -c unix_socket_directories='" + folder +
                          "' -c fsync=off -c full_page_writes=off",
                      "start"});
        if (!up)
            why = "the server did not start: " + toolsLog();
        startWatchdog();
    }

    // Forks the process that stops the server and removes the folder once
    // the write end of its pipe is closed (by stop() or by the end of this
    // process). Without a watchdog, stop() does it itself.
    void startWatchdog()
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return;
        pid_t child = fork();
        if (child < 0) {
            close(ends[0]);
            close(ends[1]);
            return;
        }
        if (child == 0) {
            close(ends[1]);
            signal(SIGINT, SIG_IGN);
            signal(SIGTERM, SIG_IGN);
            char byte;
            while (read(ends[0], &byte, 1) != 0 && errno == EINTR) {
            }
            cleanUp();
            _exit(0);
        }
        close(ends[0]);
        watchdogPipe = ends[1];
        watchdog = child;
    }

    void cleanUp()
    {
        if (up)
            runTool({"pg_ctl", "-D", folder + "/data", "-m", "immediate", "-w", "stop"});
        up = false;
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }

    void stop()
    {
        if (watchdog <= 0) {
            cleanUp();
            return;
        }
        close(watchdogPipe);
        int status = 0;
        while (waitpid(watchdog, &status, 0) < 0 && errno == EINTR) {
        }
        watchdog = -1;
        up = false;
    }

    std::string toolsLog() const
    {
        std::ifstream in(folder + "/tools.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string bin;
    std::string folder;
    std::string userName = "tester";
    std::string secret;
    std::string why;
    bool up = false;
    bool asOther = false;
    uid_t uid = 0;
    gid_t gid = 0;
    pid_t watchdog = -1;
    int watchdogPipe = -1;
};

}  // namespace sql_tests
