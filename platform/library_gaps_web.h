#pragma once

// What the C++ library of the web build's toolchain (LLVM 14's libc++) lacks of C++20 and the
// code uses, in the standard's own form. Included ahead of every file of the web build only;
// a library that has a name keeps its own.

#include <memory>
#include <type_traits>

#if !defined(__cpp_lib_smart_ptr_for_overwrite)
namespace std {

template <class T>
requires(!is_array_v<T>) unique_ptr<T> make_unique_for_overwrite() {
    return unique_ptr<T>(new T);
}

template <class T>
requires is_unbounded_array_v<T> unique_ptr<T> make_unique_for_overwrite(size_t size) {
    return unique_ptr<T>(new remove_extent_t<T>[size]);
}

}  // namespace std
#endif
