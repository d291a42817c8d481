/*
 * Forwards to the C heap, turning a request for zero bytes into one byte so that null means
 * failure.
 */
#include "map/engine/dev/inc/vi/vos/VMem.h"

#include <cstdlib>

namespace _kestu_vi {

void* CVMem::Allocate(unsigned int size, const char* file, int line) {
  return std::malloc(size == 0 ? 1 : size);
}

void CVMem::Deallocate(void* block) { std::free(block); }

void* CVMem::Reallocate(void* block, unsigned int size) { return std::realloc(block, size == 0 ? 1 : size); }

}  // namespace _kestu_vi
