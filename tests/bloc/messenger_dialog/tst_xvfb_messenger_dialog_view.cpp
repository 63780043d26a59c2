// The chat page of one messenger dialogue on a real X server, made the way the app makes it:
// the route's arguments on the navigator, the route's controller, the view with both as its
// initial properties, against the local service's dialogues. It sends a text, offers resend
// for a text the service refused, pages back from the top, takes a drop of files with the
// refused ones reported, checks the header (its requests to the client, the CRM records, the
// phone copied, a long name elided) and the response templates, and keeps screenshots of the
// chat, the header's strips, the templates, the emoji panel and the preview.

#include "bloc/messenger_dialog/messenger_dialog_chat_bloc.h"
#include "bloc/messenger_dialog/messenger_dialog_routes.h"
#include "bloc/provider/app_context.h"
#include "bloc/provider/route_scope.h"
#include "support/core_harness.h"
#include "support/demo_sign_in.h"
#include "support/frame_swaps.h"
#include "support/local_service_fixture.h"
#include "support/test_support.h"
#include "support/themed_window.h"
#include "volubio/dialog/dialog_chat_adapter.h"
#include "volubio/messages/chat_media_item.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace qv;
using namespace qv::test;

namespace {

constexpr int kWait = 40000;

// List delegates and popups hang in the item tree, not always in the object tree: both are searched.
QQuickItem *findVisible(QObject *root, const QString &name)
{
    if (!root)
        return nullptr;
    auto *item = qobject_cast<QQuickItem *>(root);
    if (item && item->objectName() == name && item->isVisible())
        return item;
    QObjectList next = root->children();
    if (item) {
        for (QQuickItem *child : item->childItems()) {
            if (!next.contains(child))
                next.append(child);
        }
    }
    for (QObject *child : next) {
        if (QQuickItem *found = findVisible(child, name))
            return found;
    }
    return nullptr;
}

QString textOf(const Json &value)
{
    return QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump());
}

} // namespace

class TstXvfbMessengerDialogView : public QObject
{
    Q_OBJECT

    LocalServiceFixture m_service;
    SignInEnvironment m_env;
    QQmlApplicationEngine *m_engine = nullptr;
    QQuickWindow *m_window = nullptr;
    std::unique_ptr<RouteScope> m_scope;
    QQuickItem *m_page = nullptr;
    /// Further route arguments of the next open(), as the dialogue list gives them.
    QVariantMap m_moreArguments;

    MessengerDialogChatBloc *chat() const { return m_scope->get<MessengerDialogChatBloc>(); }
    const MessengerDialogState &state() const { return chat()->state(); }
    DialogChatAdapter *adapter() const { return m_page->findChild<DialogChatAdapter *>(); }
    QQuickItem *item(const QString &name) const { return m_page ? findVisible(m_page, name) : nullptr; }
    int rows() const
    {
        QQuickItem *list = item(QStringLiteral("messageList"));
        return list ? list->property("count").toInt() : -1;
    }

    /// Opens the dialogue's page as the dialogue list does, and waits for its rows unless told not to.
    void open(const QString &dialogId, const QString &integration, bool waitForRows = true,
        const QString &phone = QStringLiteral("+380441230007"))
    {
        QVariantMap arguments { { QStringLiteral("dialogId"), dialogId }, { QStringLiteral("phone"), phone },
            { QStringLiteral("integrationName"), integration } };
        arguments.insert(m_moreArguments);
        const RouteSpec route = messengerDialogRoute();
        m_env.context->navigator().push(route.name, arguments);
        m_scope = std::make_unique<RouteScope>(m_env.context.get(), route.providers);
        m_scope->setArguments(arguments);
        QVariantMap properties = arguments;
        properties.insert(m_scope->properties(route.viewProperties));
        QQmlComponent component(m_engine, route.view);
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        QObject *made = component.createWithInitialProperties(properties);
        QVERIFY2(made, qPrintable(component.errorString()));
        m_page = qobject_cast<QQuickItem *>(made);
        QVERIFY(m_page);
        // Inside the application window's content, as the app's pages are: the window's
        // snack-bar host is found from there.
        auto *content = m_window->property("contentItem").value<QQuickItem *>();
        QVERIFY(content);
        m_page->setParentItem(content);
        m_page->setSize(content->size());
        if (!waitForRows)
            return;
        QVERIFY(QTest::qWaitFor(
            [this] {
                return state().isLoaded() && item(QStringLiteral("messageList"))
                    && rows() == state().chatMessages.size() && rows() > 0;
            },
            kWait));
    }

    bool click(const QString &name)
    {
        QQuickItem *target = item(name);
        if (!target)
            return false;
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
        return true;
    }

    /// Opens the response templates through the attach sheet and waits for their texts.
    void openTemplates()
    {
        QVERIFY(click(QStringLiteral("attachButton")));
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("attachSource2")), 3000);
        QTest::qWait(300); // the sheet's opening transition
        QVERIFY(click(QStringLiteral("attachSource2")));
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("templatesList")) && !templateTexts().isEmpty(), kWait);
        QTest::qWait(300);
    }

    /// The template texts the sheet shows, top to bottom.
    QStringList templateTexts() const
    {
        QStringList texts;
        QQuickItem *list = item(QStringLiteral("templatesList"));
        if (!list)
            return texts;
        QList<QQuickItem *> found;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *at) {
            for (QQuickItem *child : at->childItems()) {
                if (child->objectName() == u"templateText" && child->isVisible())
                    found.append(child);
                walk(child);
            }
        };
        walk(list);
        std::sort(found.begin(), found.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
        });
        for (QQuickItem *text : found)
            texts << text->property("modelData").toString();
        return texts;
    }

    void type(const QString &text)
    {
        QQuickItem *input = item(QStringLiteral("messageInput"));
        QVERIFY(input);
        input->forceActiveFocus();
        for (const QChar c : text)
            QTest::keyClick(m_window, c.toLatin1());
        QTest::keyClick(m_window, Qt::Key_Return);
    }

    void shoot(const QString &name, int width = 400)
    {
        m_window->resize(width, 710);
        m_page->setSize(QSizeF(width, 710));
        QTest::qWait(400);
        qv::test::FrameSwaps swapped(m_window);
        m_window->requestUpdate();
        swapped.wait(2000);
        const QImage image = m_window->grabWindow();
        QVERIFY(!image.isNull());
        QVERIFY(
            image.save(artifactsDir() + QStringLiteral("/messenger_dialog_%1_%2.png").arg(name).arg(width)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_env.useTemporaryHome());
        QVERIFY2(m_service.start(), qPrintable(m_service.errorText()));
        QString error;
        m_window = showThemedWindow(this, m_engine, QSize(400, 710), &error);
        QVERIFY2(m_window, qPrintable(error));
    }

    void cleanupTestCase() { m_service.stop(); }

    void init()
    {
        QVERIFY(m_service.reset());
        m_env.rebuild();
        signInDemoAgent(*m_env.repository);
        m_window->resize(400, 710);
    }

    void cleanup()
    {
        // A snack bar of this test would cover the next one's screenshots.
        if (auto *host = m_window->property("snackBarHost").value<QQuickItem *>())
            QMetaObject::invokeMethod(host, "hide");
        delete m_page;
        m_page = nullptr;
        if (m_scope)
            runTask(m_scope->close());
        m_scope.reset();
        m_moreArguments.clear();
        m_env.clear();
    }

    // The page shows at once while the dialogue is read: its bar, the input line (sending
    // waits, the text is kept) and the loading indicator over the empty conversation; the rows
    // come when the controller has them.
    void showsAtOnceWhileLoading()
    {
        QVERIFY(m_service.setFault(QStringLiteral("getClientHistoryMessages"), Json { { "delayMs", 1500 } }));
        open(QStringLiteral("d-1001"), QStringLiteral("telegram"), false);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QTest::qWaitFor([this] { return m_page->window() && m_page->isVisible(); }, kWait));
        QCOMPARE(state().status, MessengerDialogState::Status::loading);
        QVERIFY(item(QStringLiteral("dialogLoading")));
        QVERIFY(item(QStringLiteral("messageInput")));
        QCOMPARE(rows(), 0);
        QVERIFY(!item(QStringLiteral("dialogError")));
        type(QStringLiteral("Early"));
        QCOMPARE(item(QStringLiteral("messageInput"))->property("text").toString(), QStringLiteral("Early"));
        shoot(QStringLiteral("loading"));
        QVERIFY(QTest::qWaitFor(
            [this] { return state().isLoaded() && rows() == state().chatMessages.size() && rows() > 0; },
            kWait));
        QVERIFY(!item(QStringLiteral("dialogLoading")));
        QCOMPARE(m_service.rpcCalls(QStringLiteral("sendMessage")).size(), 0u);
    }

    // Rows are recycled while the list scrolls: after several trips from the newest message to
    // the oldest and back in a short window, every row on screen shows its own message's
    // attachments (the file names of its tiles), none left over from the row's earlier message.
    void recycledRowsShowTheirOwnAttachments()
    {
        open(QStringLiteral("d-1001"), QStringLiteral("telegram"));
        if (QTest::currentTestFailed())
            return;
        m_window->resize(400, 260);
        m_page->setSize(QSizeF(400, 260));
        QQuickItem *list = item(QStringLiteral("messageList"));
        QVERIFY(list);
        // No rows kept beyond the screen: the dozen demo messages are then enough to recycle rows.
        list->setProperty("cacheBuffer", 0);
        for (int trip = 0; trip < 3; ++trip) {
            for (const char *end : { "positionViewAtEnd", "positionViewAtBeginning" }) {
                QMetaObject::invokeMethod(list, end);
                QTest::qWait(50);
            }
        }
        QTest::qWait(200);
        int withMedia = 0;
        QQuickItem *content = list->property("contentItem").value<QQuickItem *>();
        int parked = 0;
        for (QQuickItem *row : content->childItems()) {
            if (row->property("pooled").toBool()) {
                // A row waiting for reuse holds no tile of its last message.
                auto *flow = row->findChild<QQuickItem *>(QStringLiteral("messageMedia"));
                QVERIFY(flow);
                for (QQuickItem *tile : flow->childItems())
                    QVERIFY(!tile->property("media").isValid());
                ++parked;
                continue;
            }
            if (!row->isVisible())
                continue;
            const QVariantList medias = row->property("medias").toList();
            QStringList expected;
            for (const QVariant &media : medias)
                expected << media.value<ChatMediaItem>().fileName;
            QQuickItem *flow = findVisible(row, QStringLiteral("messageMedia"));
            QStringList shown;
            if (flow) {
                for (QQuickItem *tile : flow->childItems()) {
                    const QVariant media = tile->property("media");
                    if (media.isValid())
                        shown << media.value<ChatMediaItem>().fileName;
                }
            }
            QCOMPARE(shown, expected);
            withMedia += expected.isEmpty() ? 0 : 1;
        }
        QVERIFY(withMedia > 0);
        // How many rows wait in the pool at this moment is the list's business.
        qDebug() << "rows parked:" << parked;
        m_window->resize(400, 710);
    }

    // Enter sends the text as typed, it shows at the bottom as the agent's and the field empties.
    void sendsText()
    {
        open(QStringLiteral("d-1001"), QStringLiteral("telegram"));
        if (QTest::currentTestFailed())
            return;
        shoot(QStringLiteral("chat"), 330);
        shoot(QStringLiteral("chat"));
        shoot(QStringLiteral("chat"), 800);
        m_window->resize(400, 710);
        m_page->setSize(QSizeF(400, 710));
        type(QStringLiteral("Hello from the agent"));
        QVERIFY(QTest::qWaitFor(
            [this] { return m_service.rpcCalls(QStringLiteral("sendMessage")).size() == 1; }, kWait));
        QCOMPARE(textOf(m_service.rpcCalls(QStringLiteral("sendMessage"))[0]["body"]["params"]["msg"]),
            QStringLiteral("Hello from the agent"));
        QVERIFY(QTest::qWaitFor(
            [this] { return state().chatMessages.first().text == u"Hello from the agent"; }, kWait));
        QCOMPARE(item(QStringLiteral("messageInput"))->property("text").toString(), QString());
        QVERIFY(!item(QStringLiteral("failedRow")));
        shoot(QStringLiteral("sent"));
    }

    // A text the service refused stays marked "Not sent"; "Resend" sends it again.
    void failedSendOffersResend()
    {
        open(QStringLiteral("d-1001"), QStringLiteral("telegram"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(m_service.setFault(
            QStringLiteral("sendMessage"), Json { { "httpStatus", 500 }, { "times", 1 } }));
        type(QStringLiteral("Are you there?"));
        QVERIFY2(QTest::qWaitFor([this] { return item(QStringLiteral("failedRow")) != nullptr; }, kWait),
            qPrintable(state().chatMessages.first().text + QStringLiteral(" failed=")
                + QString::number(state().chatMessages.first().isFailed())));
        QVERIFY(state().chatMessages.first().isFailed());
        shoot(QStringLiteral("failed"));
        QVERIFY(click(QStringLiteral("resendLink")));
        QVERIFY(QTest::qWaitFor(
            [this] { return m_service.rpcCalls(QStringLiteral("sendMessage")).size() == 2; }, kWait));
        QVERIFY(QTest::qWaitFor([this] { return !item(QStringLiteral("failedRow")); }, kWait));
    }

    // Reaching the top asks once for the older page; its messages join above the shown ones.
    void pagesBackFromTheTop()
    {
        open(QStringLiteral("d-1001"), QStringLiteral("telegram"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(adapter()->canLoadOlder());
        const int before = rows();
        const QString oldest = state().chatMessages.last().messageId();
        QQuickItem *list = item(QStringLiteral("messageList"));
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QVERIFY(QTest::qWaitFor(
            [this] { return m_service.rpcCalls(QStringLiteral("getClientHistoryMessages")).size() >= 2; },
            kWait));
        const Json calls = m_service.rpcCalls(QStringLiteral("getClientHistoryMessages"));
        QCOMPARE(textOf(calls.back()["body"]["params"].value("messageId", Json(""))), oldest);
        QVERIFY(QTest::qWaitFor([&] { return !adapter()->loadingOlder() && rows() > before; }, kWait));
        QCOMPARE(rows(), int(state().chatMessages.size()));
    }

    // One drop of three files: the picture is taken, the file without a known format and the
    // one above the channel's limit are each reported, and the preview opens with the picture.
    void dropReportsRefusedFiles()
    {
        open(QStringLiteral("d-1001"), QStringLiteral("telegram"));
        if (QTest::currentTestFailed())
            return;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile picture(dir.filePath(QStringLiteral("photo.png")));
        QVERIFY(picture.open(QIODevice::WriteOnly));
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(0x4B, 0xAE, 0x50));
        image.save(&picture, "PNG");
        picture.close();
        QFile readme(dir.filePath(QStringLiteral("README")));
        QVERIFY(readme.open(QIODevice::WriteOnly));
        readme.write("notes");
        readme.close();
        QFile huge(dir.filePath(QStringLiteral("report.pdf")));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        QVERIFY(huge.resize(qint64(600) * 1024 * 1024)); // sparse: never written
        huge.close();

        QSignalSpy alerts(chat(), &MessengerDialogChatBloc::snackBar);
        QMimeData data;
        data.setUrls({ QUrl::fromLocalFile(picture.fileName()), QUrl::fromLocalFile(readme.fileName()),
            QUrl::fromLocalFile(huge.fileName()) });
        QQuickItem *area = item(QStringLiteral("conversationDropArea"));
        QVERIFY(area);
        const QPoint at = area->mapToScene(QPointF(area->width() / 2, area->height() / 2)).toPoint();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(m_window, &enter);
        QVERIFY(enter.isAccepted());
        QTRY_VERIFY(item(QStringLiteral("dropOverlay")));
        shoot(QStringLiteral("drop_hover"));
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(m_window, &drop);

        QVERIFY(QTest::qWaitFor([this] { return state().files.size() == 1; }, kWait));
        QCOMPARE(state().files.first().name(), QStringLiteral("photo.png"));
        QVERIFY(state().isFileSizeExceeded);
        QCOMPARE(alerts.size(), 2);
        QCOMPARE(alerts[0][1].value<MessengerDialogState::SnackBarType>(),
            MessengerDialogState::SnackBarType::alert);
        QObject *preview = m_page->findChild<QObject *>(QStringLiteral("attachmentPreview"));
        QVERIFY(preview);
        QVERIFY(QTest::qWaitFor([&] { return preview->property("opened").toBool(); }, kWait));
        QVERIFY(!item(QStringLiteral("dropOverlay")));
        shoot(QStringLiteral("preview"));
        QCOMPARE(adapter()->files().size(), 1);
        QVERIFY(adapter()->fileSizeExceeded());

        // Closing the preview drops the chosen files.
        QMetaObject::invokeMethod(preview, "closeRequested");
        QVERIFY(QTest::qWaitFor([this] { return state().files.isEmpty(); }, kWait));
    }

    // The SMS-like channels without attachments offer no attach button and take no drop.
    void noAttachmentsWhereTheChannelTakesNone()
    {
        open(QStringLiteral("d-1001"), QStringLiteral("unknown"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!item(QStringLiteral("attachButton")));
        QVERIFY(!adapter()->attachmentsAllowed());
    }

    // The strip under the title asks what the dialogue lacks: a website visitor who has not
    // introduced himself is asked for his contact details, a messenger client without a phone
    // for his number, in the language the agent picks (Bulgarian clients get the English text).
    void headerStripAsksForWhatIsMissing_data()
    {
        QTest::addColumn<QString>("dialogId");
        QTest::addColumn<QString>("integration");
        QTest::addColumn<QString>("strip");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("text");
        QTest::newRow("website visitor")
            << "d-1002"
            << "chat"
            << "requestContacts" << QString() << "requestNeedIntroduce" << QString();
        QTest::newRow("viber without phone")
            << "d-1003"
            << "viber"
            << "requestPhone"
            << "Bulgarian"
            << "requestPhoneNumber"
            << "Please, press the button in the chat menu to share your contact info";
    }

    void headerStripAsksForWhatIsMissing()
    {
        QFETCH(QString, dialogId);
        QFETCH(QString, integration);
        QFETCH(QString, strip);
        QFETCH(QString, language);
        QFETCH(QString, method);
        QFETCH(QString, text);
        open(dialogId, integration, true, QString());
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(item(strip), kWait);
        QVERIFY(!item(QStringLiteral("dialogPhone")));
        for (const int width : { 330, 400, 800 })
            shoot(QStringLiteral("strip_") + strip, width);
        QVERIFY(click(strip));
        if (!language.isEmpty()) {
            QObject *menuObject = m_page->findChild<QObject *>(QStringLiteral("phoneRequestMenu"));
            QVERIFY(menuObject);
            QTRY_VERIFY_WITH_TIMEOUT(menuObject->property("opened").toBool(), 3000);
            shoot(QStringLiteral("strip_languages"));
            auto *menu = menuObject->property("contentItem").value<QQuickItem *>();
            QVERIFY(menu);
            QQuickItem *choice = nullptr;
            std::function<void(QQuickItem *)> walk = [&](QQuickItem *at) {
                for (QQuickItem *child : at->childItems()) {
                    if (!choice && child->property("text").toString() == language && child->isVisible())
                        choice = child;
                    walk(child);
                }
            };
            walk(menu);
            QVERIFY(choice);
            const QPointF centre = choice->mapToScene(QPointF(choice->width() / 2, choice->height() / 2));
            QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
        }
        QTRY_COMPARE_WITH_TIMEOUT(int(m_service.rpcCalls(method).size()), 1, kWait);
        const Json params = m_service.rpcCalls(method).back().at("body").at("params");
        QCOMPARE(textOf(params.at("dialogId")), dialogId);
        if (!text.isEmpty())
            QCOMPARE(textOf(params.at("text")), text);
    }

    // The CRM button shows the client's CRM records in place of the strip's other offer and
    // hides them again; a long press on the phone copies it as digits.
    void crmRecordsAndPhone()
    {
        open(QStringLiteral("d-1001"), QStringLiteral("telegram"));
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(state().hasCrmEntities(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("sendToCrm")), kWait);
        QQuickItem *button = item(QStringLiteral("crmButton"));
        QVERIFY(button);
        QTRY_VERIFY(button->isEnabled());
        QVERIFY(click(QStringLiteral("crmButton")));
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("crmEntities")), 3000);
        QVERIFY(!item(QStringLiteral("sendToCrm")));
        QQuickItem *entities = item(QStringLiteral("crmEntities"));
        QStringList labels;
        for (QQuickItem *child : entities->childItems()) {
            if (child->isVisible() && !child->property("text").toString().isEmpty())
                labels << child->property("text").toString();
        }
        QCOMPARE(labels, QStringList { QStringLiteral("Contact") });
        for (const int width : { 330, 400, 800 })
            shoot(QStringLiteral("crm_records"), width);
        m_window->resize(400, 710);
        m_page->setSize(QSizeF(400, 710));
        QVERIFY(click(QStringLiteral("crmButton")));
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("sendToCrm")), 3000);
        QVERIFY(!item(QStringLiteral("crmEntities")));

        QGuiApplication::clipboard()->clear();
        QQuickItem *phone = item(QStringLiteral("dialogPhone"));
        QVERIFY(phone);
        QCOMPARE(phone->property("text").toString(), QStringLiteral("+380 44 123 0007"));
        const QPoint at = phone->mapToScene(QPointF(phone->width() / 2, phone->height() / 2)).toPoint();
        QTest::mousePress(m_window, Qt::LeftButton, {}, at);
        QTest::qWait(1200);
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, at);
        QTRY_COMPARE_WITH_TIMEOUT(
            QGuiApplication::clipboard()->text(), QStringLiteral("+380441230007"), 3000);
        // The snack bar shows in the window's host, outside the page.
        const auto snack
            = [this] { return findVisible(m_window->contentItem(), QStringLiteral("snackBarMessage")); };
        QTRY_VERIFY_WITH_TIMEOUT(snack(), 3000);
        QCOMPARE(snack()->property("text").toString(), QStringLiteral("Number copied to clipboard"));
    }

    // A client's name longer than the bar ends in an ellipsis beside the actions; the whole
    // name stays selectable and in the tooltip.
    void longNameEndsInEllipsis()
    {
        const QString name = QStringLiteral("Oleksandra Kovalenko-Shevchenko (Kyiv office, reception desk)");
        m_moreArguments.insert(QStringLiteral("dialogName"), name);
        open(QStringLiteral("d-1002"), QStringLiteral("chat"), true, QString());
        if (QTest::currentTestFailed())
            return;
        for (const int width : { 330, 400, 800 }) {
            shoot(QStringLiteral("long_name"), width);
            QQuickItem *shown = item(QStringLiteral("dialogNameShown"));
            QVERIFY(shown);
            QCOMPARE(shown->property("text").toString(), name);
            QCOMPARE(shown->property("truncated").toBool(), width < 800);
            QQuickItem *close = item(QStringLiteral("closeDialogButton"));
            QVERIFY(close);
            QVERIFY(
                shown->mapToScene(QPointF(shown->width(), 0)).x() <= close->mapToScene(QPointF(0, 0)).x());
        }
        // A press on the name hands it to the selectable text.
        QVERIFY(click(QStringLiteral("dialogNameShown")));
        QQuickItem *selectable = m_page->findChild<QQuickItem *>(QStringLiteral("dialogName"));
        QVERIFY(selectable);
        QTRY_VERIFY(selectable->hasActiveFocus());
        QCOMPARE(selectable->opacity(), 1.0);
        QVERIFY(!item(QStringLiteral("dialogNameShown")));
    }

    // A template goes into the input after the typed text and a blank, and switches the chat
    // to template mode; the sheet fetches the templates each time it opens.
    void templateGoesIntoTheInput()
    {
        open(QStringLiteral("d-1001"), QStringLiteral("telegram"));
        if (QTest::currentTestFailed())
            return;
        QQuickItem *input = item(QStringLiteral("messageInput"));
        QVERIFY(input);
        input->setProperty("text", QStringLiteral("Good morning!"));
        openTemplates();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(int(m_service.rpcCalls(QStringLiteral("getProjectTemplates")).size()), 1);
        for (const int width : { 330, 400, 800 }) {
            shoot(QStringLiteral("templates"), width);
            // The title reads whole between "Close" and the language button.
            QQuickItem *title = item(QStringLiteral("templatesTitle"));
            QVERIFY(title);
            QVERIFY(!title->property("truncated").toBool());
        }
        QVERIFY(click(QStringLiteral("templateText")));
        QTRY_VERIFY_WITH_TIMEOUT(!item(QStringLiteral("templatesList")), 3000);
        QCOMPARE(input->property("text").toString(),
            QStringLiteral("Good morning! Hello! How can I help you today?"));
        QTRY_VERIFY_WITH_TIMEOUT(state().isUsingTemplates, kWait);

        openTemplates();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(int(m_service.rpcCalls(QStringLiteral("getProjectTemplates")).size()), 2);
    }

    // Opened while the dialogue is still read, the sheet waits for it and then lists the
    // templates; it never claims that the project has none.
    void templatesOpenedWhileLoading()
    {
        QVERIFY(m_service.setFault(QStringLiteral("getClientHistoryMessages"), Json { { "delayMs", 1500 } }));
        open(QStringLiteral("d-1001"), QStringLiteral("telegram"), false);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QTest::qWaitFor([this] { return m_page->window() && m_page->isVisible(); }, kWait));
        QVERIFY(click(QStringLiteral("attachButton")));
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("attachSource2")), 3000);
        QTest::qWait(300); // the sheet's opening transition
        QVERIFY(click(QStringLiteral("attachSource2")));
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("templatesLoading")), 3000);
        QVERIFY(!state().isLoaded());
        QVERIFY(!item(QStringLiteral("templatesEmpty")));
        QTRY_VERIFY_WITH_TIMEOUT(!templateTexts().isEmpty(), kWait);
        QVERIFY(!item(QStringLiteral("templatesEmpty")));
        QCOMPARE(templateTexts().size(), 3);
    }

    // Closing the sheet leaves the input and the mode as they were, and the language chosen
    // in it is forgotten: the next opening lists every language again.
    void templatesClosedWithoutChoice()
    {
        open(QStringLiteral("d-1001"), QStringLiteral("telegram"));
        if (QTest::currentTestFailed())
            return;
        QQuickItem *input = item(QStringLiteral("messageInput"));
        QVERIFY(input);
        input->setProperty("text", QStringLiteral("Draft"));
        openTemplates();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(click(QStringLiteral("languageButton")));
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("languageItem_uk")), 3000);
        QTest::qWait(300); // the menu's opening transition
        shoot(QStringLiteral("templates_languages"));
        QVERIFY(click(QStringLiteral("languageItem_uk")));
        QTRY_COMPARE_WITH_TIMEOUT(
            templateTexts(), QStringList { QStringLiteral("Вітаю! Чим можу допомогти?") }, 3000);
        QVERIFY(click(QStringLiteral("templatesClose")));
        QTRY_VERIFY_WITH_TIMEOUT(!item(QStringLiteral("templatesList")), 3000);
        QCOMPARE(input->property("text").toString(), QStringLiteral("Draft"));
        QTest::qWait(200);
        QVERIFY(!state().isUsingTemplates);

        openTemplates();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(templateTexts(),
            (QStringList { QStringLiteral("Hello! How can I help you today?"),
                QStringLiteral("Вітаю! Чим можу допомогти?"),
                QStringLiteral("Thank you for your message, an agent will answer shortly.") }));
    }

    void emojiPanel()
    {
        open(QStringLiteral("d-1001"), QStringLiteral("telegram"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(click(QStringLiteral("emojiButton")));
        QTRY_VERIFY(item(QStringLiteral("emojiPanel")));
        shoot(QStringLiteral("emoji"));
    }
};

QTEST_MAIN(TstXvfbMessengerDialogView)
#include "tst_xvfb_messenger_dialog_view.moc"
