/*
 * Runs a call in a forked child to learn its exit status, and limits the address space of the
 * calling process.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "platform/compiler.h"

int ExitStatusOf(const std::function<void()>& call) {
    // Output still buffered would be copied into the child and could be printed twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 2);
        call();
        // Skips the exit handlers and static destructors that the child inherited from the test.
        _exit(0);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool CapAddressSpace(size_t extraBytes) {
    if (PLATFORM_ADDRESS_SANITIZER) return false;
    unsigned long pages = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    const bool read = statm && std::fscanf(statm, "%lu", &pages) == 1;
    if (statm) std::fclose(statm);
    if (!read) return false;
    // The first number of statm is the total mapped size in pages.
    const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + extraBytes;
    rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0) return false;
    // The soft limit may not exceed the hard one, so the cap is cut to it.
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY || cap < limit.rlim_max ? cap : limit.rlim_max;
    return setrlimit(RLIMIT_AS, &limit) == 0;
}
