// Every heap allocation of the library goes through allocate() and release(),
// so that the tests can make the k-th allocation of a call fail.
#pragma once

#include <cstddef>

#include "common/target.hpp"

namespace rawdev {

// Returns bytes of uninitialised memory, or nullptr when none can be had.
void* allocate(std::size_t bytes);

// Frees memory from allocate(); nullptr is ignored.
void release(void* block);

inline namespace RAWDEV_TARGET {
// Typed form: count elements of T (a trivial type).
template <typename T>
T* allocate_array(std::size_t count) {
  return static_cast<T*>(allocate(count * sizeof(T)));
}
}  // namespace RAWDEV_TARGET

#if defined(RAWDEV_TESTING)
namespace testing {
// Which allocations the hook counts and fails: those made on the calling
// thread (so that tests running side by side do not disturb each other), or
// those of every thread of the process, for a development whose workers
// allocate on threads of their own.
enum class scope { this_thread, process };
// Makes the allocation with index fail_at (0-based, counted in the scope from
// this call on) fail; a negative value makes none fail.
void fail_allocation_at(long fail_at, scope counted = scope::this_thread);
// Allocations attempted in the scope since the last fail_allocation_at.
long allocations_attempted();
// Blocks allocated and not yet released in the scope.
long allocations_live();
// Starts measuring the peak from the bytes live on this thread now.
void reset_peak_bytes();
// Largest number of bytes allocated and not yet released on this thread at
// any moment since the last reset_peak_bytes.
std::size_t peak_bytes_live();
}  // namespace testing
#endif

}  // namespace rawdev
