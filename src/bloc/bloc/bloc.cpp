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
{ }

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
    // A handler that waits on the outside world resumes in this object's frame: the object
    // is kept until the handler has ended, then deleted.
    if (event->type() == QEvent::DeferredDelete && m_running > 0) {
        if (!m_deleteWhenIdle)
            log.d(this, QStringLiteral("deleted when its %1 running handlers end").arg(m_running));
        m_deleteWhenIdle = true;
        return true;
    }
    return QObject::event(event);
}

void BlocBase::handlerFinished()
{
    if (--m_running > 0)
        return;
    Q_EMIT handlersIdle();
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
    if (m_running > 0) {
        QPointer<BlocBase> self(this);
        co_await qCoro(this, &BlocBase::handlersIdle, closeTimeout);
        if (self && m_running > 0)
            log.w(this, QStringLiteral("close: %1 handlers still running").arg(m_running));
    }
}

} // namespace qv
