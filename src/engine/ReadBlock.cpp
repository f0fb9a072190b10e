/*
 * Copies data out of an input that hands over its own buffer, either one GetData at a time or
 * repeatedly until a count is reached.
 */
#include "ReadBlock.h"

#include "AuInput.h"

#include <cstring>

uint32_t ReadOnce(TAuInput* Input, void* Dest, uint32_t Count) {
    void* buffer = nullptr;
    uint32_t bytes = Count;
    Input->GetData(buffer, bytes);
    if (buffer && bytes > 0) std::memcpy(Dest, buffer, bytes);
    // A null buffer counts as 0 bytes, which ends ReadBlock's loop.
    return buffer ? bytes : 0;
}

uint32_t ReadBlock(TAuInput* Input, void* Dest, uint32_t Count, bool& EndReached) {
    EndReached = true;
    uint32_t total = 0;
    auto* dest = static_cast<uint8_t*>(Dest);
    while (total < Count) {
        const uint32_t got = ReadOnce(Input, dest + total, Count - total);
        EndReached = got == 0;
        if (got == 0) break;
        total += got;
    }
    return total;
}
