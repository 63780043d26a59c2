#pragma once

#include "api/api_client.h"

#include <QObject>
#include <QString>

#include <memory>

namespace qv {

/**
 * @brief Base of every API data provider: it owns one ApiClient of its own, so that error
 * counters and added headers never pass from one provider to another.
 *
 * Each operation logs its name and arguments, makes its call in one guarded block and
 * turns any failure into an ApiException (logged at error level, then thrown).
 */
class APIDataProvider : public QObject
{
    Q_OBJECT

public:
    explicit APIDataProvider(std::unique_ptr<ApiClient> client, QObject *parent = nullptr);
    ~APIDataProvider() override;

    ApiClient &apiClient() const { return *m_client; }

    /// The local date daysPeriod × 24 hours ago, as "yyyy-MM-dd".
    QString getDateFrom(int daysPeriod) const;

protected:
    /// Logs the failure of an operation at error level and throws it as an ApiException.
    [[noreturn]] void fail(const QString &operation, std::exception_ptr failure) const;

private:
    std::unique_ptr<ApiClient> m_client;
};

} // namespace qv
