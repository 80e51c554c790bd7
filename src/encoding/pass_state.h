// pass_state.h -- where a pass of the keyed scrambler stands: its visiting order and the state between two steps
#ifndef KELVANE_ENCODING_PASS_STATE_H
#define KELVANE_ENCODING_PASS_STATE_H

#include <stdint.h>

namespace kelvane {

// The visiting order over n positions: the middle (left of the centre for
// even n), then alternately inwards from the two ends.
inline uint32_t MiddlePosition(uint32_t n) { return n % 2 ? (n - 1) / 2 : n / 2 - 1; }
inline uint32_t NextPosition(uint32_t position, uint32_t n) {
    const uint32_t middle = MiddlePosition(n);
    if (position == middle) return n - 1;
    return position > middle ? n - 1 - position : n - 2 - position;
}

// Before output `index`: the input position it reads and the output value
// before it (0 before the first). A pass starts at {0, MiddlePosition(n), 0}.
struct PassState {
    uint32_t index;
    uint32_t position;
    uint32_t previous;
};

}  // namespace kelvane

#endif  // KELVANE_ENCODING_PASS_STATE_H
