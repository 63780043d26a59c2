#include "bloc/bloc/bloc.h"

#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace qv {

namespace {
BlocBase::ErrorObserver &errorObserver()
{
    static BlocBase::ErrorObserver observer;
    return observer;
}
} // namespace

BlocBase::BlocBase(QObject *parent)
    : QObject(parent)
{
    m_work.setIdleCallback([this] { workEnded(); });
}

BlocBase::~BlocBase() = default;

void BlocBase::setErrorObserver(ErrorObserver observer)
{
    errorObserver() = std::move(observer);
}

void BlocBase::present(const QVariant &event)
{
    if (m_closed)
        return;
    Q_EMIT presentation(event);
}

bool BlocBase::event(QEvent *event)
{
    // A handler that waits on the outside world, and detached work, resume in this object's
    // frames (or its units'): the object is kept until they have ended, then deleted.
    if (event->type() == QEvent::DeferredDelete && (m_running > 0 || m_work.running() > 0)) {
        if (!m_deleteWhenIdle)
            log.d(this,
                QStringLiteral("deleted when its %1 running handlers and %2 detached tasks end")
                    .arg(m_running)
                    .arg(m_work.running()));
        m_deleteWhenIdle = true;
        return true;
    }
    return QObject::event(event);
}

void BlocBase::runDetached(QCoro::Task<> task, const QString &context)
{
    m_work.start(std::move(task),
        [this, context](std::exception_ptr failure) { log.e(this, context, LogError::withStack(failure)); });
}

void BlocBase::handlerFinished()
{
    --m_running;
    workEnded();
}

void BlocBase::workEnded()
{
    if (m_running > 0 || m_work.running() > 0)
        return;
    Q_EMIT workIdle();
    if (!m_deleteWhenIdle)
        return;
    // Not deleteLater(): Qt drops a second deferred delete of an object while any event is
    // posted to it. Deleted on the next loop pass, outside this handler's frame.
    QTimer::singleShot(0, [self = QPointer<BlocBase>(this)] { delete self.data(); });
}

void BlocBase::reportHandlerError(const QString &context, std::exception_ptr error)
{
    QString text = QStringLiteral("unknown error");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    } catch (...) { }
    log.e(this, context + QStringLiteral(" failed"), LogError(text, currentStackTrace()));
    if (auto &observer = errorObserver())
        observer(this, context, error);
}

QCoro::Task<> BlocBase::closeBase()
{
    if (m_closed)
        co_return;
    m_closed = true;
    Q_EMIT closedChanged();
    if (m_running > 0 || m_work.running() > 0) {
        QPointer<BlocBase> self(this);
        co_await qCoro(this, &BlocBase::workIdle, closeTimeout);
        if (self && (m_running > 0 || m_work.running() > 0))
            log.w(this,
                QStringLiteral("close: %1 handlers and %2 detached tasks still running")
                    .arg(m_running)
                    .arg(m_work.running()));
    }
}

} // namespace qv
