#pragma once

// Hands the heap's free pages back to the system. Loading the day reads files and builds tables in
// scratch buffers that are freed again; without this, the allocator keeps their pages for good.
void releaseFreeHeap();
