// Walking the rows of a run-length stream (the forms Convert makes): shared
// by the library's conversion and the sprite module's drawing, so that both
// agree on where a stream's rows end.
#pragma once

#include <cstddef>
#include <cstdint>

// Walks `height` rows of packets held in `size` bytes, calling
// literal(data, count) for each literal packet. Returns the length of the
// rows, or -1 when they run past the `size` bytes.
template <class Byte, class Literal>
int64_t PLWalkRunLengthRows(Byte* stream, size_t size, int height, bool colorTable, Literal literal)
{
    size_t pos = 0;
    for (int row = 0; row < height; ++row) {
        for (;;) {
            if (pos >= size)
                return -1;
            const unsigned int h = stream[pos++];
            if (h == 0)
                break;
            if ((h & 0x80) != 0)
                continue;
            const size_t bytes = colorTable ? h : h * 2u;
            if (bytes > size - pos)
                return -1;
            literal(stream + pos, h);
            pos += bytes;
        }
    }
    return static_cast<int64_t>(pos);
}
