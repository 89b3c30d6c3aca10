#pragma once

#include "vorel-daemon/support/flatpak_headers.h"

#include <memory>
#include <string>

namespace vorel::daemon::providers {

// Owning handles for the GLib values the Flatpak provider works with, so that every early return
// releases what was taken.

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object)
            g_object_unref(object);
    }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GPtrArrayUnref {
    void operator()(GPtrArray* array) const {
        if (array)
            g_ptr_array_unref(array);
    }
};
// libflatpak's lists own their elements (their free function releases them).
using GPtrArrayPtr = std::unique_ptr<GPtrArray, GPtrArrayUnref>;

struct GBytesUnref {
    void operator()(GBytes* bytes) const {
        if (bytes)
            g_bytes_unref(bytes);
    }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

// An error out-parameter: pass `err.out()` where libflatpak takes a GError**.
class GErrorSlot {
public:
    GErrorSlot() = default;
    ~GErrorSlot() { clear(); }
    GErrorSlot(const GErrorSlot&) = delete;
    GErrorSlot& operator=(const GErrorSlot&) = delete;

    GError** out() {
        clear();
        return &error_;
    }
    explicit operator bool() const { return error_ != nullptr; }
    const GError* get() const { return error_; }
    std::string message() const { return error_ && error_->message ? error_->message : ""; }
    bool cancelled() const;
    void clear() {
        if (error_)
            g_error_free(error_);
        error_ = nullptr;
    }

private:
    GError* error_ = nullptr;
};

// A fresh thread-default main context for the lifetime of this object: libflatpak attaches its
// sources to the thread-default context, and a pool thread must not share the global one.
class ThreadDefaultContext {
public:
    ThreadDefaultContext() : context_(g_main_context_new()) {
        g_main_context_push_thread_default(context_);
    }
    ~ThreadDefaultContext() {
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }
    ThreadDefaultContext(const ThreadDefaultContext&) = delete;
    ThreadDefaultContext& operator=(const ThreadDefaultContext&) = delete;

private:
    GMainContext* context_;
};

// Text of a C string that may be null.
inline std::string text_or_empty(const char* s) {
    return s ? std::string(s) : std::string();
}

}  // namespace vorel::daemon::providers
