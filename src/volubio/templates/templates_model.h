#pragma once

#include "models/messenger/dialog_template.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace qv {

/// The project's reply templates as QML reads them from a controller's state.
class TemplateResponseValue
{
    Q_GADGET
    QML_VALUE_TYPE(templateResponse)
    Q_PROPERTY(QStringList languages READ languages CONSTANT)
    Q_PROPERTY(bool isEmpty READ isEmpty CONSTANT)

public:
    TemplateResponseValue() = default;
    explicit TemplateResponseValue(DialogTemplateResponse response)
        : m_response(std::move(response))
    { }

    const DialogTemplateResponse &response() const { return m_response; }
    QStringList languages() const { return m_response.languagesList(); }
    bool isEmpty() const { return m_response.templates().isEmpty(); }
    bool operator==(const TemplateResponseValue &) const = default;

private:
    DialogTemplateResponse m_response;
};

/**
 * @brief The templates sheet's list: the templates that have a text in the chosen
 * language ("all": every text), in the service's order, each with its name and those
 * texts.
 */
class TemplatesModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qv::TemplateResponseValue response READ response WRITE setResponse NOTIFY responseChanged)
    /// "all" or a language code exactly as the service gives it; empty means "all".
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { NameRole = Qt::UserRole + 1, TextsRole };

    explicit TemplatesModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    TemplateResponseValue response() const { return m_response; }
    void setResponse(const TemplateResponseValue &response);
    QString language() const { return m_language; }
    void setLanguage(const QString &language);

    /// A template's texts for a language ("all": every text).
    static QStringList textsFor(const DialogTemplate &item, const QString &language);
    /// The input's new text after a template was chosen: the typed text, a blank and the
    /// template, or the template alone when nothing was typed.
    Q_INVOKABLE static QString appendTemplate(const QString &current, const QString &templateText);

Q_SIGNALS:
    void responseChanged();
    void languageChanged();
    void countChanged();

private:
    void rebuild();

    TemplateResponseValue m_response;
    QString m_language = QStringLiteral("all");
    QList<int> m_rows;
};

} // namespace qv
