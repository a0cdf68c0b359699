#include "type1/develop.hpp"

namespace rawdev {

int type1_develop(const int16_t*, int32_t, int32_t, int32_t, int32_t, int32_t,
                  int32_t, int32_t, int32_t, const void*, progress_fn, void*,
                  int16_t*) {
  return 0;
}

}  // namespace rawdev
