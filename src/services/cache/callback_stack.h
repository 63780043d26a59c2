#pragma once

#include "app/app_logs.h"

#include <QList>

#include <functional>
#include <memory>

namespace qv {

/// A callback of a cache; its identity is the pointer, so an owner keeps one and passes
/// the same one on every call (an empty pointer is "no callback").
template<class T> using CacheCallback = std::shared_ptr<const std::function<void(const T &)>>;

template<class T> CacheCallback<T> makeCacheCallback(std::function<void(const T &)> callback)
{
    return std::make_shared<const std::function<void(const T &)>>(std::move(callback));
}

/// Callbacks used last-in first-out; never holds the same callback twice.
template<class T> class CallbackStack
{
public:
    /// Adds the callback unless the stack already holds it.
    void push(CacheCallback<T> callback)
    {
        log.d(this, QStringLiteral("push"));
        if (m_callbacks.contains(callback))
            return;
        m_callbacks.append(std::move(callback));
    }

    /// Takes the callback pushed last.
    CacheCallback<T> pop()
    {
        log.d(this, QStringLiteral("pop"));
        return m_callbacks.takeLast();
    }

    bool isEmpty() const { return m_callbacks.isEmpty(); }
    bool isNotEmpty() const { return !m_callbacks.isEmpty(); }
    qsizetype size() const { return m_callbacks.size(); }

private:
    QList<CacheCallback<T>> m_callbacks;
};

} // namespace qv
