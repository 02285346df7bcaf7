#pragma once
// Plays a PCM source through Qt's QAudioSink on a thread of its own, so playback keeps going
// while the window's thread is busy.

#include "preview/audio_output.h"

#include <QThread>

namespace media {

class SinkWorker;

class QtAudioOutput final : public AudioOutput {
public:
    QtAudioOutput();
    ~QtAudioOutput() override;
    int start(PcmSource* source) override;
    void stop() override;
    qint64 playedMicroseconds() const override;
    int available() const override;
    void setVolume(double gain) override;

private:
    QThread m_thread;
    SinkWorker* m_worker = nullptr; // lives in m_thread
};

} // namespace media
