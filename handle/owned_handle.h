#pragma once

#include <concepts>
#include <utility>

namespace quellrec::handle {

// What OwnedHandle needs to know of one C handle type:
//   using Handle = ...;                   the library's handle type;
//   static constexpr Handle empty = ...;  the value that owns nothing;
//   static void close(Handle) noexcept;   gives one owned handle back to the library.
// Only where the library can give a second owner a reference of its own:
//   static Handle addReference(Handle) noexcept;  returns the same handle, one reference more.
template <class Traits>
concept HandleTraits = requires(typename Traits::Handle handle) {
    { Traits::empty } -> std::convertible_to<typename Traits::Handle>;
    { Traits::close(handle) }
    noexcept;
};

template <class Traits>
concept SharedHandleTraits = HandleTraits<Traits> && requires(typename Traits::Handle handle) {
    { Traits::addReference(handle) }
    noexcept->std::same_as<typename Traits::Handle>;
};

// The one owner of a C library handle: closes it exactly once, when the owner goes or is
// given another handle. Moving hands the handle over and leaves the source empty; copying
// exists only where the library counts references, and then takes a reference of its own.
template <HandleTraits Traits>
class OwnedHandle {
public:
    using Handle = typename Traits::Handle;

    OwnedHandle() noexcept = default;
    explicit OwnedHandle(Handle handle) noexcept : handle_(handle) {}
    OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.release()) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        reset(other.release());
        return *this;
    }
    OwnedHandle(const OwnedHandle& other) noexcept requires SharedHandleTraits<Traits>
        : handle_(other.shared()) {}
    // The new reference is taken before the old one goes, so that assigning an owner of the
    // same object never drops its last reference.
    OwnedHandle& operator=(const OwnedHandle& other) noexcept requires SharedHandleTraits<Traits> {
        reset(other.shared());
        return *this;
    }
    ~OwnedHandle() { reset(); }

    Handle get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != Traits::empty; }

    // Closes the handle held, if any, and owns `handle` from now on.
    void reset(Handle handle = Traits::empty) noexcept {
        const Handle old = std::exchange(handle_, handle);
        if (old != Traits::empty) {
            Traits::close(old);
        }
    }

private:
    Handle release() noexcept { return std::exchange(handle_, Traits::empty); }
    Handle shared() const noexcept requires SharedHandleTraits<Traits> {
        return handle_ != Traits::empty ? Traits::addReference(handle_) : Traits::empty;
    }

    Handle handle_ = Traits::empty;
};

} // namespace quellrec::handle
