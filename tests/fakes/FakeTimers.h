#pragma once

#include "Timers.h"

#include <QList>
#include <QPointer>
#include <algorithm>

// Timers in virtual time: nothing runs until the test advances the time.
class FakeTimers final : public Timers {
public:
    void after(std::chrono::milliseconds delay, QObject* context, std::function<void()> work) override {
        pending_.append({now_ + delay, std::chrono::milliseconds(0), context, std::move(work)});
    }
    void every(std::chrono::milliseconds interval, QObject* context, std::function<void()> work) override {
        pending_.append({now_ + interval, interval, context, std::move(work)});
    }

    // Runs, in time order, everything due up to now + `span` (work scheduled meanwhile included).
    void advance(std::chrono::milliseconds span) {
        const std::chrono::milliseconds end = now_ + span;
        for (;;) {
            const auto next = std::min_element(pending_.begin(), pending_.end(),
                                               [](const Entry& a, const Entry& b) { return a.due < b.due; });
            if (next == pending_.end() || next->due > end)
                break;
            Entry entry = *next;
            pending_.erase(next);
            now_ = entry.due;
            if (!entry.context)
                continue;
            if (entry.interval.count() > 0)
                pending_.append({now_ + entry.interval, entry.interval, entry.context, entry.work});
            entry.work();
        }
        now_ = end;
    }

    // The delays of the pauses and intervals still waiting, counted from now.
    QList<std::chrono::milliseconds> pendingDelays() const {
        QList<std::chrono::milliseconds> delays;
        for (const Entry& entry : pending_)
            if (entry.context)
                delays.append(entry.due - now_);
        return delays;
    }
    qsizetype repeatingCount() const {
        return std::count_if(pending_.begin(), pending_.end(),
                             [](const Entry& e) { return e.context && e.interval.count() > 0; });
    }

private:
    struct Entry {
        std::chrono::milliseconds due;
        std::chrono::milliseconds interval; // 0 for a single run
        QPointer<QObject> context;
        std::function<void()> work;
    };
    std::chrono::milliseconds now_{0};
    QList<Entry> pending_;
};
