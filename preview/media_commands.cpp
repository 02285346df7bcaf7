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
    Command parsed;
    if (const int error = parseCommand(command, &parsed))
        return error;
    switch (parsed.verb) {
    case Command::Open:
        return open(parsed.path);
    case Command::Play:
        return play();
    case Command::Stop:
        return stop();
    case Command::Close:
        return close();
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
    if (m_decoder)
        m_path = path;
    return error;
}

int CommandLayer::play() {
    if (!m_decoder)
        return NotOpen;
    if (m_playing)
        return NoError;
    if (!m_output)
        m_output = m_outputFactory();
    const int result = m_output->start(m_decoder.get());
    m_playing = result == NoError;
    return result;
}

int CommandLayer::stop() {
    if (!m_decoder)
        return NotOpen;
    if (m_output)
        m_output->stop();
    m_playing = false;
    return NoError;
}

int CommandLayer::close() {
    if (!m_decoder)
        return NotOpen;
    m_output.reset(); // stops first: the output reads from the decoder
    m_decoder.reset();
    m_path.clear();
    m_playing = false;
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

} // namespace media
