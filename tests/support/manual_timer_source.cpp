/*
 * Keeps timers in a list next to a clock that is just a number, which advance() moves. Each
 * start() adds an entry shared between the list and the returned handle, so cancelling through the
 * handle is seen by the list. advance() repeatedly picks the earliest due entry, sets the clock to
 * its time and runs its callback.
 */
#include "support/manual_timer_source.h"

#include <QCoreApplication>

#include <algorithm>

namespace qv::test {

struct ManualTimerSource::State
{
    struct Entry
    {
        quint64 id = 0;
        qint64 due = 0;
        qint64 interval = 0;
        bool periodic = false;
        bool active = true;
        std::function<void()> callback;
    };
    qint64 now = 0;
    quint64 nextId = 1;
    QList<std::shared_ptr<Entry>> entries;
};

namespace {

class ManualHandle final : public TimerHandle
{
public:
    explicit ManualHandle(std::shared_ptr<ManualTimerSource::State::Entry> entry)
        : m_entry(std::move(entry))
    { }
    ~ManualHandle() override { cancel(); }
    // Only marks the entry; the next advance() removes it from the list.
    void cancel() override { m_entry->active = false; }
    bool isActive() const override { return m_entry->active; }

private:
    std::shared_ptr<ManualTimerSource::State::Entry> m_entry;
};

} // namespace

ManualTimerSource::ManualTimerSource(qint64 startMs)
    : m_state(std::make_shared<State>())
{
    m_state->now = startMs;
}

ManualTimerSource::~ManualTimerSource() = default;

qint64 ManualTimerSource::nowMs() const
{
    return m_state->now;
}

std::unique_ptr<TimerHandle> ManualTimerSource::start(
    std::chrono::milliseconds interval, bool periodic, std::function<void()> callback)
{
    auto entry = std::make_shared<State::Entry>();
    entry->id = m_state->nextId++;
    // At least 1 ms, because a periodic timer with an interval of 0 would stay due and advance()
    // would never end.
    entry->interval = std::max<qint64>(1, interval.count());
    entry->due = m_state->now + entry->interval;
    entry->periodic = periodic;
    entry->callback = std::move(callback);
    m_state->entries << entry;
    return std::make_unique<ManualHandle>(entry);
}

void ManualTimerSource::advance(std::chrono::milliseconds by)
{
    const qint64 target = m_state->now + by.count();
    for (;;) {
        m_state->entries.removeIf([](const auto &entry) { return !entry->active; });
        std::shared_ptr<State::Entry> next;
        for (const auto &entry : std::as_const(m_state->entries)) {
            // The strict comparison lets timers due at the same moment fire in the order they were
            // started.
            if (entry->due <= target && (!next || entry->due < next->due))
                next = entry;
        }
        if (!next)
            break;
        m_state->now = std::max(m_state->now, next->due);
        // Done before the callback, so that it can cancel its own timer for good. With a period of
        // 1000, advancing by 2500 fires at 1000 and 2000 and leaves the next at 3000.
        if (next->periodic)
            next->due += next->interval;
        else
            next->active = false;
        const auto callback = next->callback;
        callback();
        QCoreApplication::processEvents();
    }
    m_state->now = target;
    QCoreApplication::processEvents();
}

int ManualTimerSource::pendingTimers() const
{
    return int(std::count_if(
        m_state->entries.cbegin(), m_state->entries.cend(), [](const auto &entry) { return entry->active; }));
}

} // namespace qv::test
