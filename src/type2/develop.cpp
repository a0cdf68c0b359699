#include "type2/develop.hpp"

namespace rawdev {

int type2_develop(const int16_t*, int32_t, int32_t, int32_t, int32_t, int32_t,
                  int32_t, int32_t, int32_t, const void*, progress_fn, void*,
                  int16_t*) {
  return 0;
}

}  // namespace rawdev
