#pragma once

#include <functional>
#include <utility>

// A running asynchronous operation that can be cancelled.
class TaskHandle {
public:
    explicit TaskHandle(std::function<void()> cancel)
        : cancel_(std::move(cancel)) {}
    void cancel() const {
        if (cancel_)
            cancel_();
    }

private:
    std::function<void()> cancel_;
};
