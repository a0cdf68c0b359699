// The dispatch. The library holds the pipeline once per instruction-set
// target (cmake/RawdevPipelineTargets.cmake), each copy in rawdev::<target>
// with a table of its entry points. Each call of sig_proc_ex asks the
// processor once which copies it can run and develops with the widest: on
// x86-64 avx512 when the processor has every feature of x86-64-v4 and the
// operating system saves the AVX-512 registers, else avx2 for x86-64-v3 with
// the AVX registers saved, else baseline; on other architectures baseline.
// Scalar is never chosen; the tests compare every other copy with it byte for
// byte. A WebAssembly build holds baseline alone. All copies develop the same
// bytes: the choice changes only the speed.
#include "entry/dispatch.hpp"

#include <array>

#if defined(RAWDEV_X86_64_TARGETS)
#include <cpuid.h>
#endif

namespace rawdev {

// The other copies' tables; entry/entry_points.hpp declared baseline's.
#if defined(RAWDEV_SCALAR_TARGET)
inline namespace scalar {
extern const entry_points target_entry_points;
}  // namespace scalar
#endif
#if defined(RAWDEV_X86_64_TARGETS)
inline namespace avx2 {
extern const entry_points target_entry_points;
}  // namespace avx2
inline namespace avx512 {
extern const entry_points target_entry_points;
}  // namespace avx512
#endif

namespace {

constexpr std::array<std::string_view, 4> target_names = {"scalar", "baseline",
                                                          "avx2", "avx512"};
constexpr std::array<target, 4> all_targets = {target::scalar, target::baseline,
                                               target::avx2, target::avx512};

// Which of the targets wider than baseline this processor can run.
struct wide_support {
  bool avx2 = false;
  bool avx512 = false;
};

#if defined(RAWDEV_X86_64_TARGETS)
constexpr unsigned bit(int position) { return 1u << position; }

// The features GCC and Clang may use for -march=x86-64-v3 and -v4. Every
// x86-64 processor has the extended leaf 0x80000001.
wide_support processor_support() {
  unsigned max_leaf = 0, eax = 0, ebx = 0, ecx = 0, edx = 0;
  __cpuid(0, max_leaf, ebx, ecx, edx);
  if (max_leaf < 7) return {};
  // SSE3, SSSE3, FMA, CMPXCHG16B, SSE4.1, SSE4.2, MOVBE, POPCNT, XSAVE,
  // XSAVE enabled by the OS, AVX, F16C.
  constexpr unsigned v3_leaf1_ecx = bit(0) | bit(9) | bit(12) | bit(13) |
                                    bit(19) | bit(20) | bit(22) | bit(23) |
                                    bit(26) | bit(27) | bit(28) | bit(29);
  __cpuid(1, eax, ebx, ecx, edx);
  if ((ecx & v3_leaf1_ecx) != v3_leaf1_ecx) return {};
  // LAHF/SAHF in 64-bit mode, LZCNT.
  constexpr unsigned v3_extended_ecx = bit(0) | bit(5);
  __cpuid(0x80000001, eax, ebx, ecx, edx);
  if ((ecx & v3_extended_ecx) != v3_extended_ecx) return {};
  // BMI1, AVX2, BMI2; then AVX-512 F, DQ, CD, BW, VL.
  constexpr unsigned v3_leaf7_ebx = bit(3) | bit(5) | bit(8);
  constexpr unsigned v4_leaf7_ebx =
      bit(16) | bit(17) | bit(28) | bit(30) | bit(31);
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  const unsigned leaf7_ebx = ebx;
  // Register state the OS saves on a context switch: SSE and AVX; then the
  // AVX-512 mask registers and the upper halves and upper 16 of the ZMM
  // registers.
  unsigned xcr0 = 0, xcr0_high = 0;
  __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0_high) : "c"(0));
  constexpr unsigned v3_state = bit(1) | bit(2);
  constexpr unsigned v4_state = v3_state | bit(5) | bit(6) | bit(7);
  wide_support support;
  support.avx2 = (leaf7_ebx & v3_leaf7_ebx) == v3_leaf7_ebx &&
                 (xcr0 & v3_state) == v3_state;
  support.avx512 = support.avx2 && (leaf7_ebx & v4_leaf7_ebx) == v4_leaf7_ebx &&
                   (xcr0 & v4_state) == v4_state;
  return support;
}
#else
wide_support processor_support() { return {}; }
#endif

bool runs(target t, wide_support support) {
  switch (t) {
    case target::scalar:
    case target::baseline:
      return true;
    case target::avx2:
      return support.avx2;
    case target::avx512:
      return support.avx512;
  }
  return false;
}

target widest(wide_support support) {
  if (support.avx512) return target::avx512;
  if (support.avx2) return target::avx2;
  return target::baseline;
}

// The table of t's copy, or nullptr when this build does not hold it.
const entry_points* compiled_entry_points(target t) {
  switch (t) {
    case target::scalar:
#if defined(RAWDEV_SCALAR_TARGET)
      return &scalar::target_entry_points;
#else
      return nullptr;
#endif
    case target::baseline:
      return &baseline::target_entry_points;
#if defined(RAWDEV_X86_64_TARGETS)
    case target::avx2:
      return &avx2::target_entry_points;
    case target::avx512:
      return &avx512::target_entry_points;
#else
    case target::avx2:
    case target::avx512:
      break;
#endif
  }
  return nullptr;
}

}  // namespace

std::string_view target_name(target t) {
  return target_names[static_cast<std::size_t>(t)];
}

std::optional<target> target_named(std::string_view name) {
  for (const target t : all_targets)
    if (target_name(t) == name) return t;
  return std::nullopt;
}

std::vector<target> runnable_targets() {
  const wide_support support = processor_support();
  std::vector<target> targets;
  for (const target t : all_targets)
    if (runs(t, support) && compiled_entry_points(t) != nullptr)
      targets.push_back(t);
  return targets;
}

target dispatched_target() { return widest(processor_support()); }

const entry_points& dispatched_entry_points() {
  return *compiled_entry_points(dispatched_target());
}

const entry_points* runnable_entry_points(target t) {
  return runs(t, processor_support()) ? compiled_entry_points(t) : nullptr;
}

}  // namespace rawdev
