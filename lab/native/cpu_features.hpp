// What the x86-64 processor (and the system, for the AVX registers) offers, asked once, for the
// few loops that have a wider form. Off x86-64 every answer is no.
#pragma once

#if defined(__x86_64__) || defined(_M_X64)
#define KELVANE_X86_64 1
#include <immintrin.h>
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
// MSVC compiles these intrinsics anywhere; GCC and Clang (clang-cl and Zig's too) take the
// function's target attribute.
#define KELVANE_TARGET(features)
#else
#include <cpuid.h>
#define KELVANE_TARGET(features) __attribute__((target(features)))
#endif
#endif

namespace kelvane::lab::cpu {

#ifdef KELVANE_X86_64
struct Features {
  bool avx2 = false;
  bool sha = false;  // the SHA extensions, with SSE4.1
};

inline Features detect() {
  Features f;
  unsigned leaf1_ecx = 0, leaf7_ebx = 0;
  unsigned long long xcr0 = 0;
#if defined(_MSC_VER) && !defined(__clang__)
  int r[4];
  __cpuid(r, 0);
  if (r[0] < 7) return f;
  __cpuid(r, 1);
  leaf1_ecx = static_cast<unsigned>(r[2]);
  __cpuidex(r, 7, 0);
  leaf7_ebx = static_cast<unsigned>(r[1]);
  if ((leaf1_ecx & (1U << 27)) != 0) xcr0 = _xgetbv(0);
#else
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid_max(0, nullptr) < 7) return f;
  __cpuid(1, a, b, c, d);
  leaf1_ecx = c;
  __cpuid_count(7, 0, a, b, c, d);
  leaf7_ebx = b;
  if ((leaf1_ecx & (1U << 27)) != 0) {  // OSXSAVE: xgetbv may be asked (no xsave target needed)
    unsigned lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    xcr0 = (static_cast<unsigned long long>(hi) << 32) | lo;
  }
#endif
  const bool avx = (leaf1_ecx & (1U << 28)) != 0, sse41 = (leaf1_ecx & (1U << 19)) != 0;
  f.avx2 = avx && (leaf7_ebx & (1U << 5)) != 0 && (xcr0 & 6) == 6;  // the system saves them
  f.sha = sse41 && (leaf7_ebx & (1U << 29)) != 0;
  return f;
}

inline const Features& features() {
  static const Features f = detect();
  return f;
}
#endif

}  // namespace kelvane::lab::cpu
