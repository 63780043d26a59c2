// Linked into every test program. When a program crashes, every thread's stack goes to stderr
// (and so to CTest's output) and the program then dies of its signal, at once.
//
// Qt Test's own crash handler attaches gdb too, but on a busy machine gdb's detach can leave
// the program stopped: nothing in it runs again, the hang watcher included, and CTest waits
// out its whole time bound for a program that crashed in its first seconds. Here the gdb run
// is bounded, and the helper process that started it wakes the program (SIGCONT) once gdb is
// gone. Qt Test's dump is turned off; its handler still prints the signal and the test
// function, then hands the signal on to this one.

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr std::array kFatalSignals { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT };

pid_t g_program = 0;
char g_programText[16] = {};
volatile sig_atomic_t g_reporting = 0;

void writeError(const char *text)
{
    size_t length = 0;
    while (text[length])
        ++length;
    while (length > 0) {
        const ssize_t written = write(STDERR_FILENO, text, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        length -= size_t(written);
    }
}

// Runs in the helper process: gdb on the program, at most 25 s, then the program woken.
[[noreturn]] void reportFromHelper()
{
    const pid_t gdb = fork();
    if (gdb == 0) {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0)
            dup2(quiet, STDERR_FILENO);
        execlp("timeout", "timeout", "25", "gdb", "-p", g_programText, "-batch", "-nx", "-ex",
            "set pagination off", "-ex", "thread apply all bt 40", static_cast<char *>(nullptr));
        _exit(127);
    }
    if (gdb > 0) {
        int status = 0;
        while (waitpid(gdb, &status, 0) < 0 && errno == EINTR) { }
    }
    kill(g_program, SIGCONT);
    _exit(0);
}

void onFatalSignal(int signum, siginfo_t *, void *)
{
    // The handler was reset on entry (SA_RESETHAND): a second fault while reporting, or the
    // signal raised again below, ends the program.
    if (getpid() == g_program && !g_reporting) {
        g_reporting = 1;
        writeError("=== Every thread's stack ===\n");
        const pid_t helper = fork();
        if (helper == 0)
            reportFromHelper();
        if (helper > 0) {
            int status = 0;
            while (waitpid(helper, &status, 0) < 0 && errno == EINTR) { }
        }
        writeError("=== End of the stacks ===\n");
    }
    // Blocked while the handler runs: delivered with the default action as it returns.
    raise(signum);
}

struct CrashStacks
{
    CrashStacks()
    {
        g_program = getpid();
        std::snprintf(g_programText, sizeof g_programText, "%d", int(g_program));
        setenv("QTEST_DISABLE_STACK_DUMP", "1", 0);
        // gdb runs in a child of this program and attaches to it.
        prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        for (const int signum : kFatalSignals) {
            struct sigaction previous = {};
            if (sigaction(signum, nullptr, &previous) != 0)
                continue;
            // A sanitizer's handler, where one is in place, reports better than gdb.
            if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler != SIG_DFL)
                continue;
            if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction != nullptr)
                continue;
            struct sigaction action = {};
            action.sa_sigaction = onFatalSignal;
            action.sa_flags = SA_SIGINFO | SA_RESETHAND;
            sigemptyset(&action.sa_mask);
            sigaction(signum, &action, nullptr);
        }
    }
};

const CrashStacks crashStacks;

} // namespace
