// A thread that runs posted tasks in order. Qt SQL connections are bound to
// the thread that made them, so each owner of attachments has one of these.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

class Worker {
public:
    Worker() : FThread([this] { loop(); }) {}
    ~Worker()
    {
        {
            std::lock_guard lock(FMutex);
            FStop = true;
        }
        FCond.notify_all();
        FThread.join();
    }
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;

    // Runs fn on the worker thread and waits; fn's exception is rethrown here.
    template <typename Fn> auto run(Fn fn) -> decltype(fn())
    {
        using R = decltype(fn());
        if (std::this_thread::get_id() == FThread.get_id())
            return fn();
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
        auto fut = task->get_future();
        {
            std::lock_guard lock(FMutex);
            FQueue.push_back([task] { (*task)(); });
        }
        FCond.notify_one();
        return fut.get();
    }

private:
    void loop()
    {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock lock(FMutex);
                FCond.wait(lock, [this] { return FStop || !FQueue.empty(); });
                if (FQueue.empty())
                    return;
                fn = std::move(FQueue.front());
                FQueue.pop_front();
            }
            fn();
        }
    }

    std::mutex FMutex;
    std::condition_variable FCond;
    std::deque<std::function<void()>> FQueue;
    bool FStop = false;
    std::thread FThread; // last: starts after the other members exist
};
