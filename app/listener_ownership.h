#pragma once
// Ownership of change procedures: a listener is removed from every resource it was registered
// on before it is deleted, so that no resource is left holding a dangling procedure.
#include "resources/base_functor.h"

#include <memory>
#include <vector>

// Removes `listener` as change procedure and as watcher from every resource of the registry.
void detach_from_all_resources(base_functor* listener);

// Detaches and deletes a listener and clears the pointer; nothing for null.
template <typename T>
void release_listener(pmf_functor<T>*& listener)
{
    if (!listener)
        return;
    detach_from_all_resources(listener);
    delete listener;
    listener = nullptr;
}

// Listeners of several owner types held together, released in the order they were adopted.
class listener_list {
public:
    listener_list() = default;
    listener_list(const listener_list&) = delete;
    listener_list& operator=(const listener_list&) = delete;
    ~listener_list() { release_all(); }

    template <typename T>
    pmf_functor<T>* adopt(pmf_functor<T>* listener)
    {
        items.push_back(std::make_unique<holder<T>>(listener));
        return listener;
    }
    void release_all();
    std::size_t size() const { return items.size(); }

private:
    struct holder_base {
        virtual ~holder_base() = default;
        virtual void release() = 0;
    };
    template <typename T>
    struct holder final : holder_base {
        explicit holder(pmf_functor<T>* l) : listener(l) {}
        ~holder() override { release(); }
        void release() override { release_listener(listener); }
        pmf_functor<T>* listener;
    };
    std::vector<std::unique_ptr<holder_base>> items;
};
