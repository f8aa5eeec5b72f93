#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define ORVANDEL_THREAD_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORVANDEL_THREAD_CHECKER 1
#endif
#endif

#ifdef ORVANDEL_THREAD_CHECKER
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

// Calls handed to the thread of a context object through Qt's event queue. The queue orders
// everything the sending thread did before the call, and a blocking call before the sender goes
// on; Qt is not built with the thread checker, so these helpers tell the checker so, keyed by the
// receiving thread (which a call can read before it reads anything the sender wrote).
namespace HandOver {

inline void sent(QThread* to) {
#ifdef ORVANDEL_THREAD_CHECKER
    __tsan_release(to);
#else
    Q_UNUSED(to);
#endif
}

inline void received() {
#ifdef ORVANDEL_THREAD_CHECKER
    __tsan_acquire(QThread::currentThread());
#endif
}

inline void returned() {
#ifdef ORVANDEL_THREAD_CHECKER
    __tsan_release(reinterpret_cast<char*>(QThread::currentThread()) + 1);
#endif
}

inline void resumed(QThread* from) {
#ifdef ORVANDEL_THREAD_CHECKER
    __tsan_acquire(reinterpret_cast<char*>(from) + 1);
#else
    Q_UNUSED(from);
#endif
}

// Marks the hand-over when it is moved into place. Kept as the last member of a posted call,
// so that the mark follows every write of the call's data, Qt's own included.
class SentMark {
public:
    explicit SentMark(QThread* to) : m_to(to) {}
    SentMark(SentMark&& other) noexcept : m_to(other.m_to) { sent(m_to); }
    SentMark(const SentMark& other) : m_to(other.m_to) { sent(m_to); }
    SentMark& operator=(const SentMark&) = delete;
    SentMark& operator=(SentMark&&) = delete;
    ~SentMark() = default;

private:
    QThread* m_to;
};

template <typename F>
struct PostedCall {
    F f;
    SentMark mark;

    void operator()() {
        received();
        f();
    }
};

// Runs f later on the context's thread; dropped when the context is destroyed first.
template <typename F>
void post(QObject* context, F&& f) {
    using Call = PostedCall<std::decay_t<F>>;
    QMetaObject::invokeMethod(context, Call{std::forward<F>(f), SentMark(context->thread())},
                              Qt::QueuedConnection);
}

// Runs f on the context's thread and waits for it: directly when already there, otherwise by a
// blocking queued call, so that thread must keep its event loop running.
template <typename F>
void call(QObject* context, F&& f) {
    QThread* thread = context->thread();
    if (QThread::currentThread() == thread) {
        f();
        return;
    }
    auto run = [&f] {
        f();
        returned();
    };
    using Call = PostedCall<decltype(run)>;
    QMetaObject::invokeMethod(context, Call{run, SentMark(thread)}, Qt::BlockingQueuedConnection);
    resumed(thread);
}

}  // namespace HandOver
