#pragma once

// moc reads what a header includes and cannot parse the standard concepts header.
#ifndef Q_MOC_RUN

#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// Work that waits without holding up the event loop: a coroutine that starts when it is called
// and runs, in the caller's stack, up to its first wait that cannot end at once. There it is
// suspended and the call returns; the event loop goes on, and whatever ends the wait (a timer,
// a stop, a dialog's answer) resumes it. A Task whose waits all end at once (as a test's wait
// timer makes them) has run to its end by the time the call returns.
//
//     Task<bool> StatusRequest::request(QString cmd)   // parameters by value: they outlive the call
//     {
//         const QueueReply reply = co_await m_queue.request(...);
//         co_return reply.answered;
//     }
//
// The Task owns the coroutine: destroying it ends the coroutine where it waits (its locals are
// destroyed, nothing after the wait runs). Whoever starts work and does not wait for it keeps
// it in a TaskScope, which lets it run to its end. An exception that leaves a coroutine comes
// out of the co_await of it; one that no one awaits ends the process, as one thrown from an
// event handler does.
template <typename T = void>
class Task;

namespace task_detail {

struct PromiseBase
{
    std::coroutine_handle<> continuation; // the coroutine waiting for this one, if any
    std::exception_ptr error;
    bool observed = false; // its end was awaited

    std::suspend_never initial_suspend() const noexcept { return {}; }

    // At its end a coroutine goes on with the one that awaits it; with none, it stays
    // suspended until its Task is destroyed.
    struct FinalAwaiter
    {
        bool await_ready() const noexcept { return false; }
        template <typename Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> ending) const noexcept
        {
            const std::coroutine_handle<> next = ending.promise().continuation;
            return next ? next : std::noop_coroutine();
        }
        void await_resume() const noexcept {}
    };
    FinalAwaiter final_suspend() const noexcept { return {}; }
    void unhandled_exception() noexcept { error = std::current_exception(); }
};

template <typename T>
struct Promise : PromiseBase
{
    std::optional<T> value;
    Task<T> get_return_object() noexcept;
    template <typename U>
    void return_value(U &&v)
    {
        value.emplace(std::forward<U>(v));
    }
};

template <>
struct Promise<void> : PromiseBase
{
    Task<void> get_return_object() noexcept;
    void return_void() const noexcept {}
};

} // namespace task_detail

template <typename T>
class Task
{
public:
    using promise_type = task_detail::Promise<T>;

    Task() = default;
    explicit Task(std::coroutine_handle<promise_type> handle) : m_handle(handle) {}
    Task(Task &&other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    Task &operator=(Task &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    Task(const Task &) = delete;
    Task &operator=(const Task &) = delete;
    ~Task() { reset(); }

    // True once the coroutine has run to its end (or when there is none).
    bool done() const { return !m_handle || m_handle.done(); }
    // What it returned; only once done().
    template <typename U = T>
        requires(!std::is_void_v<U>)
    const U &result() const
    {
        m_handle.promise().observed = true;
        if (m_handle.promise().error)
            std::rethrow_exception(m_handle.promise().error);
        return *m_handle.promise().value;
    }

    // co_await: goes on at once when the coroutine has already ended, else when it ends.
    bool await_ready() const noexcept { return done(); }
    void await_suspend(std::coroutine_handle<> awaiting) const noexcept { m_handle.promise().continuation = awaiting; }
    T await_resume() const
    {
        if (!m_handle)
            std::terminate();
        promise_type &promise = m_handle.promise();
        promise.observed = true;
        if (promise.error)
            std::rethrow_exception(promise.error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*promise.value);
    }

private:
    friend class TaskScope;

    void reset()
    {
        if (!m_handle)
            return;
        const std::coroutine_handle<promise_type> handle = std::exchange(m_handle, {});
        const bool unobserved = handle.done() && handle.promise().error && !handle.promise().observed;
        const std::exception_ptr error = handle.promise().error;
        handle.destroy();
        if (unobserved)
            std::rethrow_exception(error); // in a destructor: ends the process, naming the exception
    }

    std::coroutine_handle<promise_type> m_handle;
};

namespace task_detail {

template <typename T>
Task<T> Promise<T>::get_return_object() noexcept
{
    return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}

inline Task<void> Promise<void>::get_return_object() noexcept
{
    return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}

} // namespace task_detail

// The work an object has started and does not wait for: each runs to its end, and what is
// still waiting when the scope goes (the object is destroyed) ends where it waits. Declared
// last among an object's members, so that the work ends while the rest is still there.
class TaskScope
{
public:
    TaskScope() = default;
    TaskScope(const TaskScope &) = delete;
    TaskScope &operator=(const TaskScope &) = delete;
    ~TaskScope()
    {
        // The latest first: it may wait on work started before it.
        while (!m_running.empty()) {
            Entry entry = std::move(m_running.back());
            m_running.pop_back();
            entry.destroy(entry.handle);
        }
    }

    // Keeps the task until it has ended; one that has already ended is let go at once.
    template <typename T>
    void start(Task<T> task)
    {
        sweep();
        if (task.done())
            return; // destroyed here, with its result
        m_running.push_back(Entry{task.m_handle, &destroyFrame<T>});
        task.m_handle = {};
    }
    // Work still waiting.
    int waiting()
    {
        sweep();
        return int(m_running.size());
    }

private:
    struct Entry
    {
        std::coroutine_handle<> handle;
        void (*destroy)(std::coroutine_handle<>);
    };
    template <typename T>
    static void destroyFrame(std::coroutine_handle<> handle)
    {
        // Through a Task, so that an exception no one awaited is not lost.
        Task<T> owner(std::coroutine_handle<typename Task<T>::promise_type>::from_address(handle.address()));
    }
    void sweep()
    {
        for (std::size_t i = 0; i < m_running.size();) {
            if (m_running[i].handle.done()) {
                const Entry entry = m_running[i];
                m_running.erase(m_running.begin() + std::ptrdiff_t(i));
                entry.destroy(entry.handle);
            } else {
                ++i;
            }
        }
    }

    std::vector<Entry> m_running;
};

#endif // Q_MOC_RUN
