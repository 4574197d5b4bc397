/*
 * Multiplies periods from an anchor frame, so small sleep errors don't add up.
 */
#include "host/core/frame_pacer.h"
#include "pc/host_seam.h"

std::uint64_t frame_pacer::due(std::uint64_t n, std::uint64_t now_ns) {
    std::uint64_t t = anchor_ns_ + (n - anchor_frame_) * frame_period_ns;
    // Up to one period late, the schedule holds and t may be past.
    if (!started_ || n < anchor_frame_ || now_ns > t + frame_period_ns) {
        restart(n, now_ns);
        return now_ns;
    }
    return t;
}

void frame_pacer::restart(std::uint64_t n, std::uint64_t now_ns) {
    started_ = true;
    anchor_frame_ = n;
    anchor_ns_ = now_ns;
}
