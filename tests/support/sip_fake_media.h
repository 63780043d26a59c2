#pragma once

#include "media/media_session.h"

#include <QPointer>
#include <QStringList>

#include <vector>

namespace qv::test {

/// Media of one call for SIP tests: fixed SDP texts, every step recorded, no audio.
class SipFakeMediaSession : public MediaSession
{
    Q_OBJECT

public:
    explicit SipFakeMediaSession(MediaOptions options, QObject *parent = nullptr);

    QCoro::Task<QString> createOffer(MediaDirection direction) override;
    QCoro::Task<QString> createAnswer(QString remoteOffer) override;
    QCoro::Task<> setRemoteAnswer(QString remoteAnswer) override;
    void setMuted(bool muted) override { m_muted = muted; }
    bool isMuted() const override { return m_muted; }
    void setRemoteAudioEnabled(bool enabled) override { remoteAudioEnabled = enabled; }
    bool sendDtmf(const QString &tones, int durationMs = 100, int gapMs = 70) override;
    bool isDtmfNegotiated() const override { return true; }
    void close() override { closed = true; }

    /// The SDP this side would send with the given direction.
    static QString sdp(MediaDirection direction, int sessionVersion);

    MediaOptions options;
    QStringList offers;
    QStringList answers;
    QStringList remoteOffers;
    QStringList remoteAnswers;
    QStringList dtmf;
    bool remoteAudioEnabled = true;
    bool closed = false;
    /// When set, the next createOffer/createAnswer throws.
    bool failNext = false;

private:
    bool m_muted = false;
    int m_version = 1;
};

/// Creates SipFakeMediaSession objects and keeps track of them.
class SipFakeMediaEngine : public MediaEngine
{
public:
    std::unique_ptr<MediaSession> createSession(const MediaOptions &options) override;

    std::vector<QPointer<SipFakeMediaSession>> sessions;
    SipFakeMediaSession *last() const { return sessions.empty() ? nullptr : sessions.back().data(); }
};

} // namespace qv::test
