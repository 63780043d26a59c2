#pragma once

#include "bloc/bloc/base_bloc.h"
#include "models/settings/application_settings.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQmlIntegration>

#include <functional>

namespace qv {

class SettingsRepository;

/// One language the application settings offer: its code and its translated name.
struct SettingsLanguage
{
    Q_GADGET
    QML_VALUE_TYPE(settingsLanguage)
    Q_PROPERTY(QString code MEMBER code CONSTANT)
    /// The English name, a translation key.
    Q_PROPERTY(QString name MEMBER name CONSTANT)

public:
    QString code;
    QString name;
    bool operator==(const SettingsLanguage &) const = default;
};

/// The application group as the page shows it; compared by its four fields.
struct ApplicationSettingsState
{
    Q_GADGET
    QML_VALUE_TYPE(applicationSettingsState)
    Q_PROPERTY(bool alwaysOnTop MEMBER alwaysOnTop CONSTANT)
    Q_PROPERTY(QString lang MEMBER lang CONSTANT)
    Q_PROPERTY(double appWidth MEMBER appWidth CONSTANT)
    Q_PROPERTY(double appHeight MEMBER appHeight CONSTANT)

public:
    bool alwaysOnTop = true;
    QString lang = QStringLiteral("en");
    double appWidth = 400;
    double appHeight = 710;

    static ApplicationSettingsState fromSettings(const ApplicationSettings &settings);
    bool operator==(const ApplicationSettingsState &) const = default;
};

struct ApplicationSettingsUpdateAlwaysOnTopEvent
{
    bool alwaysOnTop = true;
};
struct ApplicationSettingsUpdateLangEvent
{
    QString lang;
};
struct ApplicationSettingsUpdateAppSizeEvent
{
    double width = 0;
    double height = 0;
};

/**
 * @brief The application group of the stored settings: the window kept on top, the
 * interface language and the window size.
 *
 * It keeps no copy of the settings: every change reads the stored document, replaces one
 * field and stores it at once (the service hears of it when the settings page is left).
 * The settings page makes one; the main page makes another, to which it sends the window
 * size after every resize. A failed store is logged and leaves the state as it was.
 */
class ApplicationSettingsBloc : public QV_BLOC(BaseBloc<ApplicationSettingsState>)
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application settings page's route provides its controller.")
    Q_PROPERTY(qv::ApplicationSettingsState state READ state NOTIFY stateChanged)
    Q_PROPERTY(QList<qv::SettingsLanguage> languages READ languages CONSTANT)

public:
    /// `applyAlwaysOnTop` puts the flag on the window at once (by default the application's window).
    explicit ApplicationSettingsBloc(SettingsRepository *settings,
        std::function<void(bool)> applyAlwaysOnTop = {}, QObject *parent = nullptr);

    /// en, uk, bg, ru and pl, in that order.
    static QList<SettingsLanguage> languages();

    Q_INVOKABLE void setAlwaysOnTop(bool value) { add(ApplicationSettingsUpdateAlwaysOnTopEvent { value }); }
    Q_INVOKABLE void updateAppSize(double width, double height)
    {
        add(ApplicationSettingsUpdateAppSizeEvent { width, height });
    }
    /// The index of the stored language among languages(); -1 for a code none of them has.
    Q_INVOKABLE int languageIndex(const QString &code) const;
    /// The languages' names in the current interface language, in the order of languages().
    Q_INVOKABLE QStringList languageNames() const;
    /// Chooses the language at that index of languages().
    Q_INVOKABLE void setLangAt(int index);

private:
    // The page picks a language by its index in the list (setLangAt).
    void setLang(const QString &code) { add(ApplicationSettingsUpdateLangEvent { code }); }

    using Out = Emitter<ApplicationSettingsState>;

    QCoro::Task<> onAlwaysOnTop(ApplicationSettingsUpdateAlwaysOnTopEvent event, Out out);
    QCoro::Task<> onLang(ApplicationSettingsUpdateLangEvent event, Out out);
    QCoro::Task<> onAppSize(ApplicationSettingsUpdateAppSizeEvent event, Out out);

    SettingsRepository *m_settings;
    std::function<void(bool)> m_applyAlwaysOnTop;
};

} // namespace qv
