#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <typeindex>
#include <vector>

namespace qv {

/**
 * @brief The repositories of the program, each created at its first lookup and then shared.
 *
 * The assembly registers one factory per repository type (in a fixed order); lookup<R>()
 * creates R on first use through its factory, which may look up other repositories, and
 * returns the same instance ever after. The providers own what they create.
 */
class RepositoryProviders : public QObject
{
    Q_OBJECT

public:
    explicit RepositoryProviders(QObject *parent = nullptr);
    ~RepositoryProviders() override;

    template<class R> using Factory = std::function<std::unique_ptr<R>(RepositoryProviders &)>;

    template<class R> void add(Factory<R> factory)
    {
        const std::type_index key(typeid(R));
        if (m_entries.count(key))
            return;
        m_order.push_back(key);
        m_entries[key].create = [factory = std::move(factory)](RepositoryProviders &providers) {
            return std::shared_ptr<void>(
                factory(providers).release(), [](void *p) { delete static_cast<R *>(p); });
        };
    }

    /// The repository of type R, created now when nobody has used it; null when R is not
    /// registered or its creation failed (a lookup in progress for R also gives null).
    template<class R> R *lookup()
    {
        auto it = m_entries.find(std::type_index(typeid(R)));
        if (it == m_entries.end())
            return nullptr;
        return static_cast<R *>(instanceOf(it->second));
    }

    /// True when R has been created.
    template<class R> bool isCreated() const
    {
        auto it = m_entries.find(std::type_index(typeid(R)));
        return it != m_entries.end() && it->second.instance;
    }

    /// How many entries are registered.
    int size() const { return int(m_order.size()); }

private:
    struct Entry
    {
        std::function<std::shared_ptr<void>(RepositoryProviders &)> create;
        std::shared_ptr<void> instance;
        bool creating = false;
    };
    void *instanceOf(Entry &entry);

    std::map<std::type_index, Entry> m_entries;
    std::vector<std::type_index> m_order;
};

} // namespace qv
