#pragma once

#include <QList>

// The `member` of each element of `list`, in order.
template <class Element, class Value>
QList<Value> memberList(const QList<Element>& list, Value Element::*member) {
    QList<Value> values;
    values.reserve(list.size());
    for (const Element& element : list)
        values.append(element.*member);
    return values;
}
