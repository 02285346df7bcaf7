// The player under its claims, on an output that plays nothing: who owns it, whose volume the
// output has, and its state and position signals, which come only while something plays.
#include "preview/player.h"
#include "tests/preview/fake_output.h"

#include <QSignalSpy>
#include <QTest>

using namespace media;

class TestPlayer : public QObject {
    Q_OBJECT

private slots:
    void init();

    void newClaimStopsAndTellsThePrevious();
    void releasedClaimLeavesFullVolume_data();
    void releasedClaimLeavesFullVolume();
    void volumeFollowsTheOwner();
    void stateSignals();
    void positionOnlyWhilePlaying();
    void endOfFileStopsFollowing();
    void claimOutlivesPlayer();

private:
    std::shared_ptr<FakeOutputLog> m_log;
    std::unique_ptr<Player> m_player;
};

namespace {
const QString kTone = fixture("tone.mp3");   // 3 s
const QString kShort = fixture("short.mp3"); // 1 s
} // namespace

void TestPlayer::init() {
    m_log = std::make_shared<FakeOutputLog>();
    m_player = std::make_unique<Player>(FakeOutput::factory(m_log));
}

void TestPlayer::newClaimStopsAndTellsThePrevious() {
    Claim rehearsal(*m_player);
    Claim preview(*m_player);
    QSignalSpy rehearsalLost(&rehearsal, &Claim::lost);
    QSignalSpy previewLost(&preview, &Claim::lost);
    QCOMPARE(rehearsal.open(kTone), 0);
    QCOMPARE(rehearsal.playFrom(1000), 0);
    QVERIFY(rehearsal.isOwner());

    QCOMPARE(preview.open(kShort), 0);
    QCOMPARE(rehearsalLost.count(), 1);
    QCOMPARE(previewLost.count(), 0);
    QVERIFY(preview.isOwner());
    QVERIFY(!rehearsal.isOwner());
    QCOMPARE(m_player->openFile(), kShort);
    // The first claim's output is gone, and with it the sound.
    QCOMPARE(m_log->destroyed, 1);
    // What it asks now acts on nothing of the other's.
    QCOMPARE(rehearsal.stop(), int(NotOpen));
    QCOMPARE(rehearsal.close(), int(NotOpen));
    QCOMPARE(rehearsal.playFrom(0), int(NotOpen));
    QCOMPARE(rehearsal.positionMs(), -1);
    QVERIFY(!rehearsal.isPlaying());
    QCOMPARE(m_player->openFile(), kShort);

    // Taking it back is a new claim on the player: the other one is told in turn.
    QCOMPARE(rehearsal.open(kTone), 0);
    QCOMPARE(previewLost.count(), 1);
    QCOMPARE(rehearsalLost.count(), 1);
    // A claim opening again over its own file is refused, not taken from itself.
    QCOMPARE(rehearsal.open(kShort), int(AliasInUse));
    QCOMPARE(rehearsalLost.count(), 1);
}

// However a claim stops owning the player, the next one does not inherit its level.
void TestPlayer::releasedClaimLeavesFullVolume_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("released") << 0;
    QTest::newRow("destroyed") << 1;
    QTest::newRow("taken by another") << 2;
}

void TestPlayer::releasedClaimLeavesFullVolume() {
    QFETCH(int, how);
    auto quiet = std::make_unique<Claim>(*m_player);
    quiet->setVolume(0);
    QCOMPARE(quiet->open(kTone), 0);
    QCOMPARE(quiet->play(), 0);
    QCOMPARE(m_log->volume, 0.0);
    QCOMPARE(m_player->volume(), 0);

    Claim next(*m_player);
    if (how == 0) {
        quiet->release();
        QVERIFY(!m_player->isOpen());
        QCOMPARE(m_player->owner(), nullptr);
        QCOMPARE(m_player->volume(), Player::kFullVolume);
    } else if (how == 1) {
        quiet.reset();
        QVERIFY(!m_player->isOpen());
        QCOMPARE(m_player->volume(), Player::kFullVolume);
    }
    QCOMPARE(next.open(kShort), 0);
    QCOMPARE(next.play(), 0);
    QCOMPARE(m_log->volume, 1.0);
    // The quiet claim keeps its own level for when it plays again.
    if (quiet)
        QCOMPARE(quiet->volume(), 0);
}

void TestPlayer::volumeFollowsTheOwner() {
    Claim rehearsal(*m_player);
    Claim preview(*m_player);
    rehearsal.setVolume(556);
    preview.setVolume(250); // not the owner: the output is not touched
    QCOMPARE(rehearsal.open(kTone), 0);
    QCOMPARE(rehearsal.play(), 0);
    QCOMPARE(m_log->volume, 0.556);
    rehearsal.setVolume(100); // a fade: reaches the playing output at once
    QCOMPARE(m_log->volume, 0.1);
    QCOMPARE(preview.open(kShort), 0);
    QCOMPARE(preview.play(), 0);
    QCOMPARE(m_log->volume, 0.25);
    rehearsal.setVolume(5000);
    QCOMPARE(rehearsal.volume(), Player::kFullVolume);
    QCOMPARE(m_log->volume, 0.25);
}

void TestPlayer::stateSignals() {
    Claim claim(*m_player);
    QSignalSpy states(m_player.get(), &Player::stateChanged);
    QCOMPARE(m_player->state(), Player::State::Closed);
    QCOMPARE(claim.open(kTone), 0);
    QCOMPARE(claim.play(), 0);
    QCOMPARE(claim.play(), 0); // already playing: no new state
    QCOMPARE(claim.stop(), 0);
    QCOMPARE(claim.close(), 0);
    // A file that does not open changes nothing.
    QCOMPARE(claim.open(fixture("text.mp3")), int(NotMpegAudio));
    const QList<Player::State> expected{Player::State::Stopped, Player::State::Playing,
                                        Player::State::Stopped, Player::State::Closed};
    QList<Player::State> seen;
    for (const QList<QVariant>& signal : states)
        seen << signal.at(0).value<Player::State>();
    QCOMPARE(seen, expected);
}

void TestPlayer::positionOnlyWhilePlaying() {
    Claim claim(*m_player);
    QSignalSpy positions(m_player.get(), &Player::positionChanged);
    QCOMPARE(claim.open(kTone), 0);
    QVERIFY(!m_player->isFollowingPosition());
    QCOMPARE(claim.playFrom(500), 0);
    QVERIFY(m_player->isFollowingPosition());
    QCOMPARE(positions.count(), 1);
    QCOMPARE(positions.last().at(0).toLongLong(), 500);

    // The output's clock, not the decoder's read-ahead, moves it.
    m_log->playedUs = 750'000;
    QTRY_COMPARE(positions.last().at(0).toLongLong(), 1250);
    const qsizetype whilePlaying = positions.count();
    QCOMPARE(claim.stop(), 0);
    QVERIFY(!m_player->isFollowingPosition());
    QCOMPARE(claim.positionMs(), 1250);
    // Nothing moves, so nothing more is said; the clock of a stopped output no longer counts.
    m_log->playedUs = 2'000'000;
    QCOMPARE(positions.count(), whilePlaying);
    QCOMPARE(claim.positionMs(), 1250);

    QCOMPARE(claim.play(), 0);
    QVERIFY(m_player->isFollowingPosition());
    claim.release();
    QVERIFY(!m_player->isFollowingPosition());
    QCOMPARE(m_player->state(), Player::State::Closed);
}

void TestPlayer::endOfFileStopsFollowing() {
    Claim claim(*m_player);
    QSignalSpy positions(m_player.get(), &Player::positionChanged);
    QCOMPARE(claim.open(kShort), 0);
    QCOMPARE(claim.play(), 0);
    m_log->playedUs = 5'000'000; // the output's silent tail after the end
    QTRY_VERIFY(!m_player->isFollowingPosition());
    QCOMPARE(positions.last().at(0).toLongLong(), 1000);
    // The end is a place: still playing until stopped, as the preview always was.
    QVERIFY(m_player->isPlaying());
    QCOMPARE(claim.playFrom(0), 0);
    QVERIFY(m_player->isFollowingPosition());
}

void TestPlayer::claimOutlivesPlayer() {
    auto claim = std::make_unique<Claim>(*m_player);
    QCOMPARE(claim->open(kTone), 0);
    m_player.reset();
    QCOMPARE(claim->player(), nullptr);
    QVERIFY(!claim->isOwner());
    QCOMPARE(claim->open(kTone), int(NoAudioOutput));
    claim.reset(); // nothing left to release
    QCOMPARE(m_log->destroyed, m_log->created);
}

QTEST_GUILESS_MAIN(TestPlayer)
#include "tst_player.moc"
