// Linked into every test program. CTest kills a program that outlives its time bound and says
// nothing of where it stood. A watcher thread, started before main, asks gdb for every
// thread's stack a little before that bound, saves it under test-artifacts/hangs/ (where
// scripts/test finds it and prints the digest after the run's summary), says so on stderr and
// ends the program. QV_TEST_HANG_SECONDS sets the bound (0: no watcher).

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kDefaultSeconds = 260;

std::string programName()
{
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return "test";
    return std::filesystem::path(std::string(buffer, size_t(length))).filename().string();
}

// The servers a test started (kamailio and its workers, a sound server) hold the output pipe
// that CTest reads to its end: they go with the program.
void killDescendants()
{
    std::multimap<pid_t, pid_t> children;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // pid (comm) state ppid ...: comm may hold spaces and parentheses.
        const size_t end = line.rfind(')');
        if (end == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(line.c_str() + end + 1, " %c %d", &state, &parent) == 2)
            children.emplace(pid_t(parent), pid_t(std::stoi(name)));
    }
    std::vector<pid_t> pending { getpid() };
    for (size_t i = 0; i < pending.size(); ++i) {
        const auto [first, last] = children.equal_range(pending[i]);
        for (auto it = first; it != last; ++it)
            pending.push_back(it->second);
    }
    for (size_t i = 1; i < pending.size(); ++i)
        kill(pending[i], SIGKILL);
}

void report(int seconds)
{
    const std::string name = programName();
    const std::filesystem::path folder = std::filesystem::path(QV_TEST_ARTIFACTS_DIR) / "hangs";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::filesystem::path file = folder / (name + ".txt");
    std::fprintf(stderr, "HANG: %s still runs after %d s; every thread's stack follows and is in %s\n",
        name.c_str(), seconds, file.c_str());
    std::fflush(stderr);
    // gdb's detach can leave the program stopped on a busy machine, this thread with it: the
    // shell wakes it once gdb is gone.
    const std::string pid = std::to_string(getpid());
    const std::string command = "timeout 25 gdb -p " + pid
        + " -batch -nx -ex 'set pagination off' -ex 'thread apply all bt 40' 2>/dev/null; kill -CONT " + pid;
    std::string stacks;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char line[1024];
        while (std::fgets(line, sizeof line, pipe))
            stacks += line;
        pclose(pipe);
    }
    if (stacks.empty())
        stacks = "(gdb gave no stacks)\n";
    if (FILE *out = std::fopen(file.c_str(), "w")) {
        std::fprintf(out, "%s after %d s\n%s", name.c_str(), seconds, stacks.c_str());
        std::fclose(out);
    }
    std::fputs(stacks.c_str(), stderr);
    std::fflush(stderr);
    killDescendants();
    std::_Exit(124);
}

struct HangWatch
{
    HangWatch()
    {
        int seconds = kDefaultSeconds;
        if (const char *value = std::getenv("QV_TEST_HANG_SECONDS"))
            seconds = std::atoi(value);
        if (seconds <= 0)
            return;
        // gdb, a child of this program, may attach to it: crash_stacks.cpp allows it.
        std::thread([seconds] {
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
            report(seconds);
        }).detach();
    }
};

const HangWatch watch;

} // namespace
