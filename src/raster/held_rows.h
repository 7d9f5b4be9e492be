// The two scratch rows that smooth scaling keeps of the page rows it last
// worked out (raster/scaled.cpp for whole pictures, scaled_pass.cpp for a
// pass's lines): which holds a page row, made afresh in the older where
// neither does.
#pragma once

namespace digitloom {

// Which of two scratch rows holds page row y (held: the page row each
// holds), made by make(i) into the older one where neither does, as page
// rows are taken in order; -1 where make fails.
template <typename Make> int heldRow(int (&held)[2], int y, Make make) {
    for (int i = 0; i < 2; ++i)
        if (held[i] == y)
            return i;
    const int i = held[0] < held[1] ? 0 : 1;
    held[i] = make(i) ? y : -1;
    return held[i] == y ? i : -1;
}

} // namespace digitloom
