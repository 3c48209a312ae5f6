#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <iterator>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <utility>

// The rows of a list, each made from the list's data when it is first asked for and kept: a list of
// 100,000 rows from the portal costs the rows shown, not its length, on every redraw. Copies share the
// rows made. Two lists of the same making (the same key and make functions) over the same data hold
// equal rows, so `sameSource` compares only the data, at once: a list by its shared data (a store's list
// that did not change), a struct of data by its `same`, anything else by ==.
//
//   struct Data {
//       QList<Item> rows;
//       QTimeZone zone;
//       bool same(const Data& other) const { return rows.isSharedWith(other.rows) && zone == other.zone; }
//   };
//   const LazyRows<Card> cards(Data{input.rows, input.zone}, input.rows.size(),
//                              [](const Data& d, qsizetype i) { return QString::number(d.rows.at(i).id); },
//                              [](const Data& d, qsizetype i) { return card(d.rows.at(i), d.zone); });
//   cards.at(3); // made now, once
template <class Value>
class LazyRows {
public:
    LazyRows() = default;
    // `count` rows of `data`: `key` names a row as its list view keys it, `make` makes it.
    template <class Data>
    LazyRows(Data data, qsizetype count, std::type_identity_t<QString (*)(const Data&, qsizetype)> key,
             std::type_identity_t<Value (*)(const Data&, qsizetype)> make)
        : state_(std::make_shared<Of<Data>>(std::move(data), count, key, make)) {}
    // The rows of a list made already (a short one), keyed by their place.
    static LazyRows of(QList<Value> values) {
        const qsizetype count = values.size();
        return LazyRows(
            std::move(values), count,
            [](const QList<Value>&, qsizetype index) { return QString::number(index); },
            [](const QList<Value>& list, qsizetype index) { return list.at(index); });
    }

    qsizetype size() const { return state_ ? state_->count : 0; }
    qsizetype count() const { return size(); }
    bool isEmpty() const { return size() == 0; }
    QString key(qsizetype index) const {
        Q_ASSERT(index >= 0 && index < size());
        return state_->key(index);
    }
    const Value& at(qsizetype index) const {
        Q_ASSERT(index >= 0 && index < size());
        auto found = state_->made.find(index);
        if (found == state_->made.end())
            found = state_->made.emplace(index, state_->make(index)).first;
        return found->second;
    }
    const Value& operator[](qsizetype index) const { return at(index); }
    const Value& first() const { return at(0); }
    // Row `index`, or an empty value outside the list.
    Value value(qsizetype index) const { return index >= 0 && index < size() ? at(index) : Value(); }
    // Row `index` when it was made already; none otherwise.
    const Value* made(qsizetype index) const {
        if (!state_)
            return nullptr;
        const auto found = state_->made.find(index);
        return found == state_->made.end() ? nullptr : &found->second;
    }
    // Row `index` changed after the list was made (a thumbnail arrived), in every copy. The list no
    // longer compares by its data.
    void replace(qsizetype index, Value value) {
        Q_ASSERT(index >= 0 && index < size());
        state_->made.insert_or_assign(index, std::move(value));
        state_->edited = true;
    }
    QList<Value> toList() const {
        QList<Value> list;
        list.reserve(size());
        for (qsizetype index = 0; index < size(); ++index)
            list.append(at(index));
        return list;
    }

    // Whether both hold the same rows without making any: copies of one list, or lists of one making
    // over equal data.
    bool sameSource(const LazyRows& other) const {
        if (state_ == other.state_)
            return true;
        return state_ && other.state_ && !state_->edited && !other.state_->edited &&
               state_->count == other.state_->count && state_->sameMaking(*other.state_);
    }
    friend bool operator==(const LazyRows& a, const LazyRows& b) {
        if (a.size() != b.size())
            return false;
        if (a.sameSource(b))
            return true;
        for (qsizetype index = 0; index < a.size(); ++index)
            if (!(a.at(index) == b.at(index)))
                return false;
        return true;
    }

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Value;
        using difference_type = qsizetype;
        using pointer = const Value*;
        using reference = const Value&;
        const_iterator() = default;
        const_iterator(const LazyRows* rows, qsizetype index)
            : rows_(rows)
            , index_(index) {}
        reference operator*() const { return rows_->at(index_); }
        pointer operator->() const { return &rows_->at(index_); }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        const_iterator operator++(int) { return {rows_, index_++}; }
        friend bool operator==(const const_iterator&, const const_iterator&) = default;

    private:
        const LazyRows* rows_ = nullptr;
        qsizetype index_ = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    struct State {
        explicit State(qsizetype count)
            : count(count) {}
        virtual ~State() = default;
        virtual QString key(qsizetype index) const = 0;
        virtual Value make(qsizetype index) const = 0;
        virtual bool sameMaking(const State& other) const = 0;
        const qsizetype count;
        std::unordered_map<qsizetype, Value> made; // node based: a row made stays where it is
        bool edited = false;
    };
    template <class Data>
    static bool sameData(const Data& a, const Data& b) {
        if constexpr (requires { a.same(b); })
            return a.same(b);
        else if constexpr (requires { a.isSharedWith(b); })
            return a.isSharedWith(b);
        else
            return a == b;
    }
    template <class Data>
    struct Of final : State {
        Of(Data data, qsizetype count, QString (*key)(const Data&, qsizetype),
           Value (*make)(const Data&, qsizetype))
            : State(count)
            , data(std::move(data))
            , keyOf(key)
            , makeOf(make) {}
        QString key(qsizetype index) const override { return keyOf(data, index); }
        Value make(qsizetype index) const override { return makeOf(data, index); }
        bool sameMaking(const State& other) const override {
            const auto* same = dynamic_cast<const Of*>(&other);
            return same && same->keyOf == keyOf && same->makeOf == makeOf && sameData(same->data, data);
        }
        const Data data;
        QString (*const keyOf)(const Data&, qsizetype);
        Value (*const makeOf)(const Data&, qsizetype);
    };

    std::shared_ptr<State> state_;
};
