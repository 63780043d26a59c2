#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <memory>

namespace qv {

/**
 * @brief The player of the call sounds, with the ringtone volume as a fraction 0.0 to 1.0.
 *
 * No operation throws: failures are logged.
 */
class AppPlayer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~AppPlayer() override = default;

    /// A new GeneralPlayer with the ringtone volume given as 0 to 100.
    static std::unique_ptr<AppPlayer> getInstance(int volume);

    /// Stores volume / 100 for the sounds that start after it.
    void setRingtoneVolume(int volume);
    double ringtoneVolume() const { return m_volume; }

    /// Plays the file of that name from the documents folder, else the packaged sound.
    virtual QCoro::Task<> play(QString fileName, bool isLoop = false) = 0;
    /// Plays the packaged sound, keeping the looping mode last set by play().
    virtual QCoro::Task<> playAsset(QString fileName) = 0;
    virtual QCoro::Task<> stop() = 0;
    virtual QCoro::Task<> dispose() = 0;

    /// Counts the sounds started so far; a stop planned for one sound remembers its count.
    quint64 soundGeneration() const { return m_generation; }
    /// Stops the player unless another sound has started since `generation` was read (so
    /// a late stop meant for one sound never cuts the next one).
    QCoro::Task<> stopIfCurrent(quint64 generation);

protected:
    /// Implementations call this whenever a sound starts.
    void noteSoundStarted() { ++m_generation; }

    double m_volume = 1.0;

private:
    quint64 m_generation = 0;
};

} // namespace qv
