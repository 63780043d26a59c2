// Runs the Quick Test files of this folder with the Telvano module available.
#include "app/app_config.h"
#include "ui/painting/styles_qml.h"
#include "ui/translation/app_translations.h"

#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQuickTest/quicktest.h>

class Setup : public QObject
{
    Q_OBJECT
public:
    Setup()
    {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        // The views' links come from the build stage, which the program sets first of all.
        qv::appConfig.ensureInitialized(std::make_shared<qv::ProdStage>());
    }

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        qv::Styles::loadFonts();
        qv::appTranslations.addEngine(engine);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(quick_ui, Setup)

#include "quick_main.moc"
