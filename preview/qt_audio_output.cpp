#include "preview/qt_audio_output.h"

#include "preview/media_error.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

#include <cstring>
#include <memory>

namespace media {
namespace {

// Hands the sink decoded samples, then some silence: the sink reports idle while its last
// buffer is still playing, and that silence is what gets cut instead of the music.
class PullDevice final : public QIODevice {
public:
    explicit PullDevice(PcmSource* source) : m_source(source) {}
    void setTailBytes(qint64 bytes) { m_tail = bytes; }
    bool finished() const { return m_source->atEnd() && m_tail == 0; }

    bool isSequential() const override { return true; }
    bool atEnd() const override { return finished(); }
    qint64 bytesAvailable() const override { return finished() ? 0 : 65536; }

protected:
    qint64 readData(char* data, qint64 maxBytes) override {
        const qint64 got = m_source->read(data, maxBytes);
        if (got > 0 || !m_source->atEnd())
            return got;
        const qint64 frame = 2 * qint64(m_source->channelCount());
        qint64 silence = qMin(maxBytes, m_tail);
        silence -= silence % frame;
        std::memset(data, 0, size_t(silence));
        m_tail = silence > 0 ? m_tail - silence : 0;
        return silence;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    PcmSource* m_source;
    qint64 m_tail = 0;
};

} // namespace

class SinkWorker final : public QObject {
public:
    int start(PcmSource* source, const QAudioDevice& device) {
        stop();
        m_played = 0;
        QAudioFormat format;
        format.setSampleRate(source->sampleRate());
        format.setChannelCount(source->channelCount());
        format.setSampleFormat(QAudioFormat::Int16);
        if (device.isNull() || !device.isFormatSupported(format))
            return NoAudioOutput;
        m_sink = std::make_unique<QAudioSink>(device, format);
        m_sink->setBufferSize(format.bytesForDuration(BufferMicroseconds));
        m_sink->setVolume(m_volume);
        m_pull = std::make_unique<PullDevice>(source);
        m_pull->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        QObject::connect(m_sink.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
            if (state == QAudio::IdleState && m_pull && m_pull->finished())
                QMetaObject::invokeMethod(
                    this, [this] { stopIfFinished(); }, Qt::QueuedConnection);
        });
        m_sink->start(m_pull.get());
        if (m_sink->state() == QAudio::StoppedState || m_sink->error() == QAudio::OpenError ||
            m_sink->error() == QAudio::FatalError) {
            stop();
            return NoAudioOutput;
        }
        // The sink's buffer as granted, plus a margin for the server's own latency.
        m_pull->setTailBytes(m_sink->bufferSize() + format.bytesForDuration(TailMarginMicroseconds));
        return NoError;
    }

    void stop() {
        m_played = played();
        if (m_sink)
            m_sink->stop();
        m_sink.reset();
        m_pull.reset();
    }

    // The sink's own clock: on PulseAudio, Qt 6.4 answers it from the server's stream time,
    // which already lags what was handed over by what is buffered. (bytesFree() is no way to
    // learn the buffered part: it aborts inside libpulse before the stream is ready.)
    void setVolume(double gain) {
        m_volume = gain;
        if (m_sink)
            m_sink->setVolume(gain);
    }

    qint64 played() const { return m_sink ? qMax<qint64>(0, m_sink->processedUSecs()) : m_played; }

private:
    // Rides out a busy machine; stopping stays immediate, as the stream is dropped, not drained.
    static constexpr qint64 BufferMicroseconds = 250'000;
    static constexpr qint64 TailMarginMicroseconds = 60'000;

    // At the end of the file the stream is released; the layer still holds the file open.
    void stopIfFinished() {
        if (m_sink && m_pull && m_pull->finished() && m_sink->state() == QAudio::IdleState)
            stop();
    }

    std::unique_ptr<QAudioSink> m_sink;
    std::unique_ptr<PullDevice> m_pull;
    qint64 m_played = 0;
    double m_volume = 1.0;
};

QtAudioOutput::QtAudioOutput() : m_worker(new SinkWorker) {
    m_thread.setObjectName(QStringLiteral("preview audio"));
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

QtAudioOutput::~QtAudioOutput() {
    stop();
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

int QtAudioOutput::start(PcmSource* source) {
    // Asked here: the audio back end is set up on the window's thread, not the worker's.
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    int result = NoAudioOutput;
    QMetaObject::invokeMethod(
        m_worker, [&] { result = m_worker->start(source, device); }, Qt::BlockingQueuedConnection);
    return result;
}

qint64 QtAudioOutput::playedMicroseconds() const {
    qint64 played = 0;
    QMetaObject::invokeMethod(
        m_worker, [&] { played = m_worker->played(); }, Qt::BlockingQueuedConnection);
    return played;
}

int QtAudioOutput::available() const {
    // With no audio server the back end lists no device at all, so the default one is null.
    return QMediaDevices::defaultAudioOutput().isNull() ? NoAudioOutput : NoError;
}

void QtAudioOutput::setVolume(double gain) {
    QMetaObject::invokeMethod(
        m_worker, [this, gain] { m_worker->setVolume(gain); }, Qt::BlockingQueuedConnection);
}

void QtAudioOutput::stop() {
    QMetaObject::invokeMethod(
        m_worker, [this] { m_worker->stop(); }, Qt::BlockingQueuedConnection);
}

} // namespace media
