// Which kernel runs: the fastest this processor runs well, or the one a test build forces with QVRLT_KERNEL.
#include <unistd.h>

#include <cstdlib>
#include <iterator>

#include "kernels/kernels.h"

namespace {

// Fastest first: without a forced kernel the first the processor runs and prefers is chosen. A new kernel is
// a classify step beside the others in its instruction set's unit, with its pack and count entries, and a row
// here; tests/CMakeLists.txt then builds the program forced to it, by name, for the whole case table.
constexpr Kernel KERNELS[] = {
#if defined(__x86_64__)
    {"avx512", avx512_supported, always, pack_digits_avx512, count_digits_avx512},
    {"avx2_pext", avx2_bmi2_supported, pext_is_fast, pack_digits_avx2_pext, count_digits_avx2},
    {"avx2_table", avx2_supported, always, pack_digits_avx2_table, count_digits_avx2},
    {"sse2", always, always, pack_digits_sse2, count_digits_sse2},
#endif
#if defined(__aarch64__)
    {"neon", always, always, pack_digits_neon, count_digits_neon},
#endif
    {"scalar", always, always, pack_digits_scalar, count_digits_scalar},
    {"none", always, never, pack_no_digits, count_no_digits},
};

constexpr std::size_t KERNEL_COUNT = std::size(KERNELS);

// The kernel's row, or KERNEL_COUNT for a name no row has.
constexpr std::size_t kernel_row(std::string_view name) {
  for (std::size_t row = 0; row < KERNEL_COUNT; ++row)
    if (KERNELS[row].name == name) return row;
  return KERNEL_COUNT;
}

#ifdef QVRLT_KERNEL

#define QVRLT_STRINGIFY2(x) #x
#define QVRLT_STRINGIFY(x) QVRLT_STRINGIFY2(x)

constexpr std::size_t FORCED_ROW = kernel_row(QVRLT_STRINGIFY(QVRLT_KERNEL));
static_assert(FORCED_ROW < KERNEL_COUNT, "QVRLT_KERNEL names no kernel of this build: " QVRLT_STRINGIFY(QVRLT_KERNEL));

void say(std::string_view text) {
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
}

// A forced kernel the processor cannot run would pass every test while testing nothing: refuse to start.
const Kernel& choose_kernel() {
  const Kernel& forced = KERNELS[FORCED_ROW];
  if (forced.supported()) return forced;
  say("qvrlt: this processor cannot run the kernel \"");
  say(forced.name);
  say("\" that this build is forced to use.\n");
  std::_Exit(QVRLT_UNSUPPORTED_KERNEL_STATUS);
}

#else

const Kernel& choose_kernel() {
  for (const Kernel& kernel : KERNELS)
    if (kernel.supported() && kernel.preferred()) return kernel;
  return KERNELS[kernel_row("scalar")];
}

#endif

const Kernel& CHOSEN_KERNEL = choose_kernel();

}  // namespace

std::span<const Kernel> all_kernels() { return KERNELS; }

const Kernel& chosen_kernel() { return CHOSEN_KERNEL; }
