/*
 * Turns text commands into calls on a media::Player. Each CommandLayer parses a command and sends
 * open, play, stop, close and volume through its own Claim, while status reads the player
 * directly. Installed layers sit in one process-wide list, newest last. ScopedCommandLayer appends
 * its layer on construction and removes that entry on destruction. sendCommand() forwards to the
 * last entry, or answers NoAudioOutput when the list is empty.
 */
#include "preview/media_commands.h"

#include "preview/command_parser.h"

#include <QList>

namespace media {

// The owned player must exist before m_claim binds to it; members initialise in declaration order,
// so m_ownPlayer and m_player come first.
CommandLayer::CommandLayer(AudioOutputFactory outputFactory)
    : m_ownPlayer(std::make_unique<Player>(std::move(outputFactory))), m_player(m_ownPlayer.get()),
      m_claim(std::make_unique<Claim>(*m_player)) {}

CommandLayer::CommandLayer(Player& player) : m_player(&player), m_claim(std::make_unique<Claim>(player)) {}

CommandLayer::~CommandLayer() {
    m_claim.reset(); // closes what the preview played
}

void CommandLayer::setOutputFactory(AudioOutputFactory outputFactory) {
    m_player->setOutputFactory(std::move(outputFactory));
}

int CommandLayer::send(const QByteArray& command) {
    return send(command, nullptr);
}

int CommandLayer::send(const QByteArray& command, QByteArray* answer) {
    // Cleared first, so any failure, a parse error included, leaves an empty answer.
    if (answer)
        answer->clear();
    Command parsed;
    if (const int error = parseCommand(command, &parsed))
        return error;
    switch (parsed.verb) {
    case Command::Open:
        // The player may hold another's file: opening takes it, one file at a time.
        if (m_claim->isOpen())
            return AliasInUse;
        return m_claim->open(parsed.path);
    case Command::Play:
        // A fromMs below 0 means the command gave no position, so plain play() is used; a fromMs
        // of 0 still goes through playFrom.
        return parsed.fromMs >= 0 ? m_claim->playFrom(parsed.fromMs) : m_claim->play();
    case Command::Stop:
        return m_claim->stop();
    case Command::Close:
        return m_claim->close();
    case Command::SetVolume:
        m_claim->setVolume(parsed.volume);
        return NoError;
    case Command::Status: {
        // Status asks the player, not the claim, so NotOpen means the player holds no file at all.
        if (!m_player->isOpen())
            return NotOpen;
        const qint64 ms = parsed.item == Command::Length ? m_player->lengthMs() : m_player->positionMs();
        if (answer)
            *answer = QByteArray::number(ms);
        return NoError;
    }
    }
    // Reached only for a verb value outside the listed cases.
    return UnknownCommand;
}

namespace {
// The installed layers, the newest last.
QList<CommandLayer*>& installed() {
    static QList<CommandLayer*> layers;
    return layers;
}
} // namespace

ScopedCommandLayer::ScopedCommandLayer(CommandLayer& layer) : m_layer(&layer) {
    installed().append(&layer);
}

ScopedCommandLayer::~ScopedCommandLayer() {
    QList<CommandLayer*>& layers = installed();
    // lastIndexOf removes this scope's most recent entry, so scopes that end out of order leave
    // the other layers in place; if one layer is installed twice, the later entry goes first.
    const qsizetype at = layers.lastIndexOf(m_layer);
    if (at >= 0)
        layers.removeAt(at);
}

CommandLayer* installedCommandLayer() {
    return installed().isEmpty() ? nullptr : installed().constLast();
}

int sendCommand(const QByteArray& command) {
    CommandLayer* layer = installedCommandLayer();
    return layer ? layer->send(command) : NoAudioOutput;
}

int sendCommand(const QByteArray& command, QByteArray* answer) {
    // Cleared here too, because with no layer installed send() never runs to clear it.
    if (answer)
        answer->clear();
    CommandLayer* layer = installedCommandLayer();
    return layer ? layer->send(command, answer) : NoAudioOutput;
}

} // namespace media
