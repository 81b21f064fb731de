// A run of a call in a forked copy of the test, for the files that a failing call leaves
// behind: a death test's child is a fresh run of the program with a folder of its own,
// while this child shares the test's folder and everything the test has set up.
#pragma once

#include <cstddef>
#include <functional>

// Runs the call in the child with its standard error dropped and returns the child's
// exit status: 0 when the call returns, the report's status when it ends the process,
// -1 when a signal ended the child or none could be started.
int ExitStatusOf(const std::function<void()>& call);

// Caps the address space of this process at what it uses now and the bytes given, so that
// an allocation beyond them fails: a death test's child that must not allocate what a
// file only claims sets it first. False, and no cap, under AddressSanitizer, whose shadow
// memory needs the whole address space.
bool CapAddressSpace(size_t extraBytes);
