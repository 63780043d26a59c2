// Reply templates filtered by language and put after typed text, and the strip under a
// dialogue's title.
#include "volubio/header/chat_header.h"
#include "volubio/templates/templates_model.h"

#include <QTest>

using qv::TemplatesModel;
using Kind = qv::ChatHeaderStrip::Kind;

// Loads a small set of reply templates into TemplatesModel, chooses a language and reads the rows
// back through the model's roles, as a view does. It then checks how a template is joined to typed
// text and which strip ChatHeader picks for a dialogue. The language and strip cases are tables
// that QTest runs one row at a time. ChatHeader is asked without an object, so the strip cases are
// described wholly by their arguments. Kind is declared to the meta-type system because the
// expected strip is a column value.
Q_DECLARE_METATYPE(Kind)

namespace {
// The three templates cover each other's gaps: the first has both languages, the second only
// Ukrainian and no name, the third only English. Filtering by either language therefore drops a
// different one.
qv::DialogTemplateResponse sample()
{
    using qv::DialogTemplate;
    using qv::DialogTemplateText;
    return qv::DialogTemplateResponse(
        { DialogTemplate("1", QStringLiteral("Greeting"),
              { DialogTemplateText("en", "Hello!", true), DialogTemplateText("uk", "Вітаю!", false) }),
            DialogTemplate("2", std::nullopt, { DialogTemplateText("uk", "Дякуємо", true) }),
            DialogTemplate("3", QStringLiteral("Bye"), { DialogTemplateText("en", "Goodbye", true) }) },
        { "en", "uk" });
}
} // namespace

class TestVolubioTemplatesHeader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void templatesByLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("firstTexts");
        QTest::newRow("all") << "all" << QStringList { "Greeting", "", "Bye" }
                             << QStringList { "Hello!", "Вітаю!" };
        // An empty language filters nothing and must give the same rows as "all".
        QTest::newRow("none means all")
            << "" << QStringList { "Greeting", "", "Bye" } << QStringList { "Hello!", "Вітаю!" };
        // The filter works on two levels: the third template disappears, and the first keeps only
        // its Ukrainian text.
        QTest::newRow("uk") << "uk" << QStringList { "Greeting", "" } << QStringList { "Вітаю!" };
        QTest::newRow("en") << "en" << QStringList { "Greeting", "Bye" } << QStringList { "Hello!" };
        // No template has a German text, so no row is left. The empty firstTexts also tells the
        // test not to read row 0.
        QTest::newRow("other") << "de" << QStringList {} << QStringList {};
    }

    void templatesByLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, names);
        QFETCH(QStringList, firstTexts);
        // A new model for each row keeps one language's filter from reaching the next.
        TemplatesModel model;
        model.setResponse(qv::TemplateResponseValue(sample()));
        model.setLanguage(language);
        QStringList shown;
        for (int i = 0; i < model.rowCount(); ++i)
            shown.append(model.data(model.index(i), TemplatesModel::NameRole).toString());
        // The whole list is compared, so the order of the templates counts, and a template without
        // a name appears as an empty string.
        QCOMPARE(shown, names);
        if (!firstTexts.isEmpty())
            QCOMPARE(model.data(model.index(0), TemplatesModel::TextsRole).toStringList(), firstTexts);
    }

    void templateGoesAfterTypedText()
    {
        // With nothing typed, the template stands alone, without a leading space.
        QCOMPARE(
            TemplatesModel::appendTemplate(QString(), QStringLiteral("Hello!")), QStringLiteral("Hello!"));
        // A single space is put between what was typed and the template.
        QCOMPARE(TemplatesModel::appendTemplate(QStringLiteral("Hi,"), QStringLiteral("Hello!")),
            QStringLiteral("Hi, Hello!"));
    }

    void emptyResponse()
    {
        qv::TemplateResponseValue empty;
        QVERIFY(empty.isEmpty());
        QVERIFY(empty.languages().isEmpty());
        TemplatesModel model;
        // A value holding no response is accepted by the model and leaves it without rows.
        model.setResponse(empty);
        QCOMPARE(model.rowCount(), 0);
    }

    void headerStrip_data()
    {
        // The columns follow the order of strip()'s parameters, with the expected kind last.
        QTest::addColumn<bool>("hasEntities");
        QTest::addColumn<bool>("showEntities");
        QTest::addColumn<bool>("requested");
        QTest::addColumn<bool>("needIntroduce");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("integration");
        QTest::addColumn<bool>("crmDisabled");
        QTest::addColumn<bool>("crmEnabled");
        QTest::addColumn<Kind>("kind");
        // Entities win although name and phone are both empty, which would otherwise lead to a
        // request.
        QTest::newRow("entities shown") << true << true << false << true << ""
                                        << ""
                                        << "telegram" << false << true << Kind::crmEntities;
        // Differs from the row above in showEntities alone: having entities is not enough, they
        // must also be shown.
        QTest::newRow("entities hidden fall through") << true << false << false << true << ""
                                                      << ""
                                                      << "telegram" << false << true << Kind::requestContacts;
        // Once the name is known, only the phone is left to ask for.
        QTest::newRow("introduced client") << false << false << false << true << "Anna"
                                           << ""
                                           << "telegram" << false << true << Kind::requestPhone;
        // The name is still empty, but a request already made turns requestContacts into
        // requestPhone.
        QTest::newRow("already requested") << false << false << true << true << ""
                                           << ""
                                           << "viber" << false << true << Kind::requestPhone;
        // Name and phone are both missing, yet nothing is offered in a website chat that needs no
        // introduction.
        QTest::newRow("website chat without phone") << false << false << true << false << ""
                                                    << ""
                                                    << "chat" << false << true << Kind::none;
        // This row and the two after it share a known phone. Each of those two changes one CRM
        // flag, and either change alone takes sendToCrm away.
        QTest::newRow("send to CRM") << false << false << false << false << ""
                                     << "+380671234567"
                                     << "telegram" << false << true << Kind::sendToCrm;
        QTest::newRow("CRM requests disabled") << false << false << false << false << ""
                                               << "+380671234567"
                                               << "telegram" << true << true << Kind::none;
        QTest::newRow("CRM off") << false << false << false << false << ""
                                 << "+380671234567"
                                 << "telegram" << false << false << Kind::none;
    }

    void headerStrip()
    {
        QFETCH(bool, hasEntities);
        QFETCH(bool, showEntities);
        QFETCH(bool, requested);
        QFETCH(bool, needIntroduce);
        QFETCH(QString, name);
        QFETCH(QString, phone);
        QFETCH(QString, integration);
        QFETCH(bool, crmDisabled);
        QFETCH(bool, crmEnabled);
        QFETCH(Kind, kind);
        // Six of the nine arguments are bool, so two swapped ones would still compile; keep them
        // in step with the columns.
        QCOMPARE(qv::ChatHeader::strip(hasEntities, showEntities, requested, needIntroduce, name, phone,
                     integration, crmDisabled, crmEnabled),
            kind);
    }

    void phoneRequestTexts()
    {
        QCOMPARE(qv::ChatHeader::phoneRequestLanguages(),
            QStringList({ "English", "Ukrainian", "Bulgarian", "Russian" }));
        // Bulgarian is offered as a language of its own but uses the English message.
        QCOMPARE(qv::ChatHeader::phoneRequestMessage(QStringLiteral("Bulgarian")),
            qv::ChatHeader::phoneRequestMessage(QStringLiteral("English")));
        // An unknown language gives an empty text and does not fall back to English.
        QVERIFY(qv::ChatHeader::phoneRequestMessage(QStringLiteral("Klingon")).isEmpty());
        // The two strings, a kind and its link, make one entity, and the label shows the kind with
        // a capital letter.
        const auto entities = qv::ChatHeader::entities({ "deal", "https://crm.test/deal/1" });
        QCOMPARE(entities.size(), 1);
        QCOMPARE(entities[0].label(), QStringLiteral("Deal"));
    }
};

QTEST_MAIN(TestVolubioTemplatesHeader)
#include "tst_volubio_templates_header.moc"
