// SPDX-License-Identifier: Apache-2.0
#include "tools/render/render_dispatch.h"

#include <cstdlib>
#include <string_view>

namespace qzout {
namespace {

constexpr const char *kCapVariable = "QZOUT_RENDER_SIMD";

RenderBody DetectRenderBody() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return RenderBody::kAvx2;
#endif
    return RenderBody::kScalar;
}

RenderBody CappedRenderBody() {
    const RenderBody supported = SupportedRenderBody();
    const char *cap = std::getenv(kCapVariable);
    if (cap == nullptr) return supported;
    for (const RenderBody body : kRenderBodies) {
        // The cap can only lower the choice: avx2 on a processor without it still gives scalar,
        // and an unknown name is ignored.
        if (std::string_view(cap) == RenderBodyName(body)) return body < supported ? body : supported;
    }
    return supported;
}

}  // namespace

const char *RenderBodyName(RenderBody body) {
    return body == RenderBody::kAvx2 ? "avx2" : "scalar";
}

RenderBody SupportedRenderBody() {
    static const RenderBody supported = DetectRenderBody();
    return supported;
}

RenderBody ActiveRenderBody() {
    static const RenderBody active = CappedRenderBody();
    return active;
}

}  // namespace qzout
