/*
 * Turns core's subtype bytes into platform GUIDs and fills frames with varied data that the same
 * seed reproduces exactly.
 */
#include "probe.h"

#include <cstring>

GUID GuidOf(const SubtypeId& id)
{
    GUID guid;
    std::memcpy(&guid, id.bytes, sizeof(guid));
    return guid;
}

std::vector<BYTE> PatternBytes(size_t size, uint32_t seed)
{
    std::vector<BYTE> bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (BYTE& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = BYTE(x >> 16);
    }
    return bytes;
}
