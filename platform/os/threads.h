// Threads and critical sections.
//
// Thread priorities use the Windows scale (THREAD_PRIORITY_*), relative to the thread
// that created the thread; on POSIX they become nice values of that thread. Critical
// sections are recursive locks, as on Windows: the owning thread may enter again and
// leaves once for each entry.
#pragma once

#include <cstdint>

struct PlatformThread;
struct PlatformCriticalSection;

typedef uint32_t (*PlatformThreadProc)(void* parameter);

#define PLATFORM_THREAD_PRIORITY_IDLE (-15)
#define PLATFORM_THREAD_PRIORITY_LOWEST (-2)
#define PLATFORM_THREAD_PRIORITY_BELOW_NORMAL (-1)
#define PLATFORM_THREAD_PRIORITY_NORMAL 0
#define PLATFORM_THREAD_PRIORITY_ABOVE_NORMAL 1
#define PLATFORM_THREAD_PRIORITY_HIGHEST 2
#define PLATFORM_THREAD_PRIORITY_TIME_CRITICAL 15

// Starts a thread that runs procedure(parameter). A stack size below the system's
// minimum (0 included) gives the default stack; a larger one is rounded up to whole
// pages. Returns null when the system refuses the thread.
PlatformThread* PlatformCreateThread(uint32_t stackSize, PlatformThreadProc procedure,
                                     void* parameter);

// Applies a priority to a running thread; false when the system refuses it (raising a
// priority may need privileges) or the thread's procedure has already returned.
bool PlatformSetThreadPriority(PlatformThread* thread, int32_t priority);
// The priority the thread runs at now, on the same scale (normal once it has ended).
int32_t PlatformGetThreadPriority(PlatformThread* thread);

// Waits until the thread has ended, frees the handle and returns the thread's exit code.
uint32_t PlatformJoinThread(PlatformThread* thread);

// The number of processors this process may run on (at least 1).
uint32_t PlatformProcessorCount();

PlatformCriticalSection* PlatformCreateCriticalSection();
void PlatformDeleteCriticalSection(PlatformCriticalSection* section);
void PlatformEnterCriticalSection(PlatformCriticalSection* section);
// Enters without waiting; false when another thread holds the section.
bool PlatformTryEnterCriticalSection(PlatformCriticalSection* section);
void PlatformLeaveCriticalSection(PlatformCriticalSection* section);
