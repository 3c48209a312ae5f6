#pragma once

#include "ChatCryptoFailure.h"
#include "ChatFailure.h"
#include "FileFailure.h"
#include "NetError.h"

#include <QString>
#include <optional>
#include <ostream>
#include <qcoro/qcorotask.h>
#include <type_traits>
#include <variant>

// What a failed chat operation shows: its code and text (code -1 for a file, -2 for a crypto failure,
// -3 for a transport failure with the error's number as text).
struct ChatError {
    int code = 0;
    QString text;
    bool operator==(const ChatError&) const = default;
    friend void PrintTo(const ChatError& error, std::ostream* out) {
        *out << error.code << " " << error.text.toStdString();
    }
};

// The value of a task, or the failure it threw. (Waiting on a task that throws never ends, so it is
// caught here.)
template <typename T>
QCoro::Task<std::variant<T, ChatError>> outcomeOf(QCoro::Task<T> task) {
    std::optional<ChatError> error;
    std::optional<T> value;
    try {
        value.emplace(co_await std::move(task));
    } catch (const ChatFailure& failure) {
        error = ChatError{failure.code, failure.text};
    } catch (const FileFailure& failure) {
        error = ChatError{-1, failure.text};
    } catch (const ChatCryptoFailure& failure) {
        error = ChatError{-2, failure.kind() == ChatCryptoFailure::Kind::Invalid ? QStringLiteral("invalid")
                                                                                 : QStringLiteral("library")};
    } catch (const NetFailure& failure) {
        error = ChatError{-3, QString::number(int(failure.error))};
    }
    if (error)
        co_return *error;
    co_return *std::move(value);
}

// The value of a task that has none. (Not std::monostate: a task's own result slot uses that for
// "no result yet", so a monostate result would never complete the task.)
struct Done {
    bool operator==(const Done&) const = default;
};

inline QCoro::Task<Done> finished(QCoro::Task<> task) {
    co_await std::move(task);
    co_return Done{};
}

inline QCoro::Task<std::variant<Done, ChatError>> outcomeOf(QCoro::Task<> task) {
    return outcomeOf(finished(std::move(task)));
}

// The failure a task ended with, or nothing when it succeeded.
template <typename T>
std::optional<ChatError> failureOf(QCoro::Task<T> task) {
    auto result = QCoro::waitFor(outcomeOf(std::move(task)));
    if (const ChatError* error = std::get_if<ChatError>(&result))
        return *error;
    return std::nullopt;
}
