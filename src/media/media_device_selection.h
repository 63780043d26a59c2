#pragma once

#include "app/app.h"
#include "data_providers/system_data_providers/audio_device_selection.h"

#include <QString>

namespace qv {

/**
 * @brief The audio devices chosen for calls (the global `appMediaDevices`).
 *
 * A call whose options name no device takes the one chosen here; an empty id means the
 * system default. A choice applies at once to the running calls that take it (their sound
 * moves to the new device; selectionChanged tells them) and to the calls that start after it.
 */
class MediaDeviceSelection : public App, public AudioDeviceSelection
{
    Q_OBJECT

public:
    static MediaDeviceSelection &instance();

    QString inputDeviceId() const override { return m_input; }
    QString outputDeviceId() const { return m_output; }
    void selectAudioInput(const QString &deviceId) override;
    void selectAudioOutput(const QString &deviceId) override;

Q_SIGNALS:
    void selectionChanged();

protected:
    QCoro::Task<bool> initialization() override;

private:
    MediaDeviceSelection() = default;
    QString m_input;
    QString m_output;
};

inline MediaDeviceSelection &appMediaDevices = MediaDeviceSelection::instance();

/**
 * @brief The devices one call's sound takes: those its options name, else the app's choice,
 * followed as it changes (either engine's session keeps one).
 */
class CallDevices
{
public:
    /// Empty ids follow the app's choice.
    CallDevices(const QString &input, const QString &output)
        : m_followsInput(input.isEmpty())
        , m_followsOutput(output.isEmpty())
        , m_input(m_followsInput ? appMediaDevices.inputDeviceId() : input)
        , m_output(m_followsOutput ? appMediaDevices.outputDeviceId() : output)
    { }

    /// Whether a choice of the app can move this call (connect to selectionChanged then).
    bool follows() const { return m_followsInput || m_followsOutput; }
    QString input() const { return m_input; }
    QString output() const { return m_output; }

    /// Takes the app's choice where this call follows it; true when the devices changed.
    bool update()
    {
        const QString input = m_followsInput ? appMediaDevices.inputDeviceId() : m_input;
        const QString output = m_followsOutput ? appMediaDevices.outputDeviceId() : m_output;
        if (input == m_input && output == m_output)
            return false;
        m_input = input;
        m_output = output;
        return true;
    }

    /// For the log: where the call's sound moves.
    QString describe() const
    {
        return QStringLiteral(
            "the call's sound moves to the devices chosen: microphone \"%1\", speaker \"%2\"")
            .arg(m_input, m_output);
    }

private:
    bool m_followsInput;
    bool m_followsOutput;
    QString m_input;
    QString m_output;
};

} // namespace qv
