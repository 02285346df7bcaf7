#include "preview/media_commands.h"

#include "preview/command_parser.h"
#include "preview/mp3_decoder.h"
#include "preview/qt_audio_output.h"

#include <QFile>
#include <QFileInfo>

namespace media {

CommandLayer::CommandLayer(AudioOutputFactory outputFactory) {
    setOutputFactory(std::move(outputFactory));
}

CommandLayer::~CommandLayer() {
    close();
}

void CommandLayer::setOutputFactory(AudioOutputFactory outputFactory) {
    if (!outputFactory)
        outputFactory = [] { return std::unique_ptr<AudioOutput>(new QtAudioOutput); };
    m_outputFactory = std::move(outputFactory);
}

int CommandLayer::send(const QByteArray& command) {
    return send(command, nullptr);
}

int CommandLayer::send(const QByteArray& command, QByteArray* answer) {
    if (answer)
        answer->clear();
    Command parsed;
    if (const int error = parseCommand(command, &parsed))
        return error;
    switch (parsed.verb) {
    case Command::Open:
        return open(parsed.path);
    case Command::Play:
        return play(parsed.fromMs);
    case Command::Stop:
        return stop();
    case Command::Close:
        return close();
    case Command::SetVolume:
        m_volume = parsed.volume;
        if (m_output)
            m_output->setVolume(m_volume / 1000.0);
        return NoError;
    case Command::Status: {
        if (!m_decoder)
            return NotOpen;
        const qint64 ms = parsed.item == Command::Length ? lengthMs() : positionMs();
        if (answer)
            *answer = QByteArray::number(ms);
        return NoError;
    }
    }
    return UnknownCommand;
}

int CommandLayer::open(const QByteArray& path) {
    if (m_decoder)
        return AliasInUse;
    const QFileInfo file(QFile::decodeName(path));
    if (!file.isFile())
        return FileNotFound;
    if (!file.isReadable())
        return FileUnreadable;
    int error = NoError;
    m_decoder = Mp3Decoder::open(path, &error);
    if (m_decoder) {
        if (!m_output) {
            m_output = m_outputFactory();
            m_output->setVolume(m_volume / 1000.0);
        }
        if (const int noSound = m_output->available()) {
            m_output.reset();
            m_decoder.reset();
            return noSound;
        }
        m_path = path;
    }
    m_startFrame = 0;
    m_stoppedFrame = 0;
    return error;
}

int CommandLayer::play(qint64 fromMs) {
    if (!m_decoder)
        return NotOpen;
    qint64 from = m_stoppedFrame;
    if (fromMs >= 0) {
        if (fromMs > lengthMs())
            return OutOfRange;
        from = qMin(fromMs * m_decoder->sampleRate() / 1000, m_decoder->lengthInFrames());
        if (m_playing)
            stop();
    }
    if (m_playing)
        return NoError;
    // From what was heard: the output had read further ahead than that.
    if (!m_decoder->seekToFrame(from))
        return DecoderFailed;
    if (!m_output) {
        m_output = m_outputFactory();
        m_output->setVolume(m_volume / 1000.0);
    }
    m_startFrame = from;
    const int result = m_output->start(m_decoder.get());
    m_playing = result == NoError;
    if (!m_playing)
        m_stoppedFrame = from;
    return result;
}

int CommandLayer::stop() {
    if (!m_decoder)
        return NotOpen;
    if (m_playing)
        m_stoppedFrame = heardFrame();
    if (m_output)
        m_output->stop();
    m_playing = false;
    return NoError;
}

qint64 CommandLayer::heardFrame() const {
    if (!m_playing || !m_output)
        return m_stoppedFrame;
    const qint64 played = m_output->playedMicroseconds() * m_decoder->sampleRate() / 1'000'000;
    return qMin(m_startFrame + qMax<qint64>(0, played), m_decoder->lengthInFrames());
}

qint64 CommandLayer::frameToMs(qint64 frame) const {
    return (frame * 1000 + m_decoder->sampleRate() / 2) / m_decoder->sampleRate();
}

qint64 CommandLayer::lengthMs() const {
    return m_decoder ? frameToMs(m_decoder->lengthInFrames()) : -1;
}

qint64 CommandLayer::positionMs() const {
    return m_decoder ? frameToMs(heardFrame()) : -1;
}

int CommandLayer::close() {
    if (!m_decoder)
        return NotOpen;
    m_output.reset(); // stops first: the output reads from the decoder
    m_decoder.reset();
    m_path.clear();
    m_playing = false;
    m_startFrame = 0;
    m_stoppedFrame = 0;
    return NoError;
}

namespace {
CommandLayer* g_installed = nullptr;
}

ScopedCommandLayer::ScopedCommandLayer(CommandLayer& layer) : m_previous(g_installed) {
    g_installed = &layer;
}

ScopedCommandLayer::~ScopedCommandLayer() {
    g_installed = m_previous;
}

CommandLayer* installedCommandLayer() {
    return g_installed;
}

int sendCommand(const QByteArray& command) {
    return g_installed ? g_installed->send(command) : NoAudioOutput;
}

int sendCommand(const QByteArray& command, QByteArray* answer) {
    if (answer)
        answer->clear();
    return g_installed ? g_installed->send(command, answer) : NoAudioOutput;
}

} // namespace media
