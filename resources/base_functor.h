#pragma once
// Change procedures: the callbacks that resources call after a pass has committed them,
// and that watchers of a resource's worry-list length receive.

// An abstract change procedure. Its owner knows the concrete type and deletes it, so the
// destructor is protected and not virtual: a base_functor pointer can never be deleted.
class base_functor {
public:
    virtual void operator()() = 0;

protected:
    base_functor() = default;
    base_functor(const base_functor&) = default;
    base_functor& operator=(const base_functor&) = default;
    ~base_functor() = default;
};

// Calls a member function without arguments on one object. The owner creates it with new,
// registers it on every resource it watches, removes it from each before deleting it.
template <typename T>
class pmf_functor final : public base_functor {
public:
    using method_t = void (T::*)();

    pmf_functor(T* object, method_t method) : object_(object), method_(method) {}

    void operator()() override { (object_->*method_)(); }

    T* object() const { return object_; }

private:
    T* object_;
    method_t method_;
};
