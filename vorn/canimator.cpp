/*
 * Anchors the animator base classes' destructors and compares names with upper-case keys, folding
 * only the name's side.
 */
#include "vorn/canimator.h"

#include "vorn/utils.h"

CAttachedInfo::~CAttachedInfo() {}

CAnimator::~CAnimator() {}

bool NameMatchesUpperKey(const char* name, const char* key) {
    if (!name || !key) return false;
    for (;; ++name, ++key) {
        if (g_aUpperCase[static_cast<uint8_t>(*name)] != static_cast<uint8_t>(*key)) return false;
        if (*key == 0) return true;
    }
}
