#pragma once

#include "data_providers/api_data_providers/api_data_provider.h"
#include "models/contact_book/department.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace qv {

/// The project's departments for the contact book ("getDepartments").
class DepartmentsDataProvider : public APIDataProvider
{
    Q_OBJECT

public:
    explicit DepartmentsDataProvider(std::unique_ptr<ApiClient> client = {}, QObject *parent = nullptr);

    /// In answer order; null is an empty list; an element that cannot be read is skipped.
    QCoro::Task<QList<Department>> getDepartmentsList(qint64 projectId, QString sip, QString authKey);

    /// Reads the result of "getDepartments"; pure, so it may run on any thread.
    static QList<Department> readDepartments(const Json &result);
};

} // namespace qv
