/*
 * Calls malloc_trim with no padding so the allocator returns its free heap pages.
 */
#include "platform/FreeMemory.h"

#include <malloc.h>

void releaseFreeHeap()
{
    ::malloc_trim(0);
}
