#include "bloc/bloc/bloc.h"

#include <QCoro/QCoroSignal>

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

void BlocBase::handlerFinished()
{
    if (--m_running == 0)
        Q_EMIT handlersIdle();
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
