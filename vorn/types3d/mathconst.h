// Float constants and small scalar helpers shared by the math types and their users.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

// Constant-initialised, so they hold their values before any module initialiser runs.
inline constexpr float EPSILON = 0.0001f;
inline constexpr float EPSILON_SQ = EPSILON * EPSILON;
inline constexpr float PI = 3.1415927f;
inline constexpr float TWO_PI = PI + PI;
inline constexpr float HALF_PI = PI / 2;

// b when b <= a, else a: on a tie the second argument wins.
inline float Min(float a, float b) { return b <= a ? b : a; }
template <typename T, typename std::enable_if<std::is_integral<T>::value, int>::type = 0>
inline T Min(T a, T b) {
    return b <= a ? b : a;
}

// Two different integer types would otherwise meet in the float version and lose bits.
template <typename A, typename B,
          typename std::enable_if<std::is_integral<A>::value && std::is_integral<B>::value, int>::type = 0>
A Min(A a, B b) = delete;

// a when b < a, else b. Floats only: integers are refused rather than rounded to float.
inline float Max(float a, float b) { return b < a ? a : b; }
template <typename T, typename std::enable_if<std::is_integral<T>::value, int>::type = 0>
T Max(T a, T b) = delete;

inline float Clamp(float v, float lo, float hi) {
    if (v < lo) return lo;
    if (v > hi) return hi;
    return v;
}

// Floating remainder of x by m, moved up by m when x itself is negative.
inline float FModPositive(float x, float m) {
    float r = std::fmod(x, m);
    if (x < 0) r += m;
    return r;
}

// lo + (random 0..32767 mod span), span = hi - lo + 1; lo without drawing when hi <= lo.
int32_t RandomInt(int32_t lo, int32_t hi);
