// Large buffers in huge pages. Each fresh small page costs the system a
// fault and clearing it; a mosaic's tens of megabytes in small pages take
// longer to come into being than to read. Advised before their first
// touch, they come in pages of 2 MiB where the system allows.
#pragma once

#include <cstddef>
#include <vector>

namespace rawdev::tool {

// Advises the whole 2 MiB units among bytes from start for huge pages, where
// the system takes the advice; memory already touched is left as it is.
void advise_huge_pages(void* start, size_t bytes);

// Resizes an empty v to n value-initialised elements, its storage advised for
// huge pages before it is first written.
template <class T>
void resize_in_huge_pages(std::vector<T>& v, size_t n) {
  v.reserve(n);
  advise_huge_pages(v.data(), v.capacity() * sizeof(T));
  v.resize(n);
}

}  // namespace rawdev::tool
