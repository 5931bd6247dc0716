/*
 * Keeps one process-wide, mutex-guarded table from handles to spans. Only a pointer and length are
 * stored, never a copy, so the publisher must keep the block alive until it is withdrawn and its
 * readers are done.
 */
#include "platform/shared_addresses.h"

#include <mutex>
#include <unordered_map>

namespace com {

namespace {

struct address_table {
    std::mutex lock;
    std::int32_t next = 0x10000;
    std::unordered_map<std::int32_t, std::span<const std::byte>> blocks;
};

address_table& table()
{
    static address_table t;
    return t;
}

} // namespace

std::int32_t publish_address(const void* block, std::size_t bytes)
{
    // A null block gets 0, which resolves to an empty span.
    if (!block)
        return 0;
    address_table& t = table();
    std::lock_guard guard(t.lock);
    std::int32_t handle = t.next;
    t.next = t.next == INT32_MAX ? 0x10000 : t.next + 0x10;
    t.blocks[handle] = std::span<const std::byte>(static_cast<const std::byte*>(block), bytes);
    return handle;
}

void withdraw_address(std::int32_t handle)
{
    address_table& t = table();
    std::lock_guard guard(t.lock);
    // Erasing a handle that is not in the table does nothing.
    t.blocks.erase(handle);
}

std::span<const std::byte> resolve_address(std::int32_t handle)
{
    if (handle == 0)
        return {};
    address_table& t = table();
    std::lock_guard guard(t.lock);
    auto it = t.blocks.find(handle);
    return it == t.blocks.end() ? std::span<const std::byte>() : it->second;
}

} // namespace com
