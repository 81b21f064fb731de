// Threads for the path build. The build splits its passes into tasks whose results it
// puts together in task order, so what it makes never depends on how many threads ran
// the tasks or in what order they finished.
#pragma once

#include <cstdint>
#include <functional>

// The number of threads the build uses: the processors the process may run on, unless set.
uint32_t PathBuildThreads();
// Sets it; 0 goes back to the processors' count.
void SetPathBuildThreads(uint32_t nThreads);

// The number of tasks to split nItems items into: one for one thread, else nPerThread per
// thread, at most one per item, and while the thread count is the processors', none of
// fewer than 32768 items, so that a small level does not wait for threads it has no work
// for.
uint32_t PathTaskCount(uint64_t nItems, uint32_t nPerThread);

// Runs task(i) for every i from 0 to nTasks - 1 on up to PathBuildThreads() threads, the
// calling thread among them, and returns when every task has run. Tasks run in any order
// and at the same time, so each must write only what is its own. A task may run tasks
// of its own: they then run on its thread, as do those of a call made while another
// thread's call is under way.
void RunPathTasks(uint32_t nTasks, const std::function<void(uint32_t)>& task);
