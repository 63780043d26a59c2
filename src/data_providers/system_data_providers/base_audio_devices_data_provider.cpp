#include "data_providers/system_data_providers/base_audio_devices_data_provider.h"

#include "app/app_logs.h"
#include "app/log_areas.h"
#include "services/helpers/gst_signal_waiter.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#include <gst/gst.h>

namespace qv {

namespace {

using ProviderGuard = QPointer<BaseAudioDevicesDataProvider>;

QString deviceId(GstDevice *device)
{
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(device), "internal-name")) {
        gchar *name = nullptr;
        g_object_get(device, "internal-name", &name, nullptr);
        QString id = QString::fromUtf8(name);
        g_free(name);
        if (!id.isEmpty())
            return id;
    }
    gchar *display = gst_device_get_display_name(device);
    QString id = QString::fromUtf8(display);
    g_free(display);
    return id;
}

bool isMonitorOfSink(GstDevice *device)
{
    GstStructure *properties = gst_device_get_properties(device);
    if (!properties)
        return false;
    const bool monitor = g_strcmp0(gst_structure_get_string(properties, "device.class"), "monitor") == 0;
    gst_structure_free(properties);
    return monitor;
}

constexpr std::chrono::milliseconds kSetUpTimeout { 5000 };

// The monitor's bus, on a GStreamer thread: device changes are posted to the Qt thread.
GstBusSyncReply postDeviceChange(GstBus *, GstMessage *message, gpointer data)
{
    const char *notice = nullptr;
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_DEVICE_ADDED:
        notice = "devicechange: added";
        break;
    case GST_MESSAGE_DEVICE_REMOVED:
        notice = "devicechange: removed";
        break;
    case GST_MESSAGE_DEVICE_CHANGED:
        notice = "devicechange: changed";
        break;
    default:
        break;
    }
    if (notice) {
        ProviderGuard guard = *static_cast<ProviderGuard *>(data);
        const QString text = QString::fromLatin1(notice);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, text] {
                if (guard)
                    guard->notifyListeners(text);
            },
            Qt::QueuedConnection);
    }
    // a sync handler that drops a message owns it
    gst_message_unref(message);
    return GST_BUS_DROP;
}

void releaseMonitor(GstDeviceMonitor *monitor)
{
    if (!monitor)
        return;
    gst_device_monitor_stop(monitor);
    GstBus *bus = gst_device_monitor_get_bus(monitor);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(monitor);
}

} // namespace

BaseAudioDevicesDataProvider::BaseAudioDevicesDataProvider(AudioDeviceSelection &selection)
    : m_selection(selection)
{ }

BaseAudioDevicesDataProvider::~BaseAudioDevicesDataProvider()
{
    if (!m_setUpStarted)
        return;
    // A worker still probing the sound server finishes the monitor itself: the provider's
    // end does not wait for it.
    if (m_setUp.isFinished())
        releaseMonitor(m_setUp.result());
    else
        m_setUp.then(&releaseMonitor);
}

void BaseAudioDevicesDataProvider::setListenerOnWebRTC()
{
    log.d(this, QStringLiteral("setListenerOnWebRTC"));
    setUp(true);
}

void BaseAudioDevicesDataProvider::setUp(bool watch)
{
    if (m_setUpStarted)
        return;
    m_setUpStarted = true;
    // Made here, on the provider's thread; the worker only hands it to the bus.
    auto *guard = watch ? new ProviderGuard(this) : nullptr;
    m_setUp = QtConcurrent::run([guard]() -> GstDeviceMonitor * {
        // gst_init is idempotent and takes its own lock.
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
        GstDeviceMonitor *monitor = gst_device_monitor_new();
        gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
        gst_device_monitor_add_filter(monitor, "Audio/Sink", nullptr);
        if (!guard)
            return monitor;
        GstBus *bus = gst_device_monitor_get_bus(monitor);
        gst_bus_set_sync_handler(
            bus, &postDeviceChange, guard, [](gpointer data) { delete static_cast<ProviderGuard *>(data); });
        gst_object_unref(bus);
        if (!gst_device_monitor_start(monitor))
            qCWarning(logCategoryOfFile(__FILE__))
                << "setListenerOnWebRTC: the device monitor does not start (no sound server?)";
        return monitor;
    });
}

QCoro::Task<bool> BaseAudioDevicesDataProvider::whenReady()
{
    setUp(false);
    if (m_monitor)
        co_return true;
    if (!m_setUp.isFinished()) {
        QPointer<BaseAudioDevicesDataProvider> self(this);
        QFutureWatcher<GstDeviceMonitor *> watcher;
        watcher.setFuture(m_setUp);
        if (!watcher.isFinished())
            co_await qCoro(&watcher, &QFutureWatcherBase::finished, kSetUpTimeout);
        if (!self)
            co_return false;
        if (!m_setUp.isFinished()) {
            log.e(this, QStringLiteral("whenReady"), LogError("the audio device monitor is not ready"));
            co_return false;
        }
    }
    m_monitor = m_setUp.result();
    co_return m_monitor != nullptr;
}

std::optional<QList<AudioDevice>> BaseAudioDevicesDataProvider::enumerate(const QString &kind) const
{
    if (!m_monitor)
        return std::nullopt;
    const char *wanted = kind == QLatin1String("audioinput") ? "Audio/Source" : "Audio/Sink";
    QList<AudioDevice> devices;
    GList *list = gst_device_monitor_get_devices(m_monitor);
    for (GList *item = list; item; item = item->next) {
        GstDevice *device = GST_DEVICE(item->data);
        if (gst_device_has_classes(device, wanted) && !isMonitorOfSink(device)) {
            gchar *label = gst_device_get_display_name(device);
            devices << AudioDevice::fromMediaDevice(deviceId(device), QString::fromUtf8(label), kind);
            g_free(label);
        }
    }
    g_list_free_full(list, gst_object_unref);
    return devices;
}

QCoro::Task<std::optional<QList<AudioDevice>>> BaseAudioDevicesDataProvider::getOutputDevices()
{
    log.d(this, QStringLiteral("getOutputDevices"));
    const bool ready = co_await whenReady();
    if (!ready)
        co_return std::nullopt;
    co_return enumerate(QStringLiteral("audiooutput"));
}

QCoro::Task<std::optional<QList<AudioDevice>>> BaseAudioDevicesDataProvider::getInputDevices()
{
    log.d(this, QStringLiteral("getInputDevices"));
    const bool ready = co_await whenReady();
    if (!ready)
        co_return std::nullopt;
    co_return enumerate(QStringLiteral("audioinput"));
}

QCoro::Task<bool> BaseAudioDevicesDataProvider::checkAudioDevicesAreAvailable()
{
    log.d(this, QStringLiteral("checkAudioDevicesAreAvailable"));
    const bool ready = co_await whenReady();
    if (!ready)
        co_return false;
    // Opens the capture as a call would, waits for its first buffer, then closes it. A chosen
    // microphone that is no longer listed (a headset just unplugged) says nothing about the
    // computer: the system's default capture is probed instead, as a call would fall back to.
    QString input = m_selection.inputDeviceId();
    if (!input.isEmpty()) {
        const auto listed = enumerate(QStringLiteral("audioinput"));
        const bool stillListed = listed
            && std::any_of(listed->cbegin(), listed->cend(),
                [&input](const AudioDevice &device) { return device.id() == input; });
        if (!stillListed) {
            log.d(this,
                QStringLiteral("checkAudioDevicesAreAvailable: the chosen microphone is gone, "
                               "probing the default"));
            input.clear();
        }
    }
    GstElement *pipeline = gst_pipeline_new(nullptr);
    GstElement *source = gst_element_factory_make(input.isEmpty() ? "autoaudiosrc" : "pulsesrc", nullptr);
    GstElement *sink = gst_element_factory_make("fakesink", nullptr);
    if (!source || !sink) {
        if (source)
            gst_object_unref(source);
        if (sink)
            gst_object_unref(sink);
        gst_object_unref(pipeline);
        log.e(this, QStringLiteral("checkAudioDevicesAreAvailable"), LogError("no capture element"));
        co_return false;
    }
    if (!input.isEmpty())
        g_object_set(source, "device", input.toUtf8().constData(), nullptr);
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), source, sink, nullptr);
    gst_element_link(source, sink);

    GstSignalWaiter waiter;
    using WaiterGuard = QPointer<GstSignalWaiter>;
    GstPad *pad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad *, GstPadProbeInfo *, gpointer data) -> GstPadProbeReturn {
            const WaiterGuard guard = *static_cast<WaiterGuard *>(data);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard] {
                    if (guard)
                        guard->finish(gst_structure_new_empty("captured"));
                },
                Qt::QueuedConnection);
            return GST_PAD_PROBE_REMOVE;
        },
        new WaiterGuard(&waiter), [](gpointer data) { delete static_cast<WaiterGuard *>(data); });
    gst_object_unref(pad);
    GstBus *bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(
        bus,
        [](GstBus *, GstMessage *message, gpointer data) -> GstBusSyncReply {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                const WaiterGuard guard = *static_cast<WaiterGuard *>(data);
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [guard] {
                        if (guard)
                            guard->finish(nullptr);
                    },
                    Qt::QueuedConnection);
            }
            // a dropped message is ours: kept, it would keep the capture pipeline alive
            gst_message_unref(message);
            return GST_BUS_DROP;
        },
        new WaiterGuard(&waiter), [](gpointer data) { delete static_cast<WaiterGuard *>(data); });

    QPointer<BaseAudioDevicesDataProvider> self(this);
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        waiter.finish(nullptr);
    if (!waiter.finished)
        co_await qCoro(&waiter, &GstSignalWaiter::done, std::chrono::milliseconds(3000));
    const bool ok = waiter.finished && waiter.reply;
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(pipeline);
    if (!ok && self)
        log.e(this, QStringLiteral("checkAudioDevicesAreAvailable"),
            LogError("audio capture could not be opened"));
    co_return ok;
}

QCoro::Task<> BaseAudioDevicesDataProvider::setOutputDevice(AudioDevice device)
{
    log.d(this, QStringLiteral("setOutputDevice: ") + device.toString());
    m_selection.selectAudioOutput(device.id());
    co_return;
}

QCoro::Task<> BaseAudioDevicesDataProvider::setInputDevice(AudioDevice device)
{
    log.d(this, QStringLiteral("setInputDevice: ") + device.toString());
    m_selection.selectAudioInput(device.id());
    co_return;
}

QCoro::Task<std::optional<AudioDevice>> BaseAudioDevicesDataProvider::getConnectedOutputDevice()
{
    log.d(this, QStringLiteral("getConnectedOutputDevice"));
    co_return std::nullopt;
}

QCoro::Task<std::optional<AudioDevice>> BaseAudioDevicesDataProvider::getConnectedInputDevice()
{
    log.d(this, QStringLiteral("getConnectedInputDevice"));
    co_return std::nullopt;
}

void BaseAudioDevicesDataProvider::addListener(std::shared_ptr<AudioDevicesChangeListener> listener)
{
    if (!listener)
        return;
    m_listeners.push_back(std::move(listener));
}

void BaseAudioDevicesDataProvider::removeListener(const std::shared_ptr<AudioDevicesChangeListener> &listener)
{
    if (!listener)
        return;
    std::erase(m_listeners, listener);
}

void BaseAudioDevicesDataProvider::notifyListeners(const QString &notice)
{
    const auto listeners = m_listeners; // a listener may remove itself
    for (const auto &listener : listeners) {
        try {
            if (listener->onChange)
                listener->onChange(notice);
        } catch (const std::exception &error) {
            log.e(this, QStringLiteral("AndroidAudioDevicesDataProvider:AudioDevicesChangeListener"),
                LogError(error));
        } catch (...) {
            log.e(this, QStringLiteral("AndroidAudioDevicesDataProvider:AudioDevicesChangeListener"));
        }
    }
}

} // namespace qv
