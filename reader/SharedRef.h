// An owning handle on one reference of a reference-counted reader object (UnicodeEncoder,
// CMap, ToUnicodeMap): it releases its reference when destroyed, copies add one, moves pass it
// on. Neither a leaked nor a doubly released reference can pass unnoticed.
#pragma once

#include <cstdint>
#include <mutex>
#include <utility>

template <typename T>
class SharedRef {
public:
    SharedRef() = default;
    // Takes over a reference the caller already holds (may be null).
    static SharedRef adopt(T* p)
    {
        SharedRef r;
        r.p_ = p;
        return r;
    }
    // Adds a reference of its own (may be null).
    static SharedRef share(T* p)
    {
        if (p)
            p->addRef();
        return adopt(p);
    }
    SharedRef(const SharedRef& o) : p_(o.p_)
    {
        if (p_)
            p_->addRef();
    }
    SharedRef(SharedRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    SharedRef& operator=(SharedRef o) noexcept
    {
        std::swap(p_, o.p_);
        return *this;
    }
    ~SharedRef() { reset(); }

    void reset()
    {
        if (T* p = std::exchange(p_, nullptr))
            p->release();
    }
    // Hands the reference to the caller, who must release it.
    T* detach() { return std::exchange(p_, nullptr); }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// The lock-guarded reference count of the shared reader maps; starts at 1.
class LockedRefCount {
public:
    void add()
    {
        std::lock_guard<std::mutex> guard(lock_);
        ++count_;
    }
    // Drops one reference; true when it was the last (the owner then deletes itself).
    bool drop()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return count_-- == 1;
    }
    int32_t count() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return count_;
    }

private:
    int32_t count_ = 1;
    mutable std::mutex lock_;
};
