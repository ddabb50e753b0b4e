// Which kernel runs: the fastest this processor runs well, or the one a test build forces with QVRLT_KERNEL.
#include <iterator>

#include "kernels.h"

namespace {

// Fastest first: without a forced kernel the first the processor runs and prefers is chosen. A new kernel is
// a classify step beside the others in its instruction set's unit, with its pack and count entries, and a row
// here; tests/CMakeLists.txt then builds the program forced to it, by name, for the whole case table.
constexpr Kernel KERNELS[] = {
#if defined(__x86_64__)
    {"avx2_pext", avx2_bmi2_supported, pext_is_fast, pack_digits_avx2_pext, count_digits_avx2},
    {"avx2_table", avx2_supported, always, pack_digits_avx2_table, count_digits_avx2},
    {"sse2", always, always, pack_digits_sse2, count_digits_sse2},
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

// A name no row has, or a kernel the processor cannot run, runs the scalar kernel.
const Kernel& choose_kernel() {
  const std::size_t forced = kernel_row(QVRLT_STRINGIFY(QVRLT_KERNEL));
  if (forced < KERNEL_COUNT && KERNELS[forced].supported()) return KERNELS[forced];
  return KERNELS[kernel_row("scalar")];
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
