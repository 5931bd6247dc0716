#pragma once
// Automation servers hand out frame memory as 32-bit addresses. A 64-bit process cannot
// carry a pointer in 32 bits, so a server publishes each block here under a 32-bit
// handle, and the reader resolves the handle to the block, with its length, until the
// server withdraws it. Zero is never a handle.
#include <cstddef>
#include <cstdint>
#include <span>

namespace com {

std::int32_t publish_address(const void* block, std::size_t bytes);
void withdraw_address(std::int32_t handle);
// The block published under the handle; empty for 0 and for unknown or withdrawn handles.
std::span<const std::byte> resolve_address(std::int32_t handle);

} // namespace com
