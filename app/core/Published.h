#pragma once

#include "ObservableModel.h"

#include <functional>
#include <utility>

// A published field. Every assignment, even of an equal value, notifies the model first, then stores
// the value, then runs the field's change observer with the previous value, then marks the model
// changed. (Only-on-change setters would skip the redraws and the observers that the model relies on.)
template <typename T>
class Published {
public:
    using Observer = std::function<void(const T& previous)>;

    Published(ObservableModel* owner, T initial)
        : owner_(owner)
        , value_(std::move(initial)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& operator()() const { return value_; }

    void set(T value) {
        emit owner_->willChange();
        T previous = std::exchange(value_, std::move(value));
        if (observer_)
            observer_(previous);
        owner_->markChanged();
    }

    void setObserver(Observer observer) { observer_ = std::move(observer); }

private:
    ObservableModel* owner_;
    T value_;
    Observer observer_;
};
