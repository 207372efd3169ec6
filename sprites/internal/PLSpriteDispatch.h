// Choices made once per blit that become template arguments of the loops
// which draw it, so that the loops test nothing but their pixels.
#pragma once

#include <cstdint>
#include <type_traits>

#include "sprites/internal/PLSpriteArea.h"
#include "sprites/internal/PLSpriteBlend.h"

namespace PLSprites {
inline namespace PL_SPRITES_ISA {

// Calls body(tags...) with one std::true_type or std::false_type per flag,
// in order: a choice made once per call becomes a template argument.
template <class Body>
inline void Expand(const Body& body)
{
    body();
}

template <class Body, class... Rest>
inline void Expand(const Body& body, bool first, Rest... rest)
{
    if (first)
        Expand([&](auto... tags) { body(std::true_type(), tags...); }, rest...);
    else
        Expand([&](auto... tags) { body(std::false_type(), tags...); }, rest...);
}

// Calls body(op) with the raster operation (PLRasterOp) as a type; nothing
// for another value.
template <class Body>
inline void WithRasterOp(uint32_t rasterOp, const Body& body)
{
    switch (rasterOp) {
    case PL_RASTER_COPY:
        return body(RasterOp<PL_RASTER_COPY>());
    case PL_RASTER_AND:
        return body(RasterOp<PL_RASTER_AND>());
    case PL_RASTER_OR:
        return body(RasterOp<PL_RASTER_OR>());
    case PL_RASTER_XOR:
        return body(RasterOp<PL_RASTER_XOR>());
    default:
        return;
    }
}

// Calls body(op) with the blend of `c` on the channels of F, or its raster
// operation when it blends nothing.
template <class F, class Body>
inline void WithOperation(const Combine& c, const Body& body)
{
    if (c.blend == Blend::kMix)
        return body(MixOp<F>{c.weight});
    if (c.blend == Blend::kAdd)
        return body(AddOp<F>{c.weight});
    WithRasterOp(c.rasterOp, body);
}

}  // namespace PL_SPRITES_ISA
}  // namespace PLSprites
